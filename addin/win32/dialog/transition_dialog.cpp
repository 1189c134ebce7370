/*
 * Shows the choices for a slide transition and plays a preview when they change. `OnCommand` sorts
 * the notices, `OnSelection` and `OnClick` pass them to `choices_`, and `ShowChoices` then fills
 * the controls from it, either directly or through `Play`. Timing goes another way: `shownTiming_`
 * holds what was first shown and which parts the user has touched, and `OnOK` reads only those
 * parts from the controls. The options dialog works on the shared tag state itself.
 */
#include "addin/win32/dialog/transition_dialog.h"

#include <tuple>
#include <utility>

#include "addin/resources/resource_ids.h"
#include "addin/win32/dialog/choosers.h"
#include "addin/win32/dialog/help_menu.h"
#include "addin/win32/dialog/options_dialog.h"
#include "addin/win32/module.h"
#include "addin/win32/player.h"
#include "addin/win32/registry.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

constexpr char kLastSpeed[] = "LastSpeed";
constexpr size_t kLastSpeedCapacity = 20;

constexpr std::pair<int, Speed> kSpeedButtons[] = {
    {IDC_SLOW, Speed::Slow}, {IDC_MEDIUM, Speed::Medium}, {IDC_FAST, Speed::Fast}};

std::vector<std::string> ListSoundFiles() {
  const std::optional<std::string> folder = GetSoundsFolder();
  return folder ? ListFiles(*folder) : std::vector<std::string>();
}

Speed ReadLastSpeed() {
  return ParseSpeed(ReadProductValue(kLastSpeed, kLastSpeedCapacity).value_or(""));
}

// `comesBefore` compares by the user's locale and ignores case, so "apple" comes before "Banana".
ListLanguage LoadListLanguage() {
  return {.noTransition = LoadText(IDS_NO_TRANSITION),
          .randomTransition = LoadText(IDS_RANDOM_TRANSITION),
          .noSound = LoadText(IDS_NO_SOUND),
          .otherSound = LoadText(IDS_OTHER_SOUND),
          .matchingSound = LoadText(IDS_MATCHING_SOUND),
          .comesBefore = [](const std::string& a, const std::string& b) {
            return lstrcmpiA(a.c_str(), b.c_str()) < 0;
          }};
}

/// A box that shows neither state takes its next click as a three-state box, which brings it to
/// unchecked; `SettleCheck` then makes it a plain one again.
void ShowCheck(const Control& box, CheckState state) {
  if (state == CheckState::Mixed) {
    box.Send(BM_SETSTYLE, BS_AUTO3STATE, TRUE);
    box.Send(BM_SETCHECK, BST_INDETERMINATE);
  } else {
    box.SetChecked(state == CheckState::Checked);
  }
}

void SettleCheck(const Control& box) {
  // The button type is a number in the low bits and not a set of flags, so it has to be masked and
  // compared as a whole.
  if ((GetWindowLongA(box.Window(), GWL_STYLE) & BS_TYPEMASK) == BS_AUTO3STATE) {
    box.Send(BM_SETSTYLE, BS_AUTOCHECKBOX, TRUE);
  }
}

// A box in the mixed state would count as unchecked, so a box must be settled before it is read
// here.
CheckState CheckOf(const Control& box) {
  return box.IsChecked() ? CheckState::Checked : CheckState::Unchecked;
}

}  // namespace

TransitionDialog::TransitionDialog()
    : Dialog(IDD_TRANSITION),
      choices_(GetTagState(), TransitionFolder(GetTransitionsFolder()), ListSoundFiles(),
               ReadLastSpeed(), LoadListLanguage()),
      preview_(ThisModule()) {}

