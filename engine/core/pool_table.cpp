/*
 * Hands out numbered slots of one shared table, each with its own block of memory. Each access by
 * handle first finds the slot and then checks the byte range against the block's present size;
 * record operations turn their indexes into bytes before that. Whether a slot is taken is read
 * from its block's address, and the count of pools in use must change together with it.
 */
#include "engine/core/pool_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/memory_block.h"

namespace loomcast {
namespace {

/// One slot. It is in use while its block holds a reservation.
struct PoolBlock {
  // A reserved block has an address even at size 0, so a pool of no records still holds its slot.
  ReservedBlock block{kPoolReserveStep};
  uint16_t recordSize = 1;

  /// Too many records give a size that no block can have, rather than one that wrapped around.
  uint64_t BytesOf(size_t records) const {
    // With 2-byte records, a count of 2^63 would wrap to 0 bytes; capped, it gives 0xFFFE0002,
    // which is above the block limit.
    return std::min<uint64_t>(records, kMaxBlockSize + 1) * recordSize;
  }
};

struct RecordPoolTable {
  std::array<PoolBlock, kPoolSlotCount> slots;
  size_t cursor = 0;  ///< The search goes round, so a stale handle rarely meets a new pool.
  size_t inUse = 0;
};

RecordPoolTable& Table() {
  static RecordPoolTable table;
  return table;
}

PoolBlock* Find(PoolHandle pool) {
  if (pool.Index() >= kPoolSlotCount) return nullptr;
  PoolBlock& slot = Table().slots[pool.Index()];
  return slot.block.Data() ? &slot : nullptr;
}

uint8_t* RangeAt(PoolHandle pool, uint64_t offset, uint64_t count) {
  PoolBlock* slot = Find(pool);
  // A count of 0 accepts the very end: in a pool of 80 bytes, offset 80 gives an address and 81
  // gives null. An address from PoolDataAt or PoolRecordAt therefore does not promise that a byte
  // follows.
  return slot && slot->block.Contains(offset, count) ? slot->block.Data() + offset : nullptr;
}

uint8_t* RecordsAt(PoolHandle pool, size_t index, size_t count) {
  const PoolBlock* slot = Find(pool);
  return slot ? RangeAt(pool, slot->BytesOf(index), slot->BytesOf(count)) : nullptr;
}

}  // namespace

std::optional<PoolHandle> PoolAllocate(size_t count, uint16_t recordSize) {
  RecordPoolTable& table = Table();
  if (table.inUse == kPoolSlotCount) return std::nullopt;
  // The count says that a slot is free; the search still looks at each slot once at most.
  for (size_t looked = 1; table.slots[table.cursor].block.Data(); ++looked) {
    if (looked == kPoolSlotCount) return std::nullopt;
    table.cursor = (table.cursor + 1) % kPoolSlotCount;
  }

  PoolBlock& slot = table.slots[table.cursor];
  slot.recordSize = recordSize;
  // A failed allocation leaves the block without an address, so the slot is still free, and
  // neither the cursor nor the count has moved.
  if (!slot.block.Allocate(slot.BytesOf(count))) return std::nullopt;

  const PoolHandle pool(table.cursor);
  table.cursor = (table.cursor + 1) % kPoolSlotCount;
  ++table.inUse;
  return pool;
}

void PoolFree(PoolHandle& pool) {
  if (PoolBlock* slot = Find(pool)) {
    // Free drops the reservation as well, which is what empties the slot; resizing to 0 would not.
    slot->block.Free();
    --Table().inUse;
  }
  pool = {};
}

bool PoolResize(PoolHandle pool, uint64_t bytes) {
  PoolBlock* slot = Find(pool);
  return slot && slot->block.Resize(bytes);
}

std::span<uint8_t> PoolBytes(PoolHandle pool) {
  PoolBlock* slot = Find(pool);
  return slot ? slot->block.Bytes() : std::span<uint8_t>();
}

uint8_t* PoolDataAt(PoolHandle pool, size_t offset) { return RangeAt(pool, offset, 0); }

uint8_t* PoolRecordAt(PoolHandle pool, size_t index) { return RecordsAt(pool, index, 0); }

bool PoolRead(PoolHandle pool, std::span<uint8_t> destination, size_t offset) {
  const uint8_t* source = RangeAt(pool, offset, destination.size());
  if (source) std::copy_n(source, destination.size(), destination.data());
  return source != nullptr;
}

bool PoolWrite(PoolHandle pool, std::span<const uint8_t> source, size_t offset) {
  uint8_t* destination = RangeAt(pool, offset, source.size());
  if (destination) std::ranges::copy(source, destination);
  return destination != nullptr;
}

bool PoolMove(PoolHandle pool, size_t from, size_t to, size_t count) {
  const uint8_t* source = RecordsAt(pool, from, count);
  uint8_t* destination = RecordsAt(pool, to, count);
  if (!source || !destination) return false;
  // Both ranges have passed their checks, so the product cannot overflow. With ten 8-byte records,
  // moving eight from 0 to 2 copies 64 bytes, while moving them to 3 has already failed.
  std::memmove(destination, source, count * Find(pool)->recordSize);
  return true;
}

bool PoolErase(PoolHandle pool, size_t index, size_t count) {
  PoolBlock* slot = Find(pool);
  return slot && slot->block.EraseRange(slot->BytesOf(index), slot->BytesOf(count));
}

bool PoolInsert(PoolHandle pool, size_t index, size_t count) {
  PoolBlock* slot = Find(pool);
  // An index equal to the number of records appends; a larger one fails.
  return slot && slot->block.InsertRange(slot->BytesOf(index), slot->BytesOf(count));
}

size_t PoolsInUse() { return Table().inUse; }

}  // namespace loomcast
