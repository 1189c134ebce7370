#include "engine/shading/frame_arena.h"

#include <algorithm>

#include "engine/core/memory_block.h"

namespace loomcast {

void FrameArena::Release() {
  blocks_.clear();
  bytesHeld_ = 0;
  for (FreeList& list : lists_) list.head = nullptr;
  outOfMemory_ = false;
}

std::byte* FrameArena::AllocateBlock(size_t bytes, size_t alignment) {
  // new[] aligns to the largest fundamental alignment, which every record here needs at most.
  if (alignment > alignof(std::max_align_t) || ScopedAllocationFailure::FailsNow()) {
    outOfMemory_ = true;
    return nullptr;
  }
  std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[bytes]);
  if (!block) {
    outOfMemory_ = true;
    return nullptr;
  }
  std::byte* data = block.get();
  try {
    blocks_.push_back({std::move(block)});
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return nullptr;
  }
  bytesHeld_ += bytes;
  return data;
}

bool FrameArena::Refill(FreeList& list, size_t recordSize, size_t alignment) {
  const size_t stride = (recordSize + alignment - 1) / alignment * alignment;
  const size_t count = std::max<size_t>(1, kRecordBlockBytes / stride);
  std::byte* bytes = AllocateBlock(count * stride, alignment);
  if (!bytes) return false;
  // Thread the block's records onto the list so that the first record is taken first.
  for (size_t i = count; i-- > 0;) {
    auto* node = new (bytes + i * stride) FreeNode{list.head};
    list.head = node;
  }
  return true;
}

}  // namespace loomcast
