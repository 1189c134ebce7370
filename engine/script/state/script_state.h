// The state of the one script that animates the scene.
#pragma once

#include <string>

#include "engine/script/motion/easing_record.h"

namespace loomcast {

struct ScriptState {
  /// Edits are recorded and frames can be evaluated only while this is set.
  bool active = false;
  /// No script has changed since all were last normalised.
  bool normalised = true;

  double timeScale = 1;  ///< The seconds that an interval duration of 100 stands for.
  double headerTime = -1;
  double trailerTime = -1;
  float defaultDuration = 100;
  std::string sceneName = "UNTITLED";

  /// The easing of the next command that is recorded, and of that one only.
  EasingRecord currentEasing;
  /// The frame being edited, plus 1. With 0, commands go into each object's current interval.
  int editFrame = 0;
};

ScriptState& Script();

/// Starts an empty script from the scene as it stands. False when memory is short.
[[nodiscard]] bool BeginScript();

/// Drops the script with its snapshots, journal, morph records and motion paths. The objects stay
/// as they are posed.
void ResetScript();

}  // namespace loomcast
