#include "addin/win32/tag_command.h"

#include <ctime>
#include <tuple>

#include "addin/resources/resource_ids.h"
#include "addin/win32/dialog/transition_dialog.h"
#include "addin/win32/module.h"
#include "addin/win32/player.h"
#include "addin/win32/registry.h"
#include "addin/win32/slide_tags.h"
#include "addin/win32/thread_environment.h"
#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

struct Confirmation {
  bool allSlides;
  bool random;
};

std::optional<Confirmation> AskUser() {
  // PowerPoint gets its settings back before we next call into it.
  const ScopedEnvironment environment;
  TransitionDialog dialog;
  if (!dialog.RunModal()) return std::nullopt;
  return Confirmation{.allSlides = dialog.AppliesToAll(), .random = dialog.IsRandom()};
}

void ShowHintOnFirstUse() {
  constexpr char kHintShown[] = "FirstTimeApply";
  if (ReadProductNumber(kHintShown).value_or(0) != 0) return;
  // A plain box: the hint is advice, not a warning.
  ShowMessage(nullptr, IDS_FIRST_USE_HINT, MB_OK);
  std::ignore = WriteProductNumber(kHintShown, 1);
}

void WriteTags(const AutomationObject& application, TagState& tags, Confirmation confirmation) {
  std::optional<RandomList> random;
  if (confirmation.random) {
    random =
        RandomList::BuildRandomList(TransitionFolder(GetTransitionsFolder()), tags.selectedVolume,
                                    static_cast<uint32_t>(std::time(nullptr)));
    if (!random) return;
  }
  const auto write = confirmation.allSlides ? WriteTagsToAllSlides : WriteTagsToSelection;
  write(application, tags, random ? &*random : nullptr);
}

}  // namespace

bool RunTagCommand() {
  // The dialog pumps PowerPoint's messages, so a macro can call again. There is one tag state, and
  // one render device.
  static bool running = false;
  if (running) return false;
  const ScopedValue exclusive(running, true);

  TagState& tags = GetTagState();
  tags.ClearTransition();
  const std::optional<AutomationObject> application =
      AutomationObject::AttachTo(L"PowerPoint.Application");
  if (!application) return false;
  ReadSlideTags(*application, tags);

  if (const std::optional<Confirmation> confirmation = AskUser()) {
    ShowHintOnFirstUse();
    WriteTags(*application, tags, *confirmation);
  }
  return true;
}

}  // namespace loomcast
