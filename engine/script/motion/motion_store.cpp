/*
 * Keeps the motion records of all scripts in one growing pool and hands them out by index. Freed
 * records stay in the pool, marked and chained through `next`, and the last one freed is reused
 * first. Lookups treat a marked record as absent, which gives the other functions one test for bad
 * handles.
 */
#include "engine/script/motion/motion_store.h"

#include "engine/core/blank_record.h"
#include "engine/core/record_pool.h"

namespace loomcast {
namespace {

/// Ordinary scripts need no more.
constexpr size_t kFirstCapacity = 2048;

/// Stands in `previous` of a free record, whose `next` chains the free list. No table reaches it.
constexpr MotionHandle kFreeMark{MotionHandle::kNoneIndex - 1};

struct MotionStore {
  RecordPool<MotionRecord> records;
  MotionHandle firstFree = kNoMotionRecord;
  int inUse = 0;
  BlankRecord<MotionRecord> blank;
  uint32_t version = 0;  ///< Wraps around.
};

MotionStore& Store() {
  static MotionStore store;
  return store;
}

}  // namespace

MotionRecord* MotionRecordPtr(MotionHandle handle) {
  MotionRecord* record = Store().records.Find(size_t{handle.Index()});
  return record && record->previous != kFreeMark ? record : nullptr;
}

MotionRecord& GetMotionRecord(MotionHandle handle) {
  if (MotionRecord* record = MotionRecordPtr(handle)) return *record;
  return Store().blank.Get(handle == kNoMotionRecord);
}

MotionHandle AllocMotionRecord() {
  MotionStore& store = Store();
  RecordPool<MotionRecord>& records = store.records;
  MotionHandle handle = store.firstFree;
  if (handle != kNoMotionRecord) {
    // Resetting the record also clears its free mark, without which lookups would go on refusing
    // it.
    store.firstFree = std::exchange(records[handle.Index()], {}).next;
  } else {
    const bool isFull = records.size() == records.Capacity();
    // Asks for twice the size when full. The maximum covers the empty pool, where doubling 0 would
    // gain nothing.
    if (isFull && !records.Reserve(std::max(kFirstCapacity, 2 * records.size()))) {
      return kNoMotionRecord;
    }
    if (!records.Append(MotionRecord())) return kNoMotionRecord;
    handle = MotionHandle(records.size() - 1);
  }
  ++store.inUse;
  ++store.version;
  return handle;
}

void FreeMotionRecord(MotionHandle handle) {
  MotionRecord* record = MotionRecordPtr(handle);
  // A second free of the same handle ends here, so the free list cannot loop back on itself.
  if (!record) return;
  record->previous = kFreeMark;
  record->next = std::exchange(Store().firstFree, handle);
  --Store().inUse;
  ++Store().version;
}

void FreeMotionRecords() {
  // Carried across the reset, as a count that began again at 0 could match one that a caller had
  // kept.
  const uint32_t version = Store().version;
  Store() = {};
  Store().version = version + 1;
}

int MotionRecordsInUse() { return Store().inUse; }

uint32_t MotionStoreVersion() { return Store().version; }

}  // namespace loomcast
