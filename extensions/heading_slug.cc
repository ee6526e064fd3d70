// Heading ids: the slug of a heading's text (lower case by the Unicode
// tables of heading_slug.inc, only word characters, "-" and "_" kept) and
// the numbering of repeated slugs through a hash table of the ids made.
#include "heading_slug.h"

#include <string.h>
#include <unistd.h>

#include "pack.h"
#include "work_count.h"

namespace ledra::extensions {

namespace {

#include "heading_slug.inc"

static_assert(slug_lower_table[0].code_point == 0xC0);
static_assert(slug_word_ranges[0].first == 0xAA);

// The full lower-case mapping of a code point from U+0080 up: the
// table's code points, or the code point itself.
const int32_t *S_lower(int32_t cp, int32_t *count) {
  int32_t lo = 0, hi = SLUG_LOWER_COUNT;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const slug_lower_entry &e = slug_lower_table[mid];
    if (e.code_point == cp) {
      *count = e.lower[2] ? 3 : e.lower[1] ? 2 : 1;
      return e.lower;
    }
    if (e.code_point < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  *count = 0;
  return nullptr;
}

bool S_is_word(int32_t cp) {
  int32_t lo = 0, hi = SLUG_WORD_RANGE_COUNT;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const slug_range &r = slug_word_ranges[mid];
    if (cp < r.first)
      hi = mid;
    else if (cp > r.last)
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

void S_put_kept(ledra_strbuf *out, int32_t cp) {
  if (cp < 0x80) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '_' ||
        cp == '-')
      ledra_strbuf_putc(out, cp);
    else if (cp >= 'A' && cp <= 'Z')
      ledra_strbuf_putc(out, cp - 'A' + 'a');
    else if (cp == ' ')
      ledra_strbuf_putc(out, '-');
    return;
  }
  if (S_is_word(cp))
    ledra_utf8proc_encode_char(cp, out);
}

// ---------------------------------------------------------------------------
// Hashing

// Keys are hashed as polynomials over the prime 2^61 - 1 evaluated at a
// random point: two different keys of at most n bytes collide with
// probability below n / 2^61, whatever the keys, so long as the point is
// unknown to whoever wrote them.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

uint64_t S_mul_mod(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  // A compiler extension, which __extension__ lets the pedantic warnings
  // of the strict build accept.
  __extension__ typedef unsigned __int128 product;
  product p = static_cast<product>(a) * b;
  uint64_t lo = static_cast<uint64_t>(p) & kPrime;
  uint64_t hi = static_cast<uint64_t>(p >> 61);
#else
  // The 122-bit product from 32-bit halves: a, b < 2^61.
  uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  uint64_t ll = a_lo * b_lo, mid = a_lo * b_hi + a_hi * b_lo; // mid < 2^62
  uint64_t low = ll + ((mid & 0xFFFFFFFFu) << 32);
  uint64_t high = a_hi * b_hi + (mid >> 32) + (low < ll ? 1 : 0);
  // 2^64 is 8 modulo the prime.
  uint64_t lo = low & kPrime;
  uint64_t hi = (low >> 61) | (high << 3);
#endif
  uint64_t r = lo + hi;
  r = (r & kPrime) + (r >> 61);
  return r >= kPrime ? r - kPrime : r;
}

uint64_t S_hash(uint64_t seed, const unsigned char *key, int32_t length) {
  uint64_t h = 0;
  for (int32_t i = 0; i < length; i++) {
    h = S_mul_mod(h, seed) + key[i] + 1;
    if (h >= kPrime)
      h -= kPrime;
  }
  count_work(length);
  // Keys that differ in their last byte alone («a-1», «a-2» ...) have
  // values that differ by as much, and would take neighbouring slots, where
  // the probes of every later key run through the cluster they make: the
  // value is mixed, one to one, so that its low bits spread them.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// The evaluation point, drawn once per process.  Where the system gives
// no random bytes, addresses the loader chose stand in.  The build that
// counts work takes a fixed point, so that its counts are the same on
// every run.
uint64_t S_seed() {
#ifdef LEDRA_COUNT_WORK
  return 0x5DEECE66Dull << 20;
#else
  static uint64_t seed = 0;
  uint64_t s = __atomic_load_n(&seed, __ATOMIC_RELAXED);
  if (s)
    return s;
  uint64_t bytes = 0;
  if (getentropy(&bytes, sizeof bytes) != 0) {
    int local = 0;
    bytes = reinterpret_cast<uintptr_t>(&local) * 0x9E3779B97F4A7C15ull ^
            reinterpret_cast<uintptr_t>(&seed) ^
            reinterpret_cast<uintptr_t>(&S_seed) << 17;
  }
  s = (bytes % (kPrime - (uint64_t{1} << 32))) + (uint64_t{1} << 32);
  __atomic_store_n(&seed, s, __ATOMIC_RELAXED);
  return s;
#endif
}

// Half full at most: probes stay short.
constexpr int32_t kFirstCapacity = 64;

void S_put_suffix(ledra_strbuf *id, int32_t n) {
  char digits[12];
  int k = sizeof digits;
  do {
    digits[--k] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  ledra_strbuf_putc(id, '-');
  ledra_strbuf_put(id, reinterpret_cast<unsigned char *>(digits + k),
                   static_cast<int32_t>(sizeof digits) - k);
}

} // namespace

void append_slug(ledra_strbuf *out, const unsigned char *text, int32_t length) {
  for (int32_t i = 0; i < length;) {
    if (text[i] < 0x80) {
      S_put_kept(out, text[i]);
      i++;
      continue;
    }
    int32_t cp;
    int32_t n = ledra_utf8proc_iterate(text + i, length - i, &cp);
    if (n <= 0) {
      i++;
      continue;
    }
    i += n;
    int32_t count;
    const int32_t *lower = S_lower(cp, &count);
    if (!lower) {
      S_put_kept(out, cp);
      continue;
    }
    for (int32_t k = 0; k < count; k++)
      S_put_kept(out, lower[k]);
  }
  count_work(length);
}

bool is_valid_id(const char *id) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(id);
  int32_t length = static_cast<int32_t>(strlen(id));
  for (int32_t i = 0; i < length;) {
    int32_t cp;
    int32_t n = ledra_utf8proc_iterate(bytes + i, length - i, &cp);
    if (n <= 0 || cp < 0x21 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) ||
        cp == 0xFFFE || cp == 0xFFFF || ledra_utf8proc_is_space(cp))
      return false;
    i += n;
  }
  return true;
}

unique_ids::unique_ids(ledra_mem *mem)
    : mem_(mem), entries_(nullptr), capacity_(0), used_(0), seed_(S_seed()) {
  ledra_strbuf_init(mem, &keys_, 0);
}

unique_ids::~unique_ids() {
  ledra_strbuf_free(&keys_);
  if (entries_)
    mem_->free(entries_);
}

void unique_ids::grow() {
  entry *old = entries_;
  int32_t old_capacity = capacity_;
  capacity_ = capacity_ ? capacity_ * 2 : kFirstCapacity;
  entries_ = static_cast<entry *>(
      checked_calloc(mem_, static_cast<size_t>(capacity_) * sizeof(entry)));
  for (int32_t i = 0; i < capacity_; i++)
    entries_[i].offset = -1;
  for (int32_t i = 0; i < old_capacity; i++) {
    if (old[i].offset < 0)
      continue;
    uint32_t slot = static_cast<uint32_t>(old[i].hash) & (capacity_ - 1);
    while (entries_[slot].offset >= 0)
      slot = (slot + 1) & (capacity_ - 1);
    entries_[slot] = old[i];
  }
  count_work(old_capacity);
  if (old)
    mem_->free(old);
}

int32_t unique_ids::find(const unsigned char *key, int32_t length,
                         uint64_t hash, bool make) {
  if (make && 2 * (used_ + 1) > capacity_)
    grow();
  if (capacity_ == 0)
    return -1;
  uint32_t slot = static_cast<uint32_t>(hash) & (capacity_ - 1);
  for (;; slot = (slot + 1) & (capacity_ - 1)) {
    count_work(1);
    entry &e = entries_[slot];
    if (e.offset < 0)
      break;
    if (e.hash == hash && e.length == length &&
        memcmp(keys_.bytes + e.offset, key, static_cast<size_t>(length)) == 0)
      return static_cast<int32_t>(slot);
  }
  if (!make)
    return -1;
  entry &e = entries_[slot];
  e.hash = hash;
  e.offset = keys_.length;
  e.length = length;
  e.next_suffix = 1;
  e.taken = false;
  ledra_strbuf_put(&keys_, key, length);
  used_++;
  return static_cast<int32_t>(slot);
}

void unique_ids::assign(const unsigned char *slug, int32_t length,
                        ledra_strbuf *id) {
  ledra_strbuf_clear(id);
  ledra_strbuf_put(id, slug, length);
  int32_t base = find(slug, length, S_hash(seed_, slug, length), true);
  if (!entries_[base].taken) {
    entries_[base].taken = true;
    return;
  }
  // Each taken id is passed over at most once for its slug: the suffix to
  // try first only grows, and an id is one slug plus one suffix.
  for (int32_t n = entries_[base].next_suffix;; n++) {
    ledra_strbuf_truncate(id, length);
    S_put_suffix(id, n);
    uint64_t hash = S_hash(seed_, id->bytes, id->length);
    int32_t slot = find(id->bytes, id->length, hash, false);
    if (slot >= 0 && entries_[slot].taken)
      continue;
    entries_[base].next_suffix = n + 1;
    // Inserting may move the entries: the base is not used after it.
    slot = find(id->bytes, id->length, hash, true);
    entries_[slot].taken = true;
    return;
  }
}

} // namespace ledra::extensions
