// The commands that PowerPoint calls. Each returns 1 when it ran and 0 when it stopped early.
#include <cstdint>

#include "addin/engine_lifetime.h"
#include "addin/win32/player.h"
#include "addin/win32/tag_command.h"

#define LOOMCAST_COMMAND extern "C" __declspec(dllexport) int32_t __stdcall

namespace loomcast {
namespace {

/// An exception that reached PowerPoint would end it, and the user's work with it.
int32_t RunCommand(bool (*command)()) noexcept {
  try {
    TellStartProblems();
    return command() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

/// Lets the user choose the 3D transition of the selected slides.
LOOMCAST_COMMAND OnTag() { return RunCommand(RunTagCommand); }

/// Runs the slide show with its 3D transitions.
LOOMCAST_COMMAND OnPlay() {
  return RunCommand([] {
    StartPlayer("/play");
    return true;
  });
}

/// Packs the presentation together with the player.
LOOMCAST_COMMAND OnPack() {
  return RunCommand([] {
    StartPlayer("/packngo");
    return true;
  });
}

/// Starts the capture program.
LOOMCAST_COMMAND OnCapture() {
  return RunCommand([] {
    StartCapture();
    return true;
  });
}

}  // namespace loomcast
