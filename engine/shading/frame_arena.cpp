#include "engine/shading/frame_arena.h"

#include <algorithm>

#include "engine/core/memory_block.h"

namespace loomcast {

FrameBlockCache::Block FrameBlockCache::Take(size_t size) {
  // The newest block of the size: record blocks all share one size, so this is nearly always the
  // last one.
  for (size_t i = blocks_.size(); i-- > 0;) {
    if (blocks_[i].size != size) continue;
    Block block = std::move(blocks_[i]);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
    bytesKept_ -= size;
    return block;
  }
  return {};
}

void FrameBlockCache::Keep(Block block) {
  if (!block.bytes || bytesKept_ + block.size > kMaxBytesKept) return;
  try {
    blocks_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return;  // The block is freed instead.
  }
  bytesKept_ += blocks_.back().size;
}

void FrameBlockCache::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  bytesKept_ = 0;
}

void FrameArena::Release() {
  if (cache_) {
    for (Block& block : blocks_) cache_->Keep(std::move(block));
  }
  blocks_.clear();
  bytesHeld_ = 0;
  for (FreeList& list : lists_) list = {};
  outOfMemory_ = false;
}

std::byte* FrameArena::AllocateBlock(size_t bytes, size_t alignment) {
  // new[] aligns to the largest fundamental alignment, which every record here needs at most.
  if (alignment > alignof(std::max_align_t) || ScopedAllocationFailure::FailsNow()) {
    outOfMemory_ = true;
    return nullptr;
  }
  Block block = cache_ ? cache_->Take(bytes) : Block{};
  if (!block.bytes)
    block = {std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[bytes]), bytes};
  if (!block.bytes) {
    outOfMemory_ = true;
    return nullptr;
  }
  std::byte* data = block.bytes.get();
  try {
    blocks_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return nullptr;
  }
  bytesHeld_ += bytes;
  return data;
}

bool FrameArena::Refill(FreeList& list, size_t recordSize, size_t alignment) {
  const size_t stride = Stride(recordSize, alignment);
  const size_t count = std::max<size_t>(1, kRecordBlockBytes / stride);
  // Every record block has one size, whatever its records, so that a kept block fits any kind.
  std::byte* bytes = AllocateBlock(std::max(kRecordBlockBytes, stride), alignment);
  if (!bytes) return false;
  list.fresh = bytes;
  list.freshEnd = bytes + count * stride;
  return true;
}

}  // namespace loomcast
