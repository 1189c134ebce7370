// The status window of a filter run and the callback through which the filter reports progress,
// warnings, questions and errors.
//
// The window is shown only when the parameter block asks for it; without it, every question the
// filter asks stops the filter. Its owner window is disabled while it is open.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "filters/filter_abi.h"
#include "filters/filter_ui.h"

namespace loomcast {

/// Who reads and who writes in a run: an import reads the input, an export writes the output, a
/// conversion does both.
struct FilterRunNames {
  std::string_view inputName;
  std::string_view inputFilter;
  std::string_view outputName;
  std::string_view outputFilter;
};

/// The percentage of a progress report: a and b are the filter's latest report, P, Q, R and S
/// the ranges it announced.
int FilterProgressPercent(int mode, int32_t b, int32_t a, int32_t r, int32_t p, int32_t q,
                          int32_t s);

class FilterStatusWindow {
 public:
  /// Strings of the module that holds the dialog.
  enum class Text : int {
    DefaultWarning = 66,
    DefaultQuestion = 67,
    DefaultError = 68,
    ErrorCaption = 1207,
    WarningCaption = 1208,
    QuestionCaption = 1209,
    OtherCaption = 1210,
    ImportPrefix = 1406,
    ImportSuffix = 1407,
    ExportPrefix = 1408,
    ExportSuffix = 1409,
    ConvertInputPrefix = 1412,
    ConvertInputSuffix = 1413,
    ConvertOutputPrefix = 1414,
    ConvertOutputSuffix = 1415,
    ImportAction = 1416,
    ConvertAction = 1418,
    ExportAction = 1419,
    VersionLine = 1430,
  };

  FilterStatusWindow(const FilterParameterBlock& block, const FilterRunNames& names,
                     uint32_t version);
  FilterStatusWindow(const FilterStatusWindow&) = delete;
  FilterStatusWindow& operator=(const FilterStatusWindow&) = delete;
  ~FilterStatusWindow();

  /// What the filter is given to call back with.
  FilterWord Handle() { return reinterpret_cast<FilterWord>(this); }
  bool IsShown() const { return dialog_ != 0; }

  static int32_t LOOMCAST_FILTER_CALL Callback(FilterWord handle, int32_t type, int32_t code,
                                               int32_t a, int32_t b, int32_t length,
                                               const FilterWord* arguments);

  /// Draws the bar when `percent` is at least 2 above the last drawn; then whether the user
  /// cancelled.
  bool ShowProgress(int percent);

 private:
  int32_t Report(FilterReport type, int32_t code, int32_t a, int32_t b, int32_t length,
                 const FilterWord* arguments);
  int32_t ReportProgress(int32_t code, int32_t a, int32_t b);
  /// Shows message `id`, or its default; true when OK was chosen.
  bool ShowMessage(FilterReport type, int32_t id, Text defaultId, const FilterWord* arguments);
  std::optional<std::string> LoadText(int id) const;
  void FillTexts(const FilterRunNames& names, uint32_t version);
  void SetItem(StatusItem item, Text prefix, std::string_view name, Text suffix);

  FilterUserInterface& ui_;
  FilterWord owner_ = 0;
  FilterWord instance_ = 0;
  FilterWord dialog_ = 0;
  bool cancelled_ = false;
  int mode_ = 0;
  int lastPercent_ = 0;
  int32_t p_ = 0, q_ = 100, r_ = 100, s_ = 0;
  bool abort_ = false;
  bool suspended_ = false;
};

}  // namespace loomcast
