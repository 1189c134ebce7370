// A stand-in for PowerPoint: a few slides behind the part of its object model that the add-in uses.
//
// It shares no code with the add-in, and refuses a call of the wrong kind or with wrong arguments.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace loomcast::host {

inline constexpr int32_t kTrue = -1;
/// What a range answers when its slides differ.
inline constexpr int32_t kMixed = -2;

struct Slide {
  std::map<std::string, std::string> tags;
  int32_t advanceOnClick = kTrue;
  int32_t advanceOnTime = 0;
  float advanceTime = 0;
  int32_t entryEffect = 0;
  int32_t soundType = 0;
  std::string soundName;

  bool operator==(const Slide&) const = default;
};

struct Presentation {
  std::vector<Slide> slides;
  /// Indices into `slides`, from 0. With none, asking for the selected slides fails.
  std::vector<size_t> selection;

  /// Every automation call so far, such as "Tags.Item(Name)" or "SoundEffect.Type = 0".
  std::vector<std::string> calls;
  /// The index in `calls` of one that is to fail.
  std::optional<size_t> failingCall;
  /// The references to automation objects that are held, by anyone.
  int references = 0;
};

/// While this exists, "PowerPoint.Application" is running and shows `presentation`.
class RunningApplication {
 public:
  explicit RunningApplication(Presentation& presentation);
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;
  ~RunningApplication();

 private:
  DWORD registration_ = 0;
};

}  // namespace loomcast::host
