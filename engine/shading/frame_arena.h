// The memory of one software frame: every record that the frame makes and drops (edges, active
// edges, polygons, fragments, attribute records, list nodes, ray-tracer records) comes from here.
//
// Each record type has its own free list; a record given back is the next one taken of its type
// (last in, first out), and with none given back records come from the type's newest heap block of
// about 64 KB, in address order. Every record is handed out zeroed, or as its maker built it whole.
// Nothing is returned to the heap before `Release`, which gives up every block at once, so a frame
// needs no per-record bookkeeping to clean up after a failure.
//
// An arena made with a `FrameBlockCache` hands its blocks to the cache at `Release`, and takes
// blocks from it before asking the heap: the next frame then reuses memory that is already mapped
// instead of faulting in fresh pages. The cache keeps a bounded amount and frees it on `Clear`.
//
// A failed block allocation raises `OutOfMemory()`, which stays raised until `Release` or
// `ClearOutOfMemory`; the request answers null. The failure injection of the core
// (`ScopedAllocationFailure`) counts each block allocation, cached or not, so tests can fail the
// nth one.
//
// Addresses stay valid until `Release`. The arena lives on the heap, not in reserved address
// space: a frame must not take hundreds of megabytes of the host's address space.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/cache_line.h"

namespace loomcast {

/// One free list each. A record type names its kind as `static constexpr ArenaKind kArenaKind`.
enum class ArenaKind : uint8_t {
  ScanPolygon,
  ScanEdge,
  ActiveEdge,
  PlainActiveEdge,
  EdgeExtra,
  TextureStepBlock,
  SpanRecord,
  AttributeRecord,
  CoverageFragment,
  ListNode,
  ChainNode,
  TextureTransformRecord,
  ObjectLightRecord,
  PointLightDirection,
  RayScene,
  RaySurface,
  RayTriangle,
  GridCellNode,
  ShadowNode,
  Count,
};

/// Asks the cache for the line that holds `address`, which the caller will read soon. Written as
/// an instruction that the compiler must keep: it treats its own prefetch as free of effects and
/// drops it from any helper that it judges to do nothing else.
inline void PrefetchLine(const void* address) {
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

/// Asks the cache for every line of `record`. A frame's records are scattered over the arena's
/// blocks and are mostly cold when a line's walk reaches them; fetching them a record or two
/// ahead of their use hides much of that wait. Null is ignored.
template <typename T>
void PrefetchRecord(const T* record) {
  if (!record) return;
  const auto* bytes = reinterpret_cast<const char*>(record);
  for (size_t offset = 0; offset < sizeof(T); offset += kCacheLineSize)
    PrefetchLine(bytes + offset);
}

/// Heap blocks kept between frames for the next frame's arena. Single-threaded, like the frames.
class FrameBlockCache {
 public:
  /// Most bytes kept: enough for a large frame, little of a 32-bit host's address space.
  static constexpr size_t kMaxBytesKept = size_t{32} << 20;

  struct Block {
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
  };

  FrameBlockCache() = default;
  FrameBlockCache(const FrameBlockCache&) = delete;
  FrameBlockCache& operator=(const FrameBlockCache&) = delete;

  /// A kept block of exactly `size` bytes, or an empty one. Its contents are whatever they were.
  [[nodiscard]] Block Take(size_t size);
  /// Keeps `block` for later, or frees it when the cache is full.
  void Keep(Block block);
  /// Frees every kept block.
  void Clear();

  [[nodiscard]] size_t BytesKept() const { return bytesKept_; }

 private:
  std::vector<Block> blocks_;
  size_t bytesKept_ = 0;
};

class FrameArena {
 public:
  FrameArena() = default;
  /// An arena whose blocks come from and go back to `cache`, which must outlive it.
  explicit FrameArena(FrameBlockCache* cache) : cache_(cache) {}
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;
  ~FrameArena() { Release(); }

  /// A zeroed record, or null with `OutOfMemory()` raised. The next record of the kind is fetched
  /// into the cache meanwhile: a record given back is seldom still there, and its link must be read
  /// before the record after it can be handed out.
  template <typename T>
  [[nodiscard]] T* Take() {
    void* place = TakePlace<T>();
    if (!place) return nullptr;
    PrefetchRecord(static_cast<const T*>(NextPlace<T>()));
    return new (place) T{};
  }

  /// A record that `make` returns whole, built straight in its place: for records whose fields are
  /// all worked out at once, where clearing the record first would be wasted. Null, with
  /// `OutOfMemory()` raised and `make` not called, when no record can be had. Made for records
  /// taken many at a time: the next record of the kind is fetched into the cache while this one is
  /// made.
  template <typename T, std::invocable Make>
  [[nodiscard]] T* TakeMade(Make&& make) {
    static_assert(std::is_same_v<std::invoke_result_t<Make>, T>);
    void* place = TakePlace<T>();
    if (!place) return nullptr;
    PrefetchRecord(static_cast<const T*>(static_cast<const void*>(NextPlace<T>())));
    return new (place) T(std::forward<Make>(make)());
  }

  /// Gives a record back to its free list. Null is ignored.
  template <typename T>
  void Give(T* record) {
    if (!record) return;
    FreeList& list = lists_[static_cast<size_t>(T::kArenaKind)];
    auto* node = new (static_cast<void*>(record)) FreeNode{list.head};
    list.head = node;
  }

  /// `count` zeroed values that live until `Release`; empty with `OutOfMemory()` raised when the
  /// memory cannot be had. A count of 0 gives an empty span and raises nothing.
  template <typename T>
  [[nodiscard]] std::span<T> TakeArray(size_t count) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (count == 0) return {};
    if (count > kMaxArrayBytes / sizeof(T)) {
      outOfMemory_ = true;
      return {};
    }
    std::byte* bytes = AllocateBlock(count * sizeof(T), alignof(T));
    if (!bytes) return {};
    T* first = new (bytes) T[count]{};
    return {first, count};
  }

  /// Gives up every block (to the cache, if any, or else to the heap) and empties every free
  /// list. The out-of-memory flag is cleared.
  void Release();

  [[nodiscard]] bool OutOfMemory() const { return outOfMemory_; }
  /// The frame's common failure signal: any pool of the frame may raise it.
  void RaiseOutOfMemory() { outOfMemory_ = true; }
  void ClearOutOfMemory() { outOfMemory_ = false; }

  /// How much the arena holds now, for leak checks and the benchmarks.
  [[nodiscard]] size_t BlockCount() const { return blocks_.size(); }
  [[nodiscard]] size_t BytesHeld() const { return bytesHeld_; }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  /// The records given back, and the part of the kind's newest block that no record has been
  /// taken from yet.
  struct FreeList {
    FreeNode* head = nullptr;
    std::byte* fresh = nullptr;
    std::byte* freshEnd = nullptr;
  };
  using Block = FrameBlockCache::Block;

  static constexpr size_t kRecordBlockBytes = 64 * 1024;
  /// Larger requests fail rather than ask the heap for most of a 32-bit address space.
  static constexpr size_t kMaxArrayBytes = size_t{256} << 20;

  /// The memory of the next record of `T`'s kind, or null with `OutOfMemory()` raised.
  template <typename T>
  void* TakePlace() {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) >= sizeof(FreeNode));
    FreeList& list = lists_[static_cast<size_t>(T::kArenaKind)];
    if (FreeNode* node = list.head) {
      list.head = node->next;
      return node;
    }
    if (list.fresh == list.freshEnd && !Refill(list, sizeof(T), alignof(T))) return nullptr;
    void* place = list.fresh;
    list.fresh += Stride(sizeof(T), alignof(T));
    return place;
  }

  /// The memory that the next `TakePlace<T>` hands out, or null when that needs a new block.
  template <typename T>
  const void* NextPlace() const {
    const FreeList& list = lists_[static_cast<size_t>(T::kArenaKind)];
    if (list.head) return list.head;
    return list.fresh != list.freshEnd ? list.fresh : nullptr;
  }

  /// Records lie this many bytes apart in their blocks.
  static constexpr size_t Stride(size_t recordSize, size_t alignment) {
    return (recordSize + alignment - 1) / alignment * alignment;
  }

  /// A new block for the list's fresh records, which are taken in address order; the block is
  /// not touched until they are.
  bool Refill(FreeList& list, size_t recordSize, size_t alignment);
  std::byte* AllocateBlock(size_t bytes, size_t alignment);

  FreeList lists_[static_cast<size_t>(ArenaKind::Count)];
  FrameBlockCache* cache_ = nullptr;
  std::vector<Block> blocks_;
  size_t bytesHeld_ = 0;
  bool outOfMemory_ = false;
};

/// A pooled node of the per-line buckets and other short lists: {next, value}.
struct ListNode {
  static constexpr ArenaKind kArenaKind = ArenaKind::ListNode;
  ListNode* next = nullptr;
  uint32_t value = 0;
};

/// The head of a list of `ListNode`s; last pushed, first popped.
struct ValueList {
  ListNode* head = nullptr;

  [[nodiscard]] bool IsEmpty() const { return head == nullptr; }

  /// False, with the arena's out-of-memory flag raised, when no node can be had.
  [[nodiscard]] bool Push(FrameArena& arena, uint32_t value) {
    ListNode* node = arena.Take<ListNode>();
    if (!node) return false;
    node->value = value;
    node->next = head;
    head = node;
    return true;
  }
  /// The first value, or 0 for an empty list; the node goes back to the arena.
  uint32_t Pop(FrameArena& arena) {
    ListNode* node = head;
    if (!node) return 0;
    head = node->next;
    const uint32_t value = node->value;
    arena.Give(node);
    return value;
  }
};

}  // namespace loomcast
