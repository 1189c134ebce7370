#include "engine/script/reader/object_block.h"

#include "engine/scene/object/object_table.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

/// Closes the script so far, and makes a new interval of one time scale the current one.
bool OpenNextInterval(ObjectId object) {
  // Whatever lies before the current interval was closed when that was opened.
  MotionHandle& current = GetSceneObject(object).currentInterval;
  const MotionHandle from = current ? current : FirstInterval(object);
  for (const MotionHandle interval : IntervalsFrom(from)) {
    GetMotionRecord(interval).code = MotionCommandCode::ClosedInterval;
  }
  current = InsertInterval(object, LastEntry(from), 100);
  return current != kNoMotionRecord;
}

void MarkMotionPath(ObjectId object) {
  GetSceneObject(object).flags.Set(ObjectFlag::HasMotionPath);
  SetObjectAttributeInSnapshots(object, ObjectAttribute::HasMotionPath, 1);
  if (ObjectRecord* saved = Snapshots().saved.Object(object)) {
    saved->flags.Set(ObjectFlag::HasMotionPath);
  }
}

}  // namespace

bool ReadObjectBlock(ScriptLines& lines, ObjectId object, const ScriptDialect& dialect) {
  bool afterKeyframe = false;
  while (const auto line =
             lines.Next(afterKeyframe ? ScriptLines::kShortLine : ScriptLines::kLongLine)) {
    if (line->Is("ENDOBJECT")) {
      if (afterKeyframe) MarkMotionPath(object);
      return true;
    }
    if (!line->Is(afterKeyframe ? "INTERVAL" : "KEYFRAME")) continue;
    if (!(afterKeyframe ? ReadInterval(lines, object, dialect) : OpenNextInterval(object))) {
      return false;
    }
    afterKeyframe = !afterKeyframe;
  }
  return !lines.WasAborted();
}

}  // namespace loomcast
