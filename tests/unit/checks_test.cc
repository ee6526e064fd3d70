// Planted misuses of the library's own memory layers (the conversion
// region, node slabs, record pools), each of which must be reported: under
// AddressSanitizer by the poisoning of memory those layers hold back, and
// in a debug-checks build by the invariant the misuse breaks.  Each test is
// built only where its report can be seen; elsewhere the suite is empty.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>

#include "arena.h"
#include "checks.h"
#include "inlines.h"
#include "ledra.h"
#include "ledra_mem.h"
#include "node.h"

namespace {

class Checks : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A block carved after a mark of region, which is then rewound to it.
[[maybe_unused]] void *rewound_block(ledra::region *region) {
  ledra::region::mark mark;
  region->set_mark(&mark);
  void *block = region->mem()->calloc(1, 24);
  region->rewind(mark);
  return block;
}

#ifdef LEDRA_ASAN

// Reads a byte the way a stale pointer would, without the compiler
// dropping the read.
int touch(const void *p) { return *static_cast<const volatile char *>(p); }

constexpr char POISONED[] = "use-after-poison";

TEST_F(Checks, ReadAfterRewindIsReported) {
  EXPECT_DEATH(([] {
                 ledra::region region;
                 touch(rewound_block(&region));
               })(),
               POISONED);
}

TEST_F(Checks, ReadOfAFreedRegionBlockIsReported) {
  // The first block is freed into a reuse list, the second (the newest)
  // back into the chunk.
  EXPECT_DEATH(([] {
                 ledra::region region;
                 void *listed = region.mem()->calloc(1, 24);
                 void *keep = region.mem()->calloc(1, 24);
                 region.mem()->free(listed);
                 touch(keep);
                 touch(listed);
               })(),
               POISONED);
  EXPECT_DEATH(([] {
                 ledra::region region;
                 void *top = region.mem()->calloc(1, 24);
                 region.mem()->free(top);
                 touch(top);
               })(),
               POISONED);
}

TEST_F(Checks, ReadOfARegionBlockAfterTheRegionIsReported) {
  EXPECT_DEATH(([] {
                 void *block;
                 {
                   ledra::region region;
                   block = region.mem()->calloc(1, 24);
                 }
                 touch(block); // its chunk waits in the thread's cache
               })(),
               POISONED);
}

TEST_F(Checks, UseOfAFreedNodeSlotIsReported) {
  // In a finished document: the slab stays, held by the other nodes.
  EXPECT_DEATH(([] {
                 const char md[] = "a\n\nb\n";
                 ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
                 ledra_node *first = ledra_node_first_child(doc);
                 ledra_node_free(first);
                 touch(&first->type);
               })(),
               POISONED);
  // While the pool carves from the slab: the slot waits on its free list.
  EXPECT_DEATH(([] {
                 ledra::node_pool pool = {ledra_get_default_mem_allocator(),
                                          nullptr, nullptr, 0};
                 ledra::node_pool_scope scope(&pool);
                 ledra_node *kept = ledra::node_alloc(pool.mem);
                 ledra_node *freed = ledra::node_alloc(pool.mem);
                 ledra_node_free(freed);
                 touch(&kept->type);
                 touch(&freed->type);
               })(),
               POISONED);
}

TEST_F(Checks, ReadOfASlotNotCarvedYetIsReported) {
  EXPECT_DEATH(([] {
                 ledra::node_pool pool = {ledra_get_default_mem_allocator(),
                                          nullptr, nullptr, 0};
                 ledra::node_pool_scope scope(&pool);
                 ledra_node *node = ledra::node_alloc(pool.mem);
                 touch(node + 1);
               })(),
               POISONED);
}

TEST_F(Checks, UseOfAReturnedRecordIsReported) {
  // A record of the pool's own array, and one from the allocator.
  EXPECT_DEATH(([] {
                 ledra::record_pool<ledra_delimiter, 2> pool;
                 pool.init();
                 ledra_delimiter *d =
                     pool.take(ledra_get_default_mem_allocator());
                 pool.give(d);
                 touch(&d->length);
               })(),
               POISONED);
  EXPECT_DEATH(([] {
                 ledra::record_pool<ledra_delimiter, 2> pool;
                 pool.init();
                 ledra_mem *mem = ledra_get_default_mem_allocator();
                 ledra_delimiter *kept[2] = {pool.take(mem), pool.take(mem)};
                 ledra_delimiter *d = pool.take(mem);
                 pool.give(d);
                 touch(kept[0]);
                 touch(&d->length);
               })(),
               POISONED);
}

TEST_F(Checks, RecordsServeAgainOnceTaken) {
  // Poisoning must not get in the way of the pool's own reuse.
  ledra::record_pool<ledra_delimiter, 2> pool;
  pool.init();
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_delimiter *all[3] = {pool.take(mem), pool.take(mem), pool.take(mem)};
  for (ledra_delimiter *d : all)
    pool.give(d);
  for (ledra_delimiter *&d : all) {
    d = pool.take(mem);
    EXPECT_EQ(0, d->length);
  }
  for (ledra_delimiter *d : all)
    pool.give(d);
  pool.release(mem);
}

#endif // LEDRA_ASAN

#ifdef LEDRA_DEBUG_CHECKS

TEST_F(Checks, ANodeWhoseSlotNamesAnotherPlaceIsReported) {
  EXPECT_DEATH(([] {
                 const char md[] = "a\n\nb\n";
                 ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
                 ledra_node *last = ledra_node_last_child(doc);
                 ASSERT_GT(last->slab_slot, 1);
                 --last->slab_slot;
                 ledra_node_get_mem(last);
               })(),
               "a node's slab found from its slot is the slab that holds it");
}

TEST_F(Checks, ANodeFreedTwiceIsReported) {
  // The arena never frees, so the slab outlives both calls for any build.
  EXPECT_DEATH(([] {
                 ledra_node *node = ledra_node_new_with_mem(
                     LEDRA_NODE_TEXT, ledra_get_arena_mem_allocator());
                 ledra_node_free(node);
                 ledra_node_free(node);
               })(),
               "slab live counts never go below zero");
}

TEST_F(Checks, LinesReadFromAClosedBlockAreReported) {
  EXPECT_DEATH(([] {
                 ledra_node *code = ledra_node_new(LEDRA_NODE_CODE_BLOCK);
                 ledra::node_lines(code).length = 1;
               })(),
               "the payload member read matches the node's state");
}

TEST_F(Checks, ARecordKeptPastItsPoolIsReported) {
  EXPECT_DEATH(([] {
                 ledra::record_pool<ledra_bracket, 2> pool;
                 pool.init();
                 ledra_mem *mem = ledra_get_default_mem_allocator();
                 (void)pool.take(mem);
                 pool.release(mem);
               })(),
               "records are returned before their pool is released");
}

TEST_F(Checks, ARegionBlockFreedOnAnotherThreadIsReported) {
  EXPECT_DEATH(([] {
                 ledra::region region;
                 void *block = region.mem()->calloc(1, 24);
                 std::thread other([&] {
                   ledra::region its_own;
                   region.mem()->free(block);
                 });
                 other.join();
               })(),
               "region blocks are released on the thread that owns the region");
}

#ifndef LEDRA_ASAN
// Under AddressSanitizer the poisoned header is reported first.
TEST_F(Checks, ABlockFreedAfterTheRewindIsReported) {
  EXPECT_DEATH(([] {
                 ledra::region region;
                 region.mem()->free(rewound_block(&region));
               })(),
               "nothing carved after a mark is used after the rewind");
}
#endif

#endif // LEDRA_DEBUG_CHECKS

// Both kinds of build must still run the layers' normal paths untroubled:
// a rewind that is not misused, node slots freed and carved again.
TEST_F(Checks, CorrectUseReportsNothing) {
  ledra::region region;
  ledra::region::mark mark;
  region.set_mark(&mark);
  for (int round = 0; round < 3; ++round) {
    auto *a = static_cast<char *>(region.mem()->calloc(1, 40));
    auto *b = static_cast<char *>(region.mem()->realloc(nullptr, 16));
    memset(b, 'b', 16);
    b = static_cast<char *>(region.mem()->realloc(b, 4096));
    EXPECT_EQ('b', b[15]);
    region.mem()->free(a);
    a = static_cast<char *>(region.mem()->calloc(1, 40));
    EXPECT_EQ(0, a[39]);
    region.rewind(mark);
  }
  ledra::node_pool pool = {ledra_get_default_mem_allocator(), nullptr, nullptr,
                           0};
  {
    ledra::node_pool_scope scope(&pool);
    ledra_node *nodes[40];
    for (ledra_node *&n : nodes)
      n = ledra::node_alloc(pool.mem);
    for (int i = 0; i < 40; i += 2)
      ledra_node_free(nodes[i]);
    for (int i = 0; i < 40; i += 2) {
      nodes[i] = ledra::node_alloc(pool.mem);
      EXPECT_EQ(0, nodes[i]->type);
    }
    for (ledra_node *n : nodes)
      ledra_node_free(n);
  }
  ledra::node_pool_release(&pool);
}

} // namespace
