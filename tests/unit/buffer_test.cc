// Byte buffers, byte slices, lists, the default allocator and the version:
// growth sizes, the shared empty byte, every editing operation, and the
// messages with which the process ends on exhausted memory or oversize.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "chunk.h"
#include "ledra.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define LEDRA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query is nested in its own #if because a preprocessor without __has_feature could
// not parse the call, even beside a defined() test in the same condition.
#define LEDRA_TEST_ASAN 1
#endif
#endif
#ifdef LEDRA_TEST_ASAN
// Impossible requests must reach the library as null results rather than
// being stopped by the sanitizer's own allocator.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

using test_support::counting;

// An allocator that hands out one static block whatever the size, so that
// growth to the largest sizes can be checked without using the memory.
struct fake {
  // Written only by realloc_. A test sets it to 0 beforehand, so a value still at 0 afterwards
  // shows that no growth was requested.
  static inline size_t last_request = 0;
  // Only these 64 bytes are real, whatever capacity a buffer on this allocator reports, so tests
  // must keep their writes within them.
  static inline unsigned char block[64];
  static void *calloc_(size_t, size_t) { return block; }
  // Ignores the old pointer and copies nothing, so it suits only tests that check sizes and not
  // contents preserved across growth.
  static void *realloc_(void *, size_t size) {
    last_request = size;
    return block;
  }
  static void free_(void *) {}
  static ledra_mem *mem() {
    // The static local gives every caller the same allocator object, and the initializer is
    // positional: calloc, realloc, free.
    static ledra_mem m = {calloc_, realloc_, free_};
    return &m;
  }
};

// Each test starts with an empty buf on the counting allocator and ends with a leak check. The
// fixture releases only buf, so a test must itself free detached blocks and any other buffer it
// fills, or TearDown fails.
class Buffer : public ::testing::Test {
protected:
  // The baseline is read for each test instead of assumed to be zero, so blocks held before the
  // test do not disturb its check.
  void SetUp() override { live_before = counting::live; }
  void TearDown() override {
    // Must come before the comparison, since the block held by buf would otherwise count as a
    // leak.
    ledra_strbuf_free(&buf);
    EXPECT_EQ(counting::live, live_before);
  }
  // Built from the stored length, not from the terminator, so a wrong length shows up and zero
  // bytes inside the contents would be kept.
  std::string contents() const {
    return std::string(reinterpret_cast<const char *>(buf.bytes),
                       static_cast<size_t>(buf.length));
  }
  // Appends to whatever buf already holds. The size is narrowed to int32_t, so s must stay below 2
  // GiB.
  void fill(const std::string &s) {
    ledra_strbuf_put(&buf, reinterpret_cast<const unsigned char *>(s.data()),
                     static_cast<int32_t>(s.size()));
  }
  ledra_strbuf buf = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  long live_before = 0;
};

// The string spells the number: its numeric parts, in order, are the
// number's four bytes, most significant first, with at most a release tag
// between the third and the fourth.  The library is the one the header
// describes.
TEST(Version, StringSpellsTheNumber) {
  EXPECT_EQ(ledra_version(), LEDRA_VERSION);
  EXPECT_STREQ(ledra_version_string(), LEDRA_VERSION_STRING);

  std::vector<std::string> parts;
  std::string s = ledra_version_string();
  // Splits at the dots. When no dot is left, dot is npos and substr clamps the huge count to the
  // end of the string, so the last part is stored before the loop breaks.
  for (size_t start = 0;;) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  auto numeric = [](const std::string &p) {
    return !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
  };
  if (parts.size() == 5) {
    EXPECT_FALSE(numeric(parts[3])) << s;
    parts.erase(parts.begin() + 3);
  }
  ASSERT_EQ(parts.size(), 4u) << s;
  int packed = 0;
  for (const std::string &p : parts) {
    ASSERT_TRUE(numeric(p)) << s;
    const int n = std::stoi(p);
    // A part of 256 or more would spill into the byte above it when packed.
    EXPECT_LT(n, 256) << s;
    // The shift binds tighter than the or, so each round moves the earlier parts up one byte: 1,
    // 2, 3, 4 packs to 0x01020304.
    packed = packed << 8 | n;
  }
  EXPECT_EQ(packed, ledra_version()) << s;
}

