/*
 * Checks the memory that a frame's records live in, then the fixed-point helpers. The arena hands
 * out zeroed records and arrays from blocks, takes single records back through Give, and drops
 * everything at Release. A failed request yields null or an empty span and raises a flag that
 * stays up until Release. With a cache attached, released blocks are kept for a later arena.
 * Several tests dirty a record before giving it back, since fresh memory could be zero by chance.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_arena.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {
namespace {

TEST(FrameArena, RecordsComeZeroedAndTheLastGivenIsTheNextTaken) {
  FrameArena arena;
  ActiveEdge* first = arena.Take<ActiveEdge>();
  ASSERT_NE(first, nullptr);
  first->slope = 77;
  first->subLinesLeft = 5;
  arena.Give(first);
  ActiveEdge* again = arena.Take<ActiveEdge>();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->slope, 0);
  EXPECT_EQ(again->subLinesLeft, 0);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_FALSE(arena.OutOfMemory());
}

TEST(FrameArena, AMadeRecordIsExactlyItsValueInTheLastGivenPlace) {
  FrameArena arena;
  {
    // No record to be had: nothing is made.
    ScopedAllocationFailure failure(1);
    // Shows whether the maker ran: it must not be called when there is no place to put its value.
    bool made = false;
    EXPECT_EQ(arena.TakeMade<ActiveEdge>([&] {
      made = true;
      return ActiveEdge{};
    }),
              nullptr);
    EXPECT_FALSE(made);
    EXPECT_TRUE(arena.OutOfMemory());
  }
  // Release also takes the out-of-memory flag down, so the arena can be used again below.
  arena.Release();
  ActiveEdge* first = arena.TakeMade<ActiveEdge>([] { return ActiveEdge{.slope = 77}; });
  ASSERT_NE(first, nullptr);
  first->subLinesLeft = 5;
  first->eyeRatio = 2;
  arena.Give(first);
  // What the value leaves out takes its default, not what the place held.
  ActiveEdge* again = arena.TakeMade<ActiveEdge>([] { return ActiveEdge{.subLine = 3}; });
  // The checks that follow depend on getting the same place back, as it still held 77, 5 and 2 in
  // the fields that must now be zero.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->subLine, 3);
  EXPECT_EQ(again->slope, 0);
  EXPECT_EQ(again->subLinesLeft, 0);
  EXPECT_EQ(again->eyeRatio, 0);
  EXPECT_EQ(again->next, nullptr);
}

TEST(FrameArena, ManyRecordsAreDistinctAndReleaseReturnsEveryBlock) {
  FrameArena arena;
  std::set<ScanEdge*> seen;
  for (int i = 0; i < 20000; ++i) {
    ScanEdge* edge = arena.Take<ScanEdge>();
    ASSERT_NE(edge, nullptr);
    // The insertion reports false for a pointer already in the set, which would mean one record
    // handed out twice.
    ASSERT_TRUE(seen.insert(edge).second);
  }
  // Needing more than ten blocks makes sure that the records cross block borders many times.
  EXPECT_GT(arena.BlockCount(), 10u);
  arena.Release();
  EXPECT_EQ(arena.BlockCount(), 0u);
  EXPECT_EQ(arena.BytesHeld(), 0u);
  EXPECT_NE(arena.Take<ScanEdge>(), nullptr);
}

TEST(FrameArena, TheNthBlockFailsAndRaisesTheFlagUntilRelease) {
  FrameArena arena;
  std::vector<ListNode*> nodes;
  {
    ScopedAllocationFailure failure(2);
    // The first block serves many nodes; the second block is the one that fails, long before a
    // million nodes.
    for (;;) {
      // Stops the loop if the injected failure never comes.
      ASSERT_LT(nodes.size(), 1'000'000u) << "no block failed";
      ListNode* node = arena.Take<ListNode>();
      if (!node) break;
      nodes.push_back(node);
    }
    EXPECT_TRUE(failure.HasFailed());
  }
  // The injected failure has gone out of scope by now, but the arena's own flag remains.
  EXPECT_TRUE(arena.OutOfMemory());
  EXPECT_GT(nodes.size(), 1000u);
  EXPECT_TRUE(arena.TakeArray<uint32_t>(0).empty());
  arena.Release();
  EXPECT_FALSE(arena.OutOfMemory());
  EXPECT_NE(arena.Take<ListNode>(), nullptr);
}

TEST(FrameArena, ACacheLendsTheLastFramesBlocksToTheNextAndStillCountsThem) {
  // Declared before the arenas that hold its address, so it is destroyed after them.
  FrameBlockCache cache;
  std::set<std::byte*> lastFrame;
  {
    FrameArena arena(&cache);
    for (int i = 0; i < 5000; ++i) {
      ActiveEdge* edge = arena.Take<ActiveEdge>();
      ASSERT_NE(edge, nullptr);
      edge->slope = 99;
      lastFrame.insert(reinterpret_cast<std::byte*>(edge));
    }
    ASSERT_EQ(arena.TakeArray<uint32_t>(3000).size(), 3000u);
    // Read before Release, which sets the arena's own count to zero.
    const size_t held = arena.BytesHeld();
    arena.Release();
    EXPECT_EQ(arena.BlockCount(), 0u);
    EXPECT_EQ(arena.BytesHeld(), 0u);
    EXPECT_EQ(cache.BytesKept(), held);
  }
  // The cache outlives the arena. The next frame reuses its memory, zeroed again, for any kind.
  FrameArena next(&cache);
  int reused = 0;
  for (int i = 0; i < 2000; ++i) {
    ActiveEdge* edge = next.Take<ActiveEdge>();
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->slope, 0);
    // Adds one for an address seen in the last frame. These old addresses are compared but never
    // followed, as their records ended with Release.
    reused += lastFrame.contains(reinterpret_cast<std::byte*>(edge));
  }
  EXPECT_GT(reused, 0);
  std::span<uint32_t> line = next.TakeArray<uint32_t>(3000);
  ASSERT_EQ(line.size(), 3000u);
  EXPECT_TRUE(std::ranges::all_of(line, [](uint32_t v) { return v == 0; }));
  EXPECT_LT(cache.BytesKept(), FrameBlockCache::kMaxBytesKept);
  {
    // A kept block counts as an allocation: the first one of a frame can still be failed.
    FrameArena failing(&cache);
    ScopedAllocationFailure failure(1);
    EXPECT_EQ(failing.Take<ScanEdge>(), nullptr);
    EXPECT_TRUE(failing.OutOfMemory());
  }
  // Hands the borrowed blocks back first, so that Clear has something to drop.
  next.Release();
  EXPECT_GT(cache.BytesKept(), 0u);
  cache.Clear();
  EXPECT_EQ(cache.BytesKept(), 0u);
}

TEST(FrameArena, TheCacheKeepsNoMoreThanItsLimit) {
  FrameBlockCache cache;
  FrameArena arena(&cache);
  // Large arrays, more of them together than the cache keeps.
  constexpr size_t kArrayBytes = size_t{8} << 20;
  // The division rounds down, so one array more already passes the limit, and the second leaves a
  // margin.
  const size_t arrays = FrameBlockCache::kMaxBytesKept / kArrayBytes + 2;
  for (size_t i = 0; i < arrays; ++i) ASSERT_FALSE(arena.TakeArray<std::byte>(kArrayBytes).empty());
  arena.Release();
  EXPECT_LE(cache.BytesKept(), FrameBlockCache::kMaxBytesKept);
  // The cache must also fill up: at most one array's worth, 8 MiB, may stay unused.
  EXPECT_GE(cache.BytesKept(), FrameBlockCache::kMaxBytesKept - kArrayBytes);
}

TEST(FrameArena, ArraysAreZeroedAndAbsurdSizesFailWithoutAsking) {
  FrameArena arena;
  std::span<uint16_t> depths = arena.TakeArray<uint16_t>(8192);
  ASSERT_EQ(depths.size(), 8192u);
  for (uint16_t d : depths) ASSERT_EQ(d, 0);
  // With a 64-bit size_t this asks for nearly 2^63 bytes. The flag goes up just as it does for a
  // block that could not be had.
  EXPECT_TRUE(arena.TakeArray<uint32_t>(std::numeric_limits<size_t>::max() / 8).empty());
  EXPECT_TRUE(arena.OutOfMemory());
}

TEST(FrameArena, ValueListsPopInReverseOrder) {
  FrameArena arena;
  ValueList list;
  ASSERT_TRUE(list.Push(arena, 1));
  // The top bit is set to show that a value keeps its full 32 bits.
  ASSERT_TRUE(list.Push(arena, 0x80000002u));
  EXPECT_EQ(list.Pop(arena), 0x80000002u);
  EXPECT_EQ(list.Pop(arena), 1u);
  EXPECT_TRUE(list.IsEmpty());
  // An empty list pops 0, which looks the same as a stored 0, so a caller that stores zeros has to
  // ask IsEmpty.
  EXPECT_EQ(list.Pop(arena), 0u);
}

TEST(FixedPoint, SteppersMatchTheirDefinitions) {
  struct Case {
    int32_t a, b, n;
    int32_t start, step;
  };
  // start = a << 16 | 0x800; step = (b - a) x 65536 / n on the magnitude, signed towards b.
  for (const Case& c : std::vector<Case>{{0, 10, 4, 0x800, 163840},
                                         {10, 0, 3, 0xA0800, -218453},
                                         {5, 5, 7, 0x50800, 0},
                                         {0x10005, 5, 7, 0x50800, 0},  // equal as 16-bit values
                                         {3, 9, 0, 0x30800, 0}}) {
    // From 10 to 0 in 3 steps, 655360 / 3 is cut to 218453 and then negated. Rounding down after
    // the sign would give -218454. A count of zero gives a step of zero.
    const FixedStepper s = SetupEdgeStep(c.a, c.b, c.n);
    EXPECT_EQ(s.value, c.start) << c.a << " " << c.b;
    EXPECT_EQ(s.step, c.step) << c.a << " " << c.b;
  }
  EXPECT_EQ(SetupLinearStep(0, 65536, 4).step, 16384);
  // Unlike the edge step, a count of zero here gives the whole difference.
  EXPECT_EQ(SetupLinearStep(0, 1000, 0).step, 1000);
  // Dividing by a count below one would overflow, so the step stops at the limit with its sign
  // kept.
  EXPECT_EQ(SetupLinearStep(0, 0x7FFFFFFF, 0.5).step, 0x7FFFFFFF);
  EXPECT_EQ(SetupLinearStep(0, -0x7FFFFFFF, 0.25).step, -0x7FFFFFFF);
}

TEST(FixedPoint, DepthCodesSpanNearToFarAndConversionsAreDefined) {
  const DepthMapping ortho{10, 20, 2 * 10 * 1.000015259254738, false};
  // Depths outside 10 to 20 are clamped to the codes of the two ends.
  EXPECT_EQ(ortho.Code(5), kDepthCodeNear);
  EXPECT_EQ(ortho.Code(25), kDepthCodeFar);
  // The scale is about twice the depth range, so 65535 steps over it put the far depth about 32767
  // codes above the near one.
  EXPECT_EQ(ortho.Code(20), kDepthCodeNear + static_cast<int>(10 / ortho.depthScale * 65535));
  // Perspective depths are -1/z: a point farther away has a larger -1/z and a larger code.
  const DepthMapping persp{-1.0, -0.01, 2 * 0.99 * 1.000015259254738, true};
  EXPECT_LT(persp.Code(2), persp.Code(50));
  EXPECT_EQ(persp.Code(std::numeric_limits<double>::quiet_NaN()), kDepthCodeNear + 0);
  EXPECT_EQ(DepthCodeToFixed(0xBFFF), 0xBFFF0000u);
  EXPECT_EQ(ToFixed16(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ToFixed16(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(IntToFixed16(-1), static_cast<int32_t>(0xFFFF0000u));
  // The value is just above -3. Cutting towards zero would give -2.
  EXPECT_EQ(FixedFloor(IntToFixed16(-3) + 1), -3);
}

}  // namespace
}  // namespace loomcast
