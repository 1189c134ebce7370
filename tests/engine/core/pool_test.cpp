/*
 * Tests growable memory blocks, the pools addressed by handles on top of them, and the typed
 * RecordPool. Allocation failures are injected by a scoped object that makes a chosen allocation
 * fail, so error paths run without using up memory. A failed call has to leave contents and slot
 * count unchanged, and running out of memory also raises the engine stop flag. That flag and the
 * pool slots are shared by the whole process, so tests release what they take.
 */
#include <gmock/gmock.h>

#include <numeric>
#include <random>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/numeric.h"
#include "engine/core/record_pool.h"
#include "engine/core/stop_flag.h"
#include "platform/virtual_memory.h"
#include "tests/support/core/recording_host.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

constexpr size_t kMegabyte = 1 << 20;

class Pools : public testing::Test {
 protected:
  // Runs after each test, including those that never allocate, so the handle passed here may be
  // empty. Clearing the flag keeps a provoked failure from stopping later tests.
  ~Pools() override {
    PoolFree(pool);
    EngineStopFlag::Clear();
  }
  PoolHandle pool;
};

TEST_F(Pools, BlockGrowsInPlaceAndNewPagesReadZero) {
  ReservedBlock block(kMegabyte);
  ASSERT_TRUE(block.Allocate(kMegabyte));
  EXPECT_EQ(block.ReservedSize(), 2 * kMegabyte);
  const uint8_t* const address = block.Data();
  std::ranges::fill(block.Bytes(), 7);

  // Shrinking to one page and growing again must not bring back the old sevens: the first page
  // keeps them and the rest reads zero. Growth within the reserved range also keeps the address,
  // so pointers into the block stay valid.
  ASSERT_TRUE(block.Resize(kPageSize));
  ASSERT_TRUE(block.Resize(2 * kMegabyte));
  EXPECT_EQ(block.Data(), address);
  EXPECT_EQ(std::ranges::count(block.Bytes(), 7), kPageSize);
  EXPECT_EQ(std::ranges::count(block.Bytes().subspan(kPageSize), 0), 2 * kMegabyte - kPageSize);

  ASSERT_TRUE(block.Resize(0));
  EXPECT_EQ(block.Data(), address);
}

TEST_F(Pools, BlocksGrowByManyStepsAtOnce) {
  MemoryBlock plain;
  ReservedBlock reserved(kMegabyte);
  // The cast gives both list elements the same pointer type, without which the list's type could
  // not be deduced.
  for (MemoryBlock* block : {&plain, static_cast<MemoryBlock*>(&reserved)}) {
    ASSERT_TRUE(block->Allocate(3));
    std::ranges::fill(block->Bytes(), 9);
    ASSERT_TRUE(block->Resize(11 * kMegabyte));
    EXPECT_THAT(block->Bytes().first(4), ElementsAre(9, 9, 9, 0));
    EXPECT_EQ(block->Bytes().back(), 0);
  }
  // Unlike the reserved block, which keeps its address at size zero, a plain block gives up its
  // memory.
  ASSERT_TRUE(plain.Resize(0));
  EXPECT_EQ(plain.Data(), nullptr);
  EXPECT_FALSE(EngineStopFlag::IsRaised());
}

TEST_F(Pools, FailureIsReportedAndChangesNothing) {
  pool = PoolAllocate(4, 2).value();
  std::ranges::fill(PoolBytes(pool), 5);
  RecordingHost host;
  {
    // The resize uses up the first allocation and succeeds, so the failure hits the insertion.
    const ScopedAllocationFailure failure(2);
    EXPECT_TRUE(PoolResize(pool, 10));
    EXPECT_FALSE(EngineStopFlag::IsRaised());
    EXPECT_FALSE(PoolInsert(pool, 0, 1));
  }
  EXPECT_TRUE(EngineStopFlag::IsRaised());
  EXPECT_THAT(host.questions, ElementsAre(HostQuestionCode::OutOfMemory));
  EXPECT_THAT(PoolBytes(pool), ElementsAre(5, 5, 5, 5, 5, 5, 5, 5, 0, 0));

  // 65536 records of 65535 bytes and one more record would wrap around to almost nothing.
  const size_t before = PoolsInUse();
  EXPECT_FALSE(PoolAllocate(65538, 65535));
  EXPECT_FALSE(PoolAllocate(SIZE_MAX, 2));
  // A refused size must not keep a slot occupied.
  EXPECT_EQ(PoolsInUse(), before);
}

