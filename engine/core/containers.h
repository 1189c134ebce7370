// The engine's small containers. None of them ever moves an item, so pointers to items stay valid
// until the item is removed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <ranges>
#include <vector>

#include "engine/core/numeric.h"

namespace loomcast {

/// Marks on small numbers. It holds whole bytes, and 32 of them when asked for none.
class BitSet {
 public:
  explicit BitSet(size_t bitCount) : bits_(bitCount > 0 ? RoundUp(bitCount, 8) : 256) {}

  size_t Size() const { return bits_.size(); }
  /// A number outside the set is never marked.
  bool Test(size_t number) const { return number < bits_.size() && bits_[number]; }
  void Set(size_t number, bool marked = true) {
    if (number < bits_.size()) bits_[number] = marked;
  }

 private:
  std::vector<bool> bits_;
};

/// An ordered list that owns its nodes. Iterating gives their `unique_ptr`s.
template <typename Node>
class OwningList {
 public:
  size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

  /// Null past the end.
  Node* NodeAt(size_t index) const { return index < size() ? nodes_[index].get() : nullptr; }

  Node* Append(std::unique_ptr<Node> node) {
    return InsertAfter(NodeAt(size() - 1), std::move(node));
  }

  /// At the head when `previous` is null. A null node is not inserted.
  Node* InsertAfter(const Node* previous, std::unique_ptr<Node> node) {
    if (!node) return nullptr;
    const auto place = Find(previous);
    return nodes_.insert(place == end() ? begin() : place + 1, std::move(node))->get();
  }

  /// Hands the node back; null when it is not in the list.
  std::unique_ptr<Node> Remove(const Node* node) {
    const auto place = Find(node);
    if (place == end()) return nullptr;
    std::unique_ptr<Node> removed = std::move(*place);
    nodes_.erase(place);
    return removed;
  }

  std::unique_ptr<Node> PopFront() { return Remove(NodeAt(0)); }
  void DeleteAll() { nodes_.clear(); }

 private:
  auto Find(const Node* node) {
    return std::ranges::find(nodes_, node,
                             [](const auto& owner) -> const Node* { return owner.get(); });
  }

  std::vector<std::unique_ptr<Node>> nodes_;
};

/// An entry of a `RegistryList`. It outlives its item, so whoever still points at it finds null.
template <typename Item>
class RegistryNode {
 public:
  Item* GetItem() const { return item_; }
  bool IsValid() const { return item_ != nullptr; }
  void SetItem(Item* item) { item_ = item; }
  void Invalidate() { item_ = nullptr; }

 private:
  Item* item_ = nullptr;
};

/// A list of items that it does not own, whose entries are invalidated rather than removed.
template <typename Item>
class RegistryList {
 public:
  using Node = RegistryNode<Item>;

  Node* Add(Item* item) {
    nodes_.emplace_back().SetItem(item);
    return &nodes_.back();
  }

  /// In the order they were added. The node being visited may be invalidated.
  auto ValidNodes() { return nodes_ | std::views::filter(&Node::IsValid); }
  bool IsEmpty() const { return std::ranges::none_of(nodes_, &Node::IsValid); }

  Node* FirstValidNode() {
    const auto node = std::ranges::find_if(nodes_, &Node::IsValid);
    return node != nodes_.end() ? &*node : nullptr;
  }

  /// Invalidates the first valid entry and gives its item; null when there is none.
  Item* TakeFirst() {
    Node* node = FirstValidNode();
    return node ? std::exchange(*node, Node()).GetItem() : nullptr;
  }

 private:
  std::list<Node> nodes_;
};

/// Owned items by index, with gaps.
template <typename Item>
class PtrArray {
 public:
  /// One more than the highest index that has a slot.
  size_t SlotCount() const { return slots_.size(); }
  /// Null for a gap and past the end.
  Item* At(size_t index) const { return index < slots_.size() ? slots_[index].get() : nullptr; }

  /// Deletes the item that was there.
  Item* SetAt(size_t index, std::unique_ptr<Item> item) {
    if (index >= slots_.size()) slots_.resize(index + kGrowStep);
    slots_[index] = std::move(item);
    return At(index);
  }

  /// Whether there was an item.
  bool DeleteAt(size_t index) { return At(index) && !SetAt(index, nullptr); }
  void DeleteAll() { slots_ = decltype(slots_)(); }

 private:
  static constexpr size_t kGrowStep = 10;
  std::vector<std::unique_ptr<Item>> slots_;
};

}  // namespace loomcast
