/*
 * Shows a filter run in a status dialog and turns the filter's reports into progress, messages and
 * an answer, 1 meaning stop. Reports enter through `Callback`, whose handle is the window's
 * address, and `Report` sorts them by type. Some progress codes only store ranges, from which
 * later ones get their percentage. `abort_` links the types: an error or a declined question
 * raises it, and further warnings, questions and errors then show nothing and answer 1, until a
 * progress report passes the 1 on and clears it. The window must stay at its address during the
 * run, as filter and dialog both hold pointers into it.
 */
#include "filters/status/filter_status.h"

#include <cstring>
#include <vector>

#include "engine/core/numeric.h"
#include "filters/status/status_text.h"

namespace loomcast {
namespace {

/// Codes of a progress report.
enum class ProgressCode : int32_t {
  Report = 0,
  FirstRange = -1,
  SecondRange = -2,
  ModeOne = -3,
  ModeZero = -4,
  Suspend = -7,
  Resume = -8,
};

constexpr size_t kMessageWords = 10;
constexpr int kMinimumStep = 2;
/// The longest text of the filter's that a message shows; a longer one is cut there.
constexpr size_t kLongestArgumentText = 1024;

/// The message's ten words as its conversions take them: a word that a %s takes is the address of
/// a text in the filter's memory (none for a zero word), every other word a number.
std::vector<TextArgument> MessageArguments(std::string_view format, const FilterWord* words) {
  std::vector<TextArgument> arguments;
  // Otherwise `words` must point to `kMessageWords` readable words, however few the format uses.
  if (!words) return arguments;
  const std::string conversions = ModuleTextConversions(format);
  for (size_t i = 0; i < kMessageWords; ++i) {
    // With the conversions `sd`, word 0 is read as an address and word 1 as a number. Words beyond
    // the conversions are passed as plain numbers and never followed as addresses.
    const bool isText = i < conversions.size() && conversions[i] == 's';
    if (!isText) {
      arguments.emplace_back(int64_t{words[i]});
    } else if (const auto* text = reinterpret_cast<const char*>(words[i])) {
      arguments.emplace_back(std::string_view(text, strnlen(text, kLongestArgumentText)));
    } else {
      arguments.emplace_back(std::string_view());
    }
  }
  return arguments;
}

}  // namespace

// A positive `a` takes precedence over `b`. In mode 1 the result is `r` percent of `p` percent of
// `a`: 50, 50 and 50 give 12.5, so 12. Otherwise `a` runs from `p` over a span of `q`, all scaled
// by `r` percent: with `p` 20 and the rest 50, 12.5 + 10 gives 22. `b` starts at `r` and spans
// `s`: `r` 40, `s` 50 and `b` 25 give 52.
int FilterProgressPercent(int mode, int32_t b, int32_t a, int32_t r, int32_t p, int32_t q,
                          int32_t s) {
  if (a > 0) {
    if (mode == 1) return Truncate(p * 0.01 * r * 0.01 * a);
    return Truncate(q * 0.01 * r * 0.01 * a + p * r * 0.01);
  }
  if (b > 0) return Truncate(s * 0.01 * b + r);
  return 0;
}

FilterStatusWindow::FilterStatusWindow(const FilterParameterBlock& block,
                                       const FilterRunNames& names, uint32_t version)
    : ui_(FilterUi()), owner_(block.ownerWindow), instance_(block.instanceB) {
  // A block smaller than the full size may end before `showStatus`, so its size is tested first
  // and the dialog is shown without reading that field.
  const bool show = block.size < FilterParameterBlock::kSize || block.showStatus != 0;
  if (!show) return;
  dialog_ = ui_.OpenStatusDialog(owner_, instance_, &cancelled_);
  if (dialog_ == 0) return;
  ui_.EnableWindow(owner_, false);
  FillTexts(names, version);
}

FilterStatusWindow::~FilterStatusWindow() {
  if (dialog_ == 0) return;
  // The owner is enabled before the dialog closes, so that it can take the activation back.
  ui_.EnableWindow(owner_, true);
  ui_.CloseStatusDialog(dialog_);
}

std::optional<std::string> FilterStatusWindow::LoadText(int id) const {
  return ui_.LoadText(instance_, id);
}

void FilterStatusWindow::SetItem(StatusItem item, Text prefix, std::string_view name, Text suffix) {
  const int width = ui_.ItemWidth(dialog_, item);
  const std::string text =
      ComposeItemText(LoadText(static_cast<int>(prefix)).value_or(""), name,
                      LoadText(static_cast<int>(suffix)).value_or(""),
                      [&](std::string_view t) { return ui_.TextWidth(dialog_, item, t) <= width; });
  ui_.SetItemText(dialog_, item, text);
}

void FilterStatusWindow::FillTexts(const FilterRunNames& names, uint32_t version) {
  const bool reads = !names.inputName.empty();
  const bool writes = !names.outputName.empty();
  Text action = Text::ImportAction;
  if (reads && writes) {
    SetItem(StatusItem::InputText, Text::ConvertInputPrefix, names.inputName,
            Text::ConvertInputSuffix);
    SetItem(StatusItem::OutputText, Text::ConvertOutputPrefix, names.outputName,
            Text::ConvertOutputSuffix);
    action = Text::ConvertAction;
  } else if (reads) {
    SetItem(StatusItem::InputText, Text::ImportPrefix, names.inputName, Text::ImportSuffix);
  } else {
    // Also reached when neither name is given. A single name goes into the input item whether it
    // is read or written.
    SetItem(StatusItem::InputText, Text::ExportPrefix, names.outputName, Text::ExportSuffix);
    action = Text::ExportAction;
  }

  const std::string inputCode = FilterFormatCode(names.inputFilter);
  const std::string outputCode = FilterFormatCode(names.outputFilter);
  const std::vector<TextArgument> codes = reads && writes
                                              ? std::vector<TextArgument>{inputCode, outputCode}
                                          : reads ? std::vector<TextArgument>{inputCode}
                                                  : std::vector<TextArgument>{outputCode};
  const std::string line = FormatModuleText(LoadText(static_cast<int>(action)).value_or(""), codes);
  // The version packs two bytes and a 16-bit word: 0x01020003 is passed on as 1, 2 and 3.
  const TextArgument versionLine[] = {line, int64_t{version >> 24}, int64_t{(version >> 16) & 0xFF},
                                      int64_t{version & 0xFFFF}};
  ui_.SetItemText(
      dialog_, StatusItem::ActionText,
      FormatModuleText(LoadText(static_cast<int>(Text::VersionLine)).value_or(""), versionLine));
}

bool FilterStatusWindow::ShowProgress(int percent) {
  // After 10 is drawn, 11 and anything lower are skipped and 12 is drawn. A skipped step pumps no
  // messages and returns false.
  if (percent < lastPercent_ + kMinimumStep) return false;
  lastPercent_ = percent;
  ui_.DrawProgress(dialog_, percent);
  ui_.PumpMessages(dialog_, cancelled_);
  return cancelled_;
}

int32_t FilterStatusWindow::Callback(FilterWord handle, int32_t type, int32_t code, int32_t a,
                                     int32_t b, int32_t length, const FilterWord* arguments) {
  if (handle == 0) return 0;
  return reinterpret_cast<FilterStatusWindow*>(handle)->Report(static_cast<FilterReport>(type),
                                                               code, a, b, length, arguments);
}

int32_t FilterStatusWindow::ReportProgress(int32_t code, int32_t a, int32_t b) {
  // The filter may send any number here; a code without a case changes nothing and answers 0.
  switch (static_cast<ProgressCode>(code)) {
    case ProgressCode::Report:
      // Tested before `abort_`, so a pending abort is not used up while suspended but waits for
      // the first report after `Resume`.
      if (suspended_) return 0;
      if (abort_) {
        abort_ = false;
        return 1;
      }
      return IsShown() && ShowProgress(FilterProgressPercent(mode_, b, a, r_, p_, q_, s_)) ? 1 : 0;
    case ProgressCode::FirstRange:
      // Setting the first range also returns to mode 0, so `ModeOne` has to come after it to take
      // effect.
      if (!suspended_) p_ = a, q_ = b, mode_ = 0;
      return 0;
    case ProgressCode::SecondRange:
      if (!suspended_) r_ = a, s_ = b;
      return 0;
    case ProgressCode::ModeOne:
      if (!suspended_) mode_ = 1;
      return 0;
    case ProgressCode::ModeZero:
      if (!suspended_) mode_ = 0;
      return 0;
    case ProgressCode::Suspend:
      suspended_ = true;
      return 0;
    case ProgressCode::Resume:
      suspended_ = false;
      return 0;
  }
  return 0;
}

int32_t FilterStatusWindow::Report(FilterReport type, int32_t code, int32_t a, int32_t b, int32_t,
                                   const FilterWord* arguments) {
  switch (type) {
    case FilterReport::Progress:
      return ReportProgress(code, a, b);
    case FilterReport::Warning:
      if (!abort_) ShowMessage(type, code, Text::DefaultWarning, arguments);
      return abort_;
    case FilterReport::Question:
      if (abort_) return 1;
      // A message that cannot be shown, for want of a dialog or with an id of 0, counts as
      // declined and aborts too.
      if (!ShowMessage(type, code, Text::DefaultQuestion, arguments)) {
        abort_ = true;
        return 1;
      }
      return 0;
    case FilterReport::Error:
      if (abort_) return 1;
      // Raised before the message opens, so that a warning, question or error arriving while it is
      // up does not open a second one.
      abort_ = true;
      ShowMessage(type, code, Text::DefaultError, arguments);
      return 1;
  }
  return abort_;
}

bool FilterStatusWindow::ShowMessage(FilterReport type, int32_t id, Text defaultId,
                                     const FilterWord* arguments) {
  if (!IsShown() || id == 0) return false;
  std::string text;
  if (const auto message = LoadText(id)) {
    text = FormatModuleText(*message, MessageArguments(*message, arguments));
  } else if (const auto fallback = LoadText(static_cast<int>(defaultId))) {
    // The fallback text gets the unknown id as its one argument, not the filter's words, which
    // were meant for another format.
    const TextArgument idArgument[] = {int64_t{id}};
    text = FormatModuleText(*fallback, idArgument);
  } else {
    text = std::to_string(id);
  }

  Text caption = Text::OtherCaption;
  MessageIcon icon = MessageIcon::Warning;
  if (type == FilterReport::Warning)
    caption = Text::WarningCaption, icon = MessageIcon::Information;
  if (type == FilterReport::Question) caption = Text::QuestionCaption, icon = MessageIcon::Question;
  // The icon stays the warning one set above.
  if (type == FilterReport::Error) caption = Text::ErrorCaption;
  // Only a question asks for a choice, and only its caller uses the result.
  return ui_.ShowMessage(dialog_, text, LoadText(static_cast<int>(caption)).value_or("!"), icon,
                         type == FilterReport::Question);
}

}  // namespace loomcast
