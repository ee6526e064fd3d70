// The process-wide arena: block layout and sizes, chunk growth and
// oversize chunks, reallocation (growing and shrinking), and push/pop.
// Chunk placement is observed through block addresses: consecutive blocks
// of one chunk lie back to back, each behind its 8-byte size.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "ledra.h"

namespace {

constexpr size_t MiB = 1024 * 1024;

uint64_t stored_size(void *block) {
  uint64_t size;
  memcpy(&size, static_cast<unsigned char *>(block) - 8, 8);
  return size;
}

unsigned char *alloc(size_t n) {
  return static_cast<unsigned char *>(
      ledra_get_arena_mem_allocator()->calloc(1, n));
}

bool all_zero(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i])
      return false;
  return true;
}

class Arena : public ::testing::Test {
protected:
  void SetUp() override { ledra_arena_reset(); }
  void TearDown() override { ledra_arena_reset(); }
};

TEST_F(Arena, BlockSizesAndLayout) {
  const struct {
    size_t count, size;
    uint64_t usable;
  } cases[] = {{1, 1, 8},  {1, 8, 8}, {1, 9, 16},
               {3, 5, 16}, {0, 4, 0}, {10, 10, 104}};
  unsigned char *prev = nullptr;
  uint64_t prev_usable = 0;
  for (const auto &c : cases) {
    auto *p = static_cast<unsigned char *>(
        ledra_get_arena_mem_allocator()->calloc(c.count, c.size));
    EXPECT_EQ(stored_size(p), c.usable) << c.count << " x " << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_TRUE(all_zero(p, c.usable));
    if (prev) {
      EXPECT_EQ(p, prev + prev_usable + 8);
    }
    prev = p;
    prev_usable = c.usable;
  }
}

TEST_F(Arena, OversizeRequestGetsItsOwnChunk) {
  unsigned char *a = alloc(1);
  unsigned char *big = alloc(5 * MiB);
  EXPECT_EQ(stored_size(big), 5 * MiB);
  EXPECT_TRUE(all_zero(big, 5 * MiB));
  big[5 * MiB - 1] = 1;
  // The 4 MiB chunk is still current.
  EXPECT_EQ(alloc(1), a + 16);
}

TEST_F(Arena, FullChunkIsFollowedByALargerOne) {
  // One block that fills the first chunk exactly.
  unsigned char *whole = alloc(4 * MiB - 8);
  ASSERT_EQ(stored_size(whole), 4 * MiB - 8);
  unsigned char *next = alloc(1);
  EXPECT_NE(next, whole + 4 * MiB);
  // The new chunk holds 6 MiB: a block of the rest still fits in it.
  unsigned char *rest = alloc(6 * MiB - 16 - 8);
  EXPECT_EQ(rest, next + 16);
  rest[6 * MiB - 16 - 8 - 1] = 1;
}

TEST_F(Arena, ReallocKeepsContents) {
  ledra_mem *mem = ledra_get_arena_mem_allocator();
  auto *p = static_cast<unsigned char *>(mem->realloc(nullptr, 10));
  EXPECT_EQ(stored_size(p), 16u);
  memcpy(p, "0123456789", 10);
  auto *q = static_cast<unsigned char *>(mem->realloc(p, 6 * MiB));
  EXPECT_EQ(memcmp(q, "0123456789", 10), 0);
  EXPECT_TRUE(all_zero(q + 10, 6 * MiB - 10));
  auto *r = static_cast<unsigned char *>(mem->realloc(q, 7 * MiB));
  EXPECT_EQ(memcmp(r, "0123456789", 10), 0);
  EXPECT_EQ(memcmp(p, "0123456789", 10), 0);
  mem->free(r);

  ledra_strbuf buf = {mem, ledra_strbuf__initbuf, 0, 0};
  for (int i = 0; i < 100000; ++i)
    ledra_strbuf_putc(&buf, 'a' + i % 26);
  bool intact = true;
  for (int i = 0; i < 100000; ++i)
    intact = intact && buf.bytes[i] == 'a' + i % 26;
  EXPECT_TRUE(intact);
  ledra_strbuf_free(&buf);
}

TEST_F(Arena, ShrinkingReallocCopiesOnlyWhatFits) {
  ledra_mem *mem = ledra_get_arena_mem_allocator();
  auto *p = static_cast<unsigned char *>(mem->calloc(1, 200));
  memset(p, 'x', 200);
  auto *q = static_cast<unsigned char *>(mem->realloc(p, 10));
  EXPECT_EQ(stored_size(q), 16u);
  EXPECT_EQ(memcmp(q, "xxxxxxxxxx", 10), 0);
  EXPECT_TRUE(all_zero(q + 10, 6));
  // The block behind the shrunk one was never written.
  unsigned char *after = alloc(256);
  EXPECT_EQ(after, q + 24);
  EXPECT_EQ(stored_size(after), 256u);
  EXPECT_TRUE(all_zero(after, 256));
}

TEST_F(Arena, PopFreesBackToThePush) {
  unsigned char *a = alloc(8);
  ledra_arena_push();
  unsigned char *b = alloc(8);
  EXPECT_NE(b, a + 16);
  unsigned char *big = alloc(20000); // bigger than the push chunk
  EXPECT_EQ(stored_size(big), 20000u);
  EXPECT_EQ(alloc(8), b + 16);
  EXPECT_EQ(ledra_arena_pop(), 1);
  EXPECT_EQ(alloc(8), a + 16);
}

TEST_F(Arena, PushesNest) {
  unsigned char *a = alloc(8);
  ledra_arena_push();
  unsigned char *b = alloc(8);
  ledra_arena_push();
  alloc(8);
  EXPECT_EQ(ledra_arena_pop(), 1);
  EXPECT_EQ(alloc(8), b + 16);
  EXPECT_EQ(ledra_arena_pop(), 1);
  EXPECT_EQ(alloc(8), a + 16);
}

TEST_F(Arena, PopWithoutPushFreesEverything) {
  EXPECT_EQ(ledra_arena_pop(), 0);
  alloc(8);
  alloc(5 * MiB);
  EXPECT_EQ(ledra_arena_pop(), 1);
  EXPECT_EQ(ledra_arena_pop(), 0);
}

TEST_F(Arena, PushOnEmptyArenaDoesNothing) {
  ledra_arena_push();
  EXPECT_EQ(ledra_arena_pop(), 0);
  ledra_arena_push();
  alloc(8);
  EXPECT_EQ(ledra_arena_pop(), 1);
  EXPECT_EQ(ledra_arena_pop(), 0);
}

TEST_F(Arena, ResetEmptiesAndFreeIsANoOp) {
  unsigned char *a = alloc(8);
  ledra_get_arena_mem_allocator()->free(a);
  EXPECT_EQ(alloc(8), a + 16);
  ledra_arena_reset();
  EXPECT_EQ(ledra_arena_pop(), 0);
}

} // namespace
