// A new scene with the script watching it, and short ways to write, read and play scripts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/scope_guard.h"
#include "engine/script/edit/script_observer.h"
#include "engine/script/motion/motion_command.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {

/// Empties everything and leaves one camera, named "Camera".
void StartScriptedScene();

/// Installs the script as the scene's observer while it lives.
class InstalledScriptObserver {
 public:
  ~InstalledScriptObserver();

 private:
  ScriptObserver observer_;
  ScopedValue<SceneObserver*> installed_{InstalledHooks().observer, &observer_};
};

class ScriptTest : public SceneTest {
 protected:
  ScriptTest() { StartScriptedScene(); }

 private:
  InstalledScriptObserver observer_;
};

/// Names an object and returns it.
ObjectId Named(std::string_view name, ObjectId object);

/// A light with this cone, in radians.
ObjectId AddSpotlight(float coneAngle);

/// An OBJECT block with one interval for each body. `|` in a body stands for a line break.
std::string ObjectBlock(std::string_view name, const std::vector<std::string>& intervals);

[[nodiscard]] bool ReadScriptText(std::string_view text);

/// Reads an `ObjectBlock` as a script of the newest version.
[[nodiscard]] bool Animate(std::string_view name, const std::vector<std::string>& intervals);

/// Poses the scene at a frame of the script as it is timed: 30 frames to an ordinary interval.
void PoseAt(int frame);

/// The commands of the object's interval number `index`, counted from 0.
MotionCommands CommandsAt(ObjectId object, int index);

void PrintTo(const MotionCommand& command, std::ostream* out);

}  // namespace loomcast