// The expected capacities fit the target plus half of it plus one, rounded up to a multiple of 8:
// 32 gives 49 and so 56, 1000 gives 1501 and so 1504.
TEST_F(Buffer, GrowthSizes) {
  const struct {
    int32_t target, capacity;
  } cases[] = {{1, 8}, {7, 16}, {32, 56}, {256, 392}, {1000, 1504}};
  for (const auto &c : cases) {
    // A fresh buffer for each case, because capacity left from an earlier one could satisfy the
    // request without growing.
    ledra_strbuf b = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
    ledra_strbuf_grow(&b, c.target);
    EXPECT_EQ(b.capacity, c.capacity) << "target " << c.target;
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.bytes[0], 0);
    ledra_strbuf_free(&b);
  }
}

TEST_F(Buffer, LargestGrowthIsAccepted) {
  ledra_strbuf b = {fake::mem(), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_grow(&b, LEDRA_STRBUF_MAX_SIZE);
  // The largest capacity is half as much again as the limit, yet still fits in int32_t, whose
  // maximum is 2147483647.
  EXPECT_EQ(b.capacity, 1610612736);
  EXPECT_EQ(fake::last_request, 1610612736u);
  // Already large enough: no further request.
  fake::last_request = 0;
  ledra_strbuf_grow(&b, 1000);
  EXPECT_EQ(fake::last_request, 0u);
}

TEST(BufferDeath, GrowPastLimitEndsProcess) {
  // With the fake allocator a grow that went through would simply return and fail the death check,
  // without needing a gigabyte of memory.
  ledra_strbuf b = {fake::mem(), ledra_strbuf__initbuf, 0, 0};
  // One more than the limit quoted in the message. The brackets are escaped because the expected
  // text is matched as a regular expression.
  EXPECT_DEATH(ledra_strbuf_grow(&b, 1073741824),
               "\\[ledra\\] ledra_strbuf_grow requests buffer with size > "
               "1073741823, aborting\n");
}

TEST(BufferDeath, AppendWhoseSumWrapsEndsProcess) {
  // length + len exceeds 32 bits; the append must not wrap into a small
  // target and write past the block.
  unsigned char byte = 'x';
  ledra_strbuf b = {fake::mem(), fake::block, 16, 10};
  // INT32_MAX is already the largest int32_t, so adding any positive length overflows it. The
  // source is a single byte, so the process has to end before copying.
  EXPECT_DEATH(ledra_strbuf_put(&b, &byte, INT32_MAX),
               "ledra_strbuf_grow requests buffer with size > 1073741823");
}

TEST(DefaultAllocatorDeath, ExhaustedMemoryEndsProcess) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  // The product of the two arguments does not fit in size_t, so no allocator can satisfy the
  // request.
  EXPECT_DEATH(mem->calloc(SIZE_MAX, SIZE_MAX),
               "\\[ledra\\] calloc returned null pointer, aborting\n");
  EXPECT_DEATH(mem->realloc(nullptr, SIZE_MAX),
               "\\[ledra\\] realloc returned null pointer, aborting\n");
}

TEST(DefaultAllocator, CallocZeroesAndReallocKeepsContents) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  auto *p = static_cast<unsigned char *>(mem->calloc(4, 4));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(p[i], 0);
    // Nonzero and different for each position, so bytes that realloc lost or moved would be
    // noticed.
    p[i] = static_cast<unsigned char>(i + 1);
  }
  p = static_cast<unsigned char *>(mem->realloc(p, 64));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(p[i], i + 1);
  // Touches the last byte of the enlarged block, which a sanitizer would report if the block were
  // shorter than 64 bytes.
  p[63] = 1;
  mem->free(p);
}