TEST_F(Pools, RangesAndHandlesAreChecked) {
  pool = PoolAllocate(4, 2).value();
  uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_TRUE(PoolWrite(pool, bytes, 0));
  // Four bytes from offset 5 would end at 9 in a pool of 8.
  EXPECT_FALSE(PoolWrite(pool, bytes, 5));
  // Offset plus length would wrap around to 2 and look valid, so the check must not rely on that
  // sum.
  EXPECT_FALSE(PoolRead(pool, bytes, SIZE_MAX - 1));
  EXPECT_FALSE(PoolMove(pool, 0, 3, 2));
  // The count times the record size of 2 wraps to zero.
  EXPECT_FALSE(PoolMove(pool, 0, 0, SIZE_MAX / 2 + 1));
  EXPECT_FALSE(PoolErase(pool, 3, 2));
  EXPECT_FALSE(PoolInsert(pool, 5, 1));
  EXPECT_FALSE(PoolRead(PoolHandle(), bytes, 0));
  EXPECT_EQ(PoolRecordAt(pool, 3), PoolDataAt(pool, 6));
  EXPECT_EQ(PoolRecordAt(pool, 5), nullptr);

  // Source and destination overlap: records 0 and 1 move onto 1 and 2, and the copy must not read
  // what it has just written.
  EXPECT_TRUE(PoolMove(pool, 0, 1, 2));
  EXPECT_THAT(PoolBytes(pool), ElementsAre(1, 2, 1, 2, 3, 4, 0, 0));
  EXPECT_TRUE(PoolInsert(pool, 2, 1));
  // The inserted record is not cleared. It still holds 3, 4 from the record that moved up from its
  // place.
  EXPECT_THAT(PoolBytes(pool), ElementsAre(1, 2, 1, 2, 3, 4, 3, 4, 0, 0));
  EXPECT_TRUE(PoolErase(pool, 0, 3));
  EXPECT_TRUE(PoolRead(pool, bytes, 0));
  EXPECT_THAT(bytes, ElementsAre(3, 4, 0, 0));
}

TEST_F(Pools, EverySlotCanBeUsedAndSlotsGoRound) {
  pool = PoolAllocate(0, 1).value();
  const PoolHandle first = pool;
  PoolFree(pool);
  EXPECT_FALSE(pool);
  pool = PoolAllocate(0, 1).value();
  // A freed slot is not handed out again at once, so an old handle does not match the next pool.
  EXPECT_NE(pool, first);

  std::vector<PoolHandle> pools;
  while (const std::optional<PoolHandle> next = PoolAllocate(100, 40)) {
    pools.push_back(*next);
    // The pool of the fixture holds one slot, so this loop can get at most one fewer than the
    // total. The check also ends the test if allocation never refuses.
    ASSERT_LT(pools.size(), kPoolSlotCount);
  }
  EXPECT_EQ(PoolsInUse(), kPoolSlotCount);
  // Running out of slots is not running out of memory and must not stop the engine.
  EXPECT_FALSE(EngineStopFlag::IsRaised());
  for (PoolHandle& each : pools) PoolFree(each);
}

// Applies the same random edits to the table and to a std::vector and compares them after each
// step. The seed is fixed, so a failing step number can be reproduced.
TEST_F(Pools, RecordPoolBehavesLikeAVector) {
  RecordPool<int> table;
  std::vector<int> model;
  std::mt19937 random(1);
  for (int step = 0; step < 300; ++step) {
    const size_t at = random() % (model.size() + 1);
    std::vector<int> run(random() % 5000);
    std::iota(run.begin(), run.end(), step);
    // Limits the removal to the records behind the chosen position.
    const size_t removable = std::min(run.size(), model.size() - at);
    switch (random() % 5) {
      case 0:
        table.Erase(at, removable);
        model.erase(model.begin() + at, model.begin() + at + removable);
        break;
      case 1:
        ASSERT_TRUE(table.Resize(model.size() - removable + 100));
        // The vector fills new elements with zero, so the table has to do so as well.
        model.resize(model.size() - removable + 100);
        break;
      case 2: {
        // Without spare room the append has to allocate and so meets the injected failure. The
        // comparison below then shows that the table is unchanged.
        table.ShrinkToFit();
        const ScopedAllocationFailure failure(1);
        ASSERT_FALSE(table.Append(1));
        break;
      }
      default:
        ASSERT_TRUE(table.Insert(at, run));
        model.insert(model.begin() + at, run.begin(), run.end());
    }
    ASSERT_TRUE(std::ranges::equal(table, model)) << "step " << step;
  }
  const size_t before = PoolsInUse();
  table.Free();
  EXPECT_EQ(PoolsInUse(), before - 1);
}

TEST_F(Pools, AvailableMemorySaturates) {
  // Free memory changes between the two queries, so half of the second reading is enough, capped
  // at what 32 bits can hold.
  EXPECT_GE(GetAvailableMemory(), std::min<uint64_t>(QueryAvailableMemory() / 2, UINT32_MAX));
  EXPECT_GT(GetAvailableMemory(), 16 * kMegabyte);
}

#ifdef __has_feature
#if __has_feature(address_sanitizer)
TEST_F(Pools, SanitizerSeesAnOverrun) {
  pool = PoolAllocate(3, 4).value();
  // Volatile keeps the compiler from dropping the stores. Three records of four bytes end at index
  // 11, so index 12 must already be poisoned.
  volatile uint8_t* const bytes = PoolDataAt(pool, 0);
  bytes[11] = 1;
  EXPECT_DEATH(bytes[12] = 1, "use-after-poison");
}
#endif
#endif

}  // namespace
}  // namespace loomcast
