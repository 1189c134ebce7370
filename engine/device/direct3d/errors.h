// What went wrong in DirectDraw or Direct3D, in words.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/host.h"

namespace loomcast {

/// An `HRESULT`.
using DirectXResult = int32_t;

std::string_view D3DErrorText(DirectXResult result);

/// `message` as a line of at most 255 bytes, with the text of `result` in place of its "%s".
std::string FormatD3DError(std::string_view message, DirectXResult result);

/// Keeps the latest failure of a device. None of it is shown to the user.
class D3DErrorLog {
 public:
  /// Whether the call succeeded. If not, it keeps the code, and reports `message` if there is one.
  bool Check(DirectXResult result, std::string_view message = {});

  /// A "%s" stands for the text of the last code.
  void ReportD3DError(std::string_view message) { text_ = FormatD3DError(message, code_); }
  /// Also lets the host know.
  void ReportAndAsk(std::string_view message, HostQuestionCode question);
  /// For what may fail in every frame: it is reported once until `RearmReports`.
  void ReportOnce(std::string_view message, HostQuestionCode question);
  void RearmReports() { reported_.clear(); }

  DirectXResult LastCode() const { return code_; }
  const std::string& LastText() const { return text_; }

 private:
  DirectXResult code_ = 0;
  std::string text_;
  std::set<HostQuestionCode> reported_;
};

}  // namespace loomcast