TEST_F(Buffer, FirstByteGivesCapacityEight) {
  ledra_strbuf_putc(&buf, 'a');
  EXPECT_EQ(buf.capacity, 8);
  EXPECT_EQ(buf.length, 1);
  EXPECT_EQ(buf.bytes[1], 0);
  // The first write has to move to a block of its own, since other empty buffers point at the
  // shared byte too.
  EXPECT_NE(buf.bytes, ledra_strbuf__initbuf);
}

TEST_F(Buffer, AppendsStayTerminated) {
  ledra_strbuf_puts(&buf, "hello");
  ledra_strbuf_putc(&buf, ' ');
  fill(std::string(500, 'w'));
  // A length of zero or less appends nothing, even with a valid pointer, so the total stays 6 +
  // 500 = 506.
  ledra_strbuf_put(&buf, reinterpret_cast<const unsigned char *>("x"), 0);
  ledra_strbuf_put(&buf, reinterpret_cast<const unsigned char *>("x"), -3);
  EXPECT_EQ(contents(), "hello " + std::string(500, 'w'));
  EXPECT_GT(buf.capacity, buf.length);
  EXPECT_EQ(buf.bytes[buf.length], 0);
  EXPECT_EQ(ledra_strbuf_len(&buf), 506);
}

TEST_F(Buffer, InitWithSizeAllocatesEmptyString) {
  ledra_strbuf_init(counting::mem(), &buf, 100);
  EXPECT_GT(buf.capacity, 100);
  EXPECT_EQ(buf.length, 0);
  EXPECT_STREQ(reinterpret_cast<char *>(buf.bytes), "");
  // Needed before the second init, which sets the fields anew; the first block would otherwise be
  // lost and counted as a leak.
  ledra_strbuf_free(&buf);
  ledra_strbuf_init(counting::mem(), &buf, 0);
  EXPECT_EQ(buf.bytes, ledra_strbuf__initbuf);
  EXPECT_EQ(buf.capacity, 0);
}

TEST_F(Buffer, SetVariants) {
  ledra_strbuf_sets(&buf, "abcdef");
  EXPECT_EQ(contents(), "abcdef");
  // Kept to show further down that emptying the buffer leaves its block in place for reuse.
  int32_t cap = buf.capacity;

  // The buffer's own bytes with a smaller length only shorten.
  ledra_strbuf_set(&buf, buf.bytes, 3);
  EXPECT_EQ(contents(), "abc");
  EXPECT_EQ(buf.bytes[3], 0);
  // ... and can never lengthen.
  ledra_strbuf_set(&buf, buf.bytes, 6);
  EXPECT_EQ(contents(), "abc");

  // Overlapping copy from inside the buffer.
  ledra_strbuf_sets(&buf, "abcdef");
  // Source bytes 2 to 5 move to 0 to 3. The ranges share bytes 2 and 3, so the copy must tolerate
  // overlap.
  ledra_strbuf_set(&buf, buf.bytes + 2, 4);
  EXPECT_EQ(contents(), "cdef");

  ledra_strbuf_set(&buf, reinterpret_cast<const unsigned char *>("x"), 0);
  EXPECT_EQ(buf.length, 0);
  EXPECT_EQ(buf.capacity, cap);
  EXPECT_EQ(buf.bytes[0], 0);

  ledra_strbuf_sets(&buf, "zz");
  ledra_strbuf_sets(&buf, nullptr);
  EXPECT_EQ(buf.length, 0);
  // A null source empties the buffer whatever length is given with it.
  ledra_strbuf_set(&buf, nullptr, 5);
  EXPECT_EQ(buf.length, 0);

  ledra_strbuf_sets(&buf, "q");
  ledra_strbuf_clear(&buf);
  EXPECT_EQ(buf.length, 0);
  EXPECT_EQ(buf.capacity, cap);
  EXPECT_EQ(buf.bytes[0], 0);
}

