/*
 * Builds the scene that script tests start from, turns short interval bodies into script text, and
 * lets a test read, play and inspect it. `Animate` joins the steps: `ObjectBlock` writes the text
 * and `ReadScriptText` parses it. The block refers to its object by name alone. `PoseAt` and
 * `CommandsAt` then work on the scene and script that were read.
 */
#include "tests/support/script/script_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/memory_stream.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/light/light.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/new_scene.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/reader/script_reader.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"
#include "engine/script/text/file_reference.h"

namespace loomcast {

void StartScriptedScene() {
  ResetWholeScene();
  ScriptFolders() = {};
  MediaSources().DeleteAll();
  Snapshots() = {};
  if (!NewScene()) std::abort();
  SetObjectName(CurrentCameraObject(), "Camera");
}

// The body runs before the members are destroyed, so the observer is still installed and alive
// while the script is reset.
InstalledScriptObserver::~InstalledScriptObserver() { ResetScript(); }

ObjectId Named(std::string_view name, ObjectId object) {
  SetObjectName(object, name);
  return object;
}

ObjectId AddSpotlight(float coneAngle) {
  LightRecord light;
  light.kind = LightKind::Spot;
  light.localTarget = {0, 0, -10};
  light.coneAngle = coneAngle;
  return CreateLight(light);
}

std::string ObjectBlock(std::string_view name, const std::vector<std::string>& intervals) {
  std::string text = "OBJECT \"" + std::string(name) + "\"|";
  // Each interval follows a KEYFRAME and a last one ends the block, so two bodies give three
  // KEYFRAME lines.
  for (const std::string& body : intervals) text += "KEYFRAME|INTERVAL|" + body + "|ENDINTERVAL|";
  text += "KEYFRAME|ENDOBJECT|";
  // This covers the whole text, so a `|` in the name becomes a line break too.
  std::ranges::replace(text, '|', '\n');
  return text;
}

bool ReadScriptText(std::string_view text) {
  MemoryStream stream({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return ReadScript(stream);
}

bool Animate(std::string_view name, const std::vector<std::string>& intervals) {
  return ReadScriptText("ScriptVersion 7\n" + ObjectBlock(name, intervals));
}

void PoseAt(int frame) {
  // When the script gives no length, the scene's own length sets the range.
  EvaluateAllObjects(frame, SceneLengthInFrames().value_or(SceneLength()).Range());
}

MotionCommands CommandsAt(ObjectId object, int index) {
  const MotionWalk intervals = IntervalsOf(object);
  return ReadCommands(*std::ranges::next(intervals.begin(), index, intervals.end()));
}

void PrintTo(const MotionCommand& command, std::ostream* out) {
  *out << "command " << static_cast<int>(command.code) << " of " << command.value;
  if (command.Traits().payload != PayloadKind::AxisValue) return;
  for (const Vec3 point : {command.axis.from, command.axis.to}) {
    *out << " (" << point.x << ", " << point.y << ", " << point.z << ')';
  }
}

}  // namespace loomcast
