/*
 * Exercises the core containers and the raw memory fills on small inputs whose results can be
 * worked out by hand. The container tests run an object through a sequence of calls, so a check
 * depends on the calls above it. The fill tests write into zeroed buffers and also compare the
 * bytes around the written range.
 */
#include "engine/core/containers.h"

#include <gmock/gmock.h>

#include "engine/core/fill.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::Pointee;

TEST(Containers, BitSetHoldsWholeBytes) {
  // Nine bits round up to two bytes, so bit 15 can be set, while setting bit 16 does nothing and
  // testing it gives false.
  BitSet set(9);
  set.Set(15);
  set.Set(16);
  EXPECT_TRUE(set.Test(15));
  EXPECT_FALSE(set.Test(14) || set.Test(16));
  EXPECT_EQ(BitSet(0).Size(), 256u);
}

TEST(Containers, OwningListKeepsOrder) {
  OwningList<int> list;
  const int* two = list.Append(std::make_unique<int>(2));
  list.Append(std::make_unique<int>(4));
  list.InsertAfter(two, std::make_unique<int>(3));
  // A null position means the front, which makes the list 1, 2, 3, 4.
  list.InsertAfter(nullptr, std::make_unique<int>(1));
  EXPECT_EQ(list.Remove(two).get(), two);
  EXPECT_THAT(list.PopFront(), Pointee(1));
  EXPECT_THAT(list.NodeAt(0), Pointee(3));
  EXPECT_THAT(list.NodeAt(1), Pointee(4));
  EXPECT_EQ(list.NodeAt(2), nullptr);
  list.DeleteAll();
  EXPECT_EQ(list.PopFront(), nullptr);
}

TEST(Containers, RegistryNodesOutliveTheirItems) {
  int items[] = {1, 2, 3};
  RegistryList<int> list;
  const RegistryNode<int>* first = list.Add(&items[0]);
  list.Add(&items[1])->Invalidate();
  list.Add(&items[2]);
  EXPECT_EQ(list.TakeFirst(), &items[0]);
  EXPECT_EQ(first->GetItem(), nullptr);
  // Item 1 is taken and item 2 invalidated, so only the node of item 3 still counts.
  EXPECT_EQ(std::ranges::distance(list.ValidNodes()), 1);
  EXPECT_EQ(list.TakeFirst(), &items[2]);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(Containers, PtrArrayGrowsInSteps) {
  PtrArray<int> array;
  array.SetAt(10, std::make_unique<int>(7));
  EXPECT_EQ(array.SlotCount(), 20u);
  EXPECT_THAT(array.At(10), Pointee(7));
  EXPECT_FALSE(array.DeleteAt(9) || array.DeleteAt(20));
  EXPECT_TRUE(array.DeleteAt(10));
  EXPECT_EQ(array.At(10), nullptr);
}

TEST(Fill, WritesLowBytesFirstAndCopiesSourceToDestination) {
  uint8_t bytes[9] = {};
  FillRgbTriples(bytes + 1, 2, 0xFF030201);
  // Two words are four bytes: 1, 2, 3, 1 go from offset 1 to offset 4, which changes only offset
  // 7.
  CopyWords16(bytes + 1, bytes + 4, 2);
  EXPECT_THAT(bytes, ElementsAre(0, 1, 2, 3, 1, 2, 3, 1, 0));
}

TEST(Fill, WideFillsStopAtTheirCountFromAnyOffset) {
  // Counts around the fills' blocks of stores, at an odd address.
  for (const size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 33u}) {
    // The longest fill ends at 1 + 4 * 33 = 133, so zeros remain behind it to show an overrun.
    std::array<uint8_t, 160> ints{}, words{};
    FillInts(ints.data() + 1, count, 0x04030201);
    FillWords16(words.data() + 1, count, 0x0201);
    for (size_t i = 0; i < ints.size(); ++i) {
      const bool inInts = i >= 1 && i < 1 + 4 * count;
      const bool inWords = i >= 1 && i < 1 + 2 * count;
      EXPECT_EQ(ints[i], inInts ? (i - 1) % 4 + 1 : 0) << count << " ints at " << i;
      EXPECT_EQ(words[i], inWords ? (i - 1) % 2 + 1 : 0) << count << " words at " << i;
    }
  }
}

}  // namespace
}  // namespace loomcast