TEST_F(Buffer, EmptyBufferOperationsLeaveSharedByteAlone) {
  ledra_strbuf_clear(&buf);
  ledra_strbuf_truncate(&buf, -1);
  ledra_strbuf_drop(&buf, 5);
  ledra_strbuf_rtrim(&buf);
  ledra_strbuf_trim(&buf);
  ledra_strbuf_normalize_whitespace(&buf);
  ledra_strbuf_unescape(&buf);
  ledra_strbuf_set(&buf, buf.bytes, 4);
  EXPECT_EQ(buf.bytes, ledra_strbuf__initbuf);
  EXPECT_EQ(buf.length, 0);
  // The byte is global, so a stray write here would also corrupt the empty buffers of later tests.
  EXPECT_EQ(ledra_strbuf__initbuf[0], 0);
  ledra_strbuf_free(nullptr);
}

TEST_F(Buffer, Detach) {
  // Even an empty buffer yields an allocated string, so a caller can free the result without first
  // comparing it with the shared byte.
  unsigned char *empty = ledra_strbuf_detach(&buf);
  ASSERT_NE(empty, ledra_strbuf__initbuf);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(buf.bytes, ledra_strbuf__initbuf);
  counting::mem()->free(empty);

  ledra_strbuf_puts(&buf, "text");
  unsigned char *text = ledra_strbuf_detach(&buf);
  EXPECT_STREQ(reinterpret_cast<char *>(text), "text");
  EXPECT_EQ(buf.bytes, ledra_strbuf__initbuf);
  EXPECT_EQ(buf.capacity, 0);
  EXPECT_EQ(buf.length, 0);
  // The allocator survives detaching, which leaves the buffer ready for further appends.
  EXPECT_EQ(buf.allocator, counting::mem());
  counting::mem()->free(text);
}

TEST_F(Buffer, Swap) {
  ledra_strbuf other = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_puts(&buf, "one");
  ledra_strbuf_swap(&buf, &other);
  EXPECT_EQ(buf.length, 0);
  EXPECT_EQ(buf.bytes, ledra_strbuf__initbuf);
  EXPECT_STREQ(reinterpret_cast<char *>(other.bytes), "one");
  // The block allocated through buf now belongs to other, which the fixture does not know about.
  ledra_strbuf_free(&other);
}

TEST(BufferCompare, Order) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {{"ab", "abc", -1}, {"abc", "ab", 1},      {"ab", "ab", 0},
               {"", "", 0},       {"", "a", -1},         {"b", "abc", 1},
               {"\xff", "a", 1},  {"a\x01", "a\xff", -1}};
  for (const auto &c : cases) {
    ledra_strbuf a = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
    ledra_strbuf b = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
    ledra_strbuf_sets(&a, c.a);
    ledra_strbuf_sets(&b, c.b);
    int r = ledra_strbuf_cmp(&a, &b);
    // Reduces the result to its sign, as the size of a byte difference is not promised. The \xff
    // case needs unsigned comparison: 255 is above 'a', while a signed char would be below it.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // When one is a prefix of the other the result is exactly -1, 0 or 1.
    size_t common = strlen(c.a) < strlen(c.b) ? strlen(c.a) : strlen(c.b);
    if (strncmp(c.a, c.b, common) == 0) {
      EXPECT_EQ(r, c.sign) << c.a << " vs " << c.b;
    }
    ledra_strbuf_free(&a);
    ledra_strbuf_free(&b);
  }
}

TEST_F(Buffer, Search) {
  ledra_strbuf_sets(&buf, "abca");
  // Forward searches treat a negative start as 0 and find nothing from the end on. Reverse
  // searches pull a start past the end back to the last byte, so 10 finds index 3, and find
  // nothing from a negative one. Only the low byte of c counts, so 'a' + 256 matches 'a'.
  const struct {
    bool reverse;
    int c;
    int32_t pos, want;
  } cases[] = {
      {false, 'a', 0, 0},  {false, 'a', 1, 3},  {false, 'a', -5, 0},
      {false, 'a', 4, -1}, {false, 'z', 0, -1}, {false, 'a' + 256, 1, 3},
      {true, 'a', 10, 3},  {true, 'a', 2, 0},   {true, 'a', -1, -1},
      {true, 'c', 1, -1},  {true, 'b', 3, 1},
  };
  for (const auto &c : cases) {
    int32_t got = c.reverse ? ledra_strbuf_strrchr(&buf, c.c, c.pos)
                            : ledra_strbuf_strchr(&buf, c.c, c.pos);
    EXPECT_EQ(got, c.want) << (c.reverse ? "strrchr " : "strchr ")
                           << static_cast<char>(c.c) << " from " << c.pos;
  }
  ledra_strbuf empty = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  // The terminator is not content, so looking for a zero byte in an empty buffer finds nothing.
  EXPECT_EQ(ledra_strbuf_strrchr(&empty, 0, 0), -1);
  EXPECT_EQ(ledra_strbuf_strchr(&empty, 0, 0), -1);
}

