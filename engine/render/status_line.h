// The renderer's status line: one short text that says what a long pass is doing. A pass shows its
// text for as long as it runs; the text that it replaced comes back when the pass ends, however
// it ends. A text shown over another gives back, when it goes, the text from before both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace loomcast {

class StatusLine {
 public:
  /// The longest text that the line holds; a longer one is cut there.
  static constexpr size_t kLength = 18;

  std::string_view Text() const { return text_; }
  /// Shows `text`, keeping what the line showed unless a text is already kept.
  void Push(std::string_view text);
  /// Shows the kept text again, if any.
  void Pop();

 private:
  std::string text_;
  std::optional<std::string> saved_;
};

StatusLine& GetStatusLine();

/// Shows a text on the status line for the length of a scope.
class ScopedStatusText {
 public:
  explicit ScopedStatusText(std::string_view text) { GetStatusLine().Push(text); }
  ScopedStatusText(const ScopedStatusText&) = delete;
  ScopedStatusText& operator=(const ScopedStatusText&) = delete;
  ~ScopedStatusText() { GetStatusLine().Pop(); }
};

}  // namespace loomcast
