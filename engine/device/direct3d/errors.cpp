/*
 * Turns failed DirectX calls into a kept code and a line of text, and passes some on to the host
 * as questions.
 */
#include "engine/device/direct3d/errors.h"

#include "platform/code_page.h"

namespace loomcast {

std::string FormatD3DError(std::string_view message, DirectXResult result) {
  constexpr size_t kLongestText = 255;
  std::string text(message);
  if (const size_t place = text.find("%s"); place != std::string::npos) {
    text.replace(place, 2, D3DErrorText(result));
  }
  text += "\r\n";
  return std::string(CutToBytes(text, kLongestText));
}

bool D3DErrorLog::Check(DirectXResult result, std::string_view message) {
  if (result >= 0) return true;
  // The code must be stored before the report, which puts the text of `code_` into the message.
  code_ = result;
  if (!message.empty()) ReportD3DError(message);
  return false;
}

void D3DErrorLog::ReportAndAsk(std::string_view message, HostQuestionCode question) {
  ReportD3DError(message);
  AskHost(question);
}

void D3DErrorLog::ReportOnce(std::string_view message, HostQuestionCode question) {
  // `insert` yields true only for a question not yet in the set, so repeats are dropped.
  if (reported_.insert(question).second) ReportAndAsk(message, question);
}

}  // namespace loomcast