TEST_F(Buffer, TruncateAndDrop) {
  // Negative counts differ between the two operations: truncate treats -2 as 0 and empties the
  // buffer, while drop ignores -1.
  const struct {
    bool drop;
    int32_t n;
    const char *want;
  } cases[] = {{false, 3, "abc"}, {false, 10, "abcdef"}, {false, -2, ""},
               {true, 2, "cdef"}, {true, 0, "abcdef"},   {true, -1, "abcdef"},
               {true, 6, ""},     {true, 99, ""}};
  for (const auto &c : cases) {
    ledra_strbuf_sets(&buf, "abcdef");
    if (c.drop)
      ledra_strbuf_drop(&buf, c.n);
    else
      ledra_strbuf_truncate(&buf, c.n);
    EXPECT_EQ(contents(), c.want) << (c.drop ? "drop " : "truncate ") << c.n;
    EXPECT_EQ(buf.bytes[buf.length], 0);
  }
}

TEST_F(Buffer, InPlaceRewrites) {
  // Vertical tab and form feed are not whitespace here. Normalizing shrinks each run to one space
  // but keeps one at either end. Unescaping removes a backslash only before ASCII punctuation, so
  // it stays before a letter, a UTF-8 byte or the end, and four backslashes become two.
  const struct {
    void (*op)(ledra_strbuf *);
    const char *name, *in, *want;
  } cases[] = {
      {ledra_strbuf_rtrim, "rtrim", "  a b \t\r\n", "  a b"},
      {ledra_strbuf_rtrim, "rtrim", "a\x0b\x0c", "a\x0b\x0c"},
      {ledra_strbuf_rtrim, "rtrim", " \n ", ""},
      {ledra_strbuf_trim, "trim", " \t a b \n", "a b"},
      {ledra_strbuf_trim, "trim", "\r\n", ""},
      {ledra_strbuf_normalize_whitespace, "normalize", " a \t b ", " a b "},
      {ledra_strbuf_normalize_whitespace, "normalize", "a\n\n\r\nb", "a b"},
      {ledra_strbuf_normalize_whitespace, "normalize", "a\x0b b", "a\x0b b"},
      {ledra_strbuf_unescape, "unescape", "\\*a\\b", "*a\\b"},
      {ledra_strbuf_unescape, "unescape", "\\\\\\\\", "\\\\"},
      {ledra_strbuf_unescape, "unescape", "x\\", "x\\"},
      {ledra_strbuf_unescape, "unescape", "\\~\\`\\\xc3\xa9", "~`\\\xc3\xa9"},
  };
  for (const auto &c : cases) {
    ledra_strbuf_sets(&buf, c.in);
    c.op(&buf);
    EXPECT_EQ(contents(), c.want) << c.name << " of \"" << c.in << "\"";
    EXPECT_EQ(buf.bytes[buf.length], 0);
  }
}