void TransitionDialog::OnInitDialog() {
  directionButtons_.Create(Window());
  ShowChoices();
  ShowTiming(TimingFields::From(GetTagState().timing));
  CentreOnScreen();
  if (choices_.HasTransitions() && preview_.CreateOverPlaceholder(Window(), IDC_PREVIEW_PLACE)) {
    // Raises the preview above the dialog's controls and shows it, leaving its place and size
    // alone.
    SetWindowPos(preview_.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  }
}

void TransitionDialog::OnOK() {
  // Parts that the user did not touch keep the values they were shown with. A mixed box therefore
  // stays mixed, instead of being read as unchecked.
  TimingFields timing = shownTiming_;
  if (timing.changedOnClick) timing.onClick = CheckOf(Item(IDC_ON_CLICK));
  if (timing.changedOnTime) {
    timing.onTime = CheckOf(Item(IDC_ON_TIME));
    timing.seconds = Item(IDC_SECONDS).Text();
  }
  choices_.Confirm(timing, appliesToAll_ ? SlideScope::EverySlide : SlideScope::Selection);
  if (choices_.GetSelectedStyle()) {
    // Stored under the name that `ReadLastSpeed` reads, so that a later dialog can start from it.
    // A failed write is ignored, as the choices have been confirmed already.
    std::ignore = WriteProductString(kLastSpeed, std::string(GetTagState().options));
  }
}

void TransitionDialog::OnCommand(int id, int notice) {
  if (id == IDC_VOLUME || id == IDC_STYLE || id == IDC_SOUND) {
    if (notice == CBN_SELCHANGE) OnSelection(id);
  } else if (id == IDC_SECONDS) {
    if (notice != EN_CHANGE) return;
    shownTiming_.changedOnTime = true;
    SettleCheck(Item(IDC_ON_TIME));
    // Typing "5" checks the box and emptying the field unchecks it. The notice also comes when the
    // program sets the text, which is why `ShowTiming` clears the change flags at its end.
    Item(IDC_ON_TIME).SetChecked(!Item(IDC_SECONDS).Text().empty());
  } else if (notice == BN_CLICKED) {
    // Must come before `OnClick`, where `OnAdvanceOnTime` reads the new state of the box.
    if (id == IDC_ON_CLICK || id == IDC_ON_TIME) SettleCheck(Item(id));
    // `|=` keeps the mark of an earlier click when some other button is clicked later.
    shownTiming_.changedOnClick |= id == IDC_ON_CLICK;
    shownTiming_.changedOnTime |= id == IDC_ON_TIME;
    OnClick(id);
  }
}

void TransitionDialog::OnDrawItem(const DRAWITEMSTRUCT& item) {
  directionButtons_.DrawItem(item, choices_.Pad());
}

void TransitionDialog::OnClick(int id) {
  if (const std::optional<Direction> direction = DirectionOfControl(id))
    return OnDirection(*direction);
  for (const auto& [button, speed] : kSpeedButtons) {
    if (id != button) continue;
    choices_.ChooseSpeed(speed);
    return Play(PreviewChange::Speed);
  }
  switch (id) {
    case IDC_ON_TIME:
      return OnAdvanceOnTime();
    case IDC_OPTIONS:
      return OnOptions();
    case IDC_HELP_MENU:
      return ShowHelpMenu(Window(), Item(id).Window());
    case IDC_APPLY_TO_ALL:
      // Must be set before `Confirm`, which calls `OnOK`, where the flag decides the scope.
      appliesToAll_ = true;
      return Confirm();
    default:
      // Choices from the help menu arrive here too, since a menu command has the same notice, 0,
      // as a click. Ids that are not on the menu do nothing.
      return RunHelpCommand(Window(), id);
  }
}

void TransitionDialog::OnSelection(int list) {
  const LRESULT index = Item(list).Send(CB_GETCURSEL);
  if (index == CB_ERR) return;

  if (list == IDC_VOLUME) {
    choices_.ChooseVolume(index);
  } else if (list == IDC_STYLE) {
    choices_.ChooseStyle(index);
    if (const TransitionStyleInfo* style = choices_.GetSelectedStyle()) {
      // `Play` refreshes the controls itself; without a selected style the code goes on to
      // `ShowChoices` below.
      return Play(PreviewChange::Style, style->header.culling);
    }
  } else if (!choices_.Sounds().AsksForFile(index)) {
    // If the user cancels the file chooser, no sound is changed, and `ShowChoices` moves the list
    // back from the "other sound" entry to the one selected before.
    choices_.Sounds().Select(index);
  } else if (const std::optional<std::string> path = BrowseForFile(Window(), IDS_SOUND_FILTER)) {
    choices_.Sounds().AddUserSound(*path);
  }
  ShowChoices();
}

void TransitionDialog::OnDirection(Direction direction) {
  if (!choices_.ChooseDirection(direction)) return;
  if (const TransitionStyleInfo* style = choices_.GetSelectedStyle()) {
    Play(PreviewChange::Direction, style->header.culling);
  } else {
    ShowChoices();
  }
}

void TransitionDialog::OnAdvanceOnTime() {
  const Control seconds = Item(IDC_SECONDS);
  // Setting the text sends a change notice, and `OnCommand` then sets the box to match: unchecked
  // for "", checked for "0".
  if (!Item(IDC_ON_TIME).IsChecked()) return seconds.SetText("");
  seconds.SetText("0");
  SetFocus(seconds.Window());
  // Selects the whole text, so that the first digit typed replaces the "0".
  seconds.Send(EM_SETSEL, 0, -1);
  seconds.Send(EM_SCROLLCARET);
}

void TransitionDialog::OnOptions() {
  const TransitionStyleInfo* style = choices_.GetSelectedStyle();
  if (!style || !TransitionOptionsDialog(GetTagState(), *style).RunModal(Window())) return;
  Flags<PreviewChange> changes;
  // Only what the style offers is marked as changed: a style with images but no background sets
  // just `Images`.
  changes.Set(PreviewChange::Background, OffersBackground(*style));
  changes.Set(PreviewChange::Images, OffersImages(*style));
  Play(changes);
}

// Refreshes everything at once, because one choice can change what the other controls list or
// allow.
void TransitionDialog::ShowChoices() {
  ShowList(IDC_VOLUME, choices_.Volumes());
  ShowList(IDC_STYLE, choices_.Styles());
  ShowList(IDC_SOUND, choices_.Sounds().View());
  Item(IDC_SOUND).Enable(choices_.OffersSound());
  Item(IDC_OPTIONS).Enable(choices_.OffersOptions());
  for (const auto& [button, speed] : kSpeedButtons) {
    Item(button).SetChecked(speed == choices_.GetSpeed());
    Item(button).Enable(choices_.OffersSpeed());
  }
  directionButtons_.Invalidate();
}

void TransitionDialog::ShowList(int list, const ListView& view) {
  const Control control = Item(list);
  // Stores the new entries and compares the old ones with them in one step. An unchanged list is
  // not refilled; only its selection is set.
  if (std::exchange(shownEntries_[list], view.entries) != view.entries) {
    control.Send(CB_RESETCONTENT);
    for (const std::string& entry : view.entries) {
      // Index -1 appends, and unlike CB_ADDSTRING this message never sorts. The positions must
      // match those in `view`, because `OnSelection` passes the list's index straight to
      // `choices_`.
      control.Send(CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(entry.c_str()));
    }
  }
  // -1 clears the selection. Setting it from here sends no CBN_SELCHANGE, so `OnSelection` is not
  // entered again.
  control.Send(CB_SETCURSEL, view.selected.value_or(-1));
}

void TransitionDialog::ShowTiming(const TimingFields& timing) {
  // The text first, since its change notice sets the automatic-advance box.
  Item(IDC_SECONDS).SetText(timing.seconds);
  ShowCheck(Item(IDC_ON_CLICK), timing.onClick);
  ShowCheck(Item(IDC_ON_TIME), timing.onTime);
  // Showing is no change of the user's.
  shownTiming_ = timing;
  shownTiming_.changedOnClick = shownTiming_.changedOnTime = false;
}

void TransitionDialog::Play(Flags<PreviewChange> changes, CullingMode culling) {
  // Playback pumps no messages, so whatever is to be painted must be painted now.
  ShowChoices();
  // Without RDW_INVALIDATE this paints only what is already marked as outdated, such as the
  // direction buttons after `ShowChoices`.
  RedrawWindow(Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  preview_.UpdatePreview(changes, culling);
}

}  // namespace loomcast
