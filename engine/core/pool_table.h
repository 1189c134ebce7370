// The table of record pools: numbered blocks of fixed-size records. It knows nothing of what the
// records mean. Owners of a table of one record type use `RecordPool` on top of it.
//
// An address in a pool is valid until the pool is resized or freed. Every operation checks its
// handle and its range, and changes nothing when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/handle.h"

namespace loomcast {

using PoolHandle = Handle<struct PoolTag>;

inline constexpr size_t kPoolSlotCount = 1024;
/// Small enough that a full table of small pools fits a 32-bit process beside its host.
inline constexpr size_t kPoolReserveStep = 256 * 1024;

/// A pool of `count` zeroed records; nothing when memory is short or every slot is taken.
[[nodiscard]] std::optional<PoolHandle> PoolAllocate(size_t count, uint16_t recordSize);
/// Frees the pool, if there is one, and makes the handle "none".
void PoolFree(PoolHandle& pool);
[[nodiscard]] bool PoolResize(PoolHandle pool, uint64_t bytes);

/// Everything the pool holds; empty, with a null address, when there is no such pool.
[[nodiscard]] std::span<uint8_t> PoolBytes(PoolHandle pool);
/// Null when there is no such pool or the place lies beyond its end.
[[nodiscard]] uint8_t* PoolDataAt(PoolHandle pool, size_t offset);
[[nodiscard]] uint8_t* PoolRecordAt(PoolHandle pool, size_t index);

/// These count in bytes.
[[nodiscard]] bool PoolRead(PoolHandle pool, std::span<uint8_t> destination, size_t offset);
[[nodiscard]] bool PoolWrite(PoolHandle pool, std::span<const uint8_t> source, size_t offset);

/// These count in records. The ranges of a move may overlap; an inserted gap holds stale bytes.
[[nodiscard]] bool PoolMove(PoolHandle pool, size_t from, size_t to, size_t count);
[[nodiscard]] bool PoolErase(PoolHandle pool, size_t index, size_t count);
[[nodiscard]] bool PoolInsert(PoolHandle pool, size_t index, size_t count);

/// How many pools exist.
[[nodiscard]] size_t PoolsInUse();

}  // namespace loomcast