TEST_F(Buffer, CopyOut) {
  ledra_strbuf_sets(&buf, "abcdef");
  const struct {
    // Counts the terminator, so 3 leaves room for two characters and 7 is the first size that
    // holds all of "abcdef".
    int32_t size;
    const char *want;
  } cases[] = {{3, "ab"}, {1, ""}, {6, "abcde"}, {7, "abcdef"}, {50, "abcdef"}};
  for (const auto &c : cases) {
    char dest[64];
    // The filler makes a missing terminator visible, as the comparison would run on into the X
    // bytes.
    memset(dest, 'X', sizeof dest);
    ledra_strbuf_copy_cstr(dest, c.size, &buf);
    EXPECT_STREQ(dest, c.want) << "size " << c.size;
  }
  char untouched = 'X';
  ledra_strbuf_copy_cstr(&untouched, 0, &buf);
  EXPECT_EQ(untouched, 'X');
  ledra_strbuf_copy_cstr(nullptr, 5, &buf);
  ledra_strbuf empty = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  char dest[4] = "zzz";
  ledra_strbuf_copy_cstr(dest, 4, &empty);
  EXPECT_STREQ(dest, "");
}

TEST(Chunk, AssignFromOwnBytes) {
  long before = counting::live;
  ledra_mem *mem = counting::mem();
  ledra_chunk c = {nullptr, 0, 0};
  ledra_chunk_assign_cstr(mem, &c, "hello world");
  // The source lies inside the block being replaced, so the old block may be freed only after
  // "world" has been copied out of it.
  ledra_chunk_assign_cstr(mem, &c, reinterpret_cast<char *>(c.bytes) + 6);
  EXPECT_EQ(c.length, 5);
  EXPECT_EQ(c.owned, 1);
  EXPECT_STREQ(reinterpret_cast<char *>(c.bytes), "world");
  // Assigning null gives up the owned copy, which is why the live count balances without a release
  // call.
  ledra_chunk_assign_cstr(mem, &c, nullptr);
  EXPECT_EQ(c.bytes, nullptr);
  EXPECT_EQ(c.owned, 0);
  EXPECT_EQ(counting::live, before);
}

TEST(Chunk, CstrOwnsACopy) {
  long before = counting::live;
  ledra_mem *mem = counting::mem();
  char text[] = "abcdef";
  // Borrows the first three bytes of text, which have no terminator after them.
  ledra_chunk c = {reinterpret_cast<unsigned char *>(text), 3, 0};
  const char *s = ledra_chunk_cstr(mem, &c);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(c.owned, 1);
  // Terminating in place would have cut text to "abc"; the terminator has to go into a copy.
  EXPECT_STREQ(text, "abcdef");
  // Once the chunk owns a terminated copy, a second call returns that same pointer and allocates
  // nothing more.
  EXPECT_EQ(ledra_chunk_cstr(mem, &c), s);
  ledra_chunk_release(mem, &c);
  EXPECT_EQ(counting::live, before);
}

TEST(LinkedList, AppendAndFree) {
  long before = counting::live;
  ledra_mem *mem = counting::mem();
  int values[3] = {1, 2, 3};
  ledra_llist *list = nullptr;
  // The reference matters: the list stores the address of v, which must be that of the array
  // element and not of a loop copy.
  for (int &v : values) {
    // The first append, to a null list, returns the new head; later ones return the head they were
    // given.
    ledra_llist *head = ledra_llist_append(mem, list, &v);
    if (list) {
      EXPECT_EQ(head, list);
    }
    list = head;
  }
  int seen = 0;
  for (ledra_llist *it = list; it; it = it->next)
    EXPECT_EQ(it->payload, &values[seen++]);
  EXPECT_EQ(seen, 3);

  // Static because the callback is passed as a plain function pointer, and a lambda that captures
  // cannot become one. It is cleared next since it outlives a repeated run of the test.
  static std::string order;
  order.clear();
  ledra_llist_free_full(mem, list, [](ledra_mem *m, void *payload) {
    EXPECT_EQ(m, counting::mem());
    order += static_cast<char>('0' + *static_cast<int *>(payload));
  });
  EXPECT_EQ(order, "123");
  EXPECT_EQ(counting::live, before);

  list = ledra_llist_append(mem, nullptr, &values[0]);
  list = ledra_llist_append(mem, list, &values[1]);
  // Frees the nodes without a callback, so the payloads remain the caller's and values is still
  // readable afterwards.
  ledra_llist_free(mem, list);
  ledra_llist_free(mem, nullptr);
  EXPECT_EQ(counting::live, before);
  EXPECT_EQ(values[0], 1);
}

} // namespace
