// The built DLL inside the stand-in PowerPoint, with the samples installed and a user at the ready.
#pragma once

#include <gmock/gmock.h>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "addin/resources/resource_ids.h"
#include "tests/addin/win32/installation.h"
#include "tests/support/platform/temp_folder.h"
#include "tools/host/win32/addin_library.h"
#include "tools/host/win32/presentation.h"
#include "tools/host/win32/preview_lifter.h"
#include "tools/host/win32/scripted_user.h"
#include "tools/host/win32/stepping_clock.h"

namespace loomcast {

using host::OpenDialog;
using host::Press;
using Script = host::ScriptedUser::Script;

/// The seven tags of a slide, in UTF-8.
struct SlideTags {
  std::string transition, options, background, image0, image1, image2, sound;

  std::map<std::string, std::string> ByName() const;
};

/// The parameter is the "Renderer" setting. Of five slides without tags, the second and the fourth
/// are selected, and the first-use hint has been seen.
class OnTagTest : public InstallationTest, public testing::WithParamInterface<std::string> {
 protected:
  /// Previews paint 2, 4 and 6 frames, from fast to slow.
  static constexpr std::chrono::milliseconds kFrameStep{500};

  OnTagTest();
  ~OnTagTest() override;

  void LoadAddin();
  void UnloadAddin();

  /// Calls the export, with a script for each dialog that it opens directly.
  int OnTag(std::deque<Script> scripts);
  /// Expects the command to run, and confirms its dialog after `script`.
  void Apply(const Script& script, int button = IDOK);

  /// The number of frames that the preview paints because of `action`.
  int CountFrames(const std::function<void()>& action);
  void TagSelection(const SlideTags& tags);
  const std::string& TagOf(size_t slide, const std::string& name) const;

  TempFolder player;
  host::Presentation presentation;
  std::optional<host::RunningApplication> application;
  host::PreviewLifter lifter;
  host::ScriptedUser user;
  std::optional<host::AddinLibrary> addin;
  std::optional<host::SteppingClock> clock;
};

}  // namespace loomcast
