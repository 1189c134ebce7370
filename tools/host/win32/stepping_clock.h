// Takes real time out of the add-in's previews.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "tools/host/win32/addin_library.h"

namespace loomcast::host {

/// Stands in for the add-in's performance counter, and advances by one step each time it is read.
/// A preview reads it once for each picture that it paints, so on any machine it paints the same
/// ones. There is one clock at a time.
class SteppingClock {
 public:
  SteppingClock(const AddinLibrary& addin, std::chrono::microseconds step);
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;
  ~SteppingClock();

  /// Runs `action`, and `onStep` at each reading that it causes. Returns the number of those.
  int Watch(
      const std::function<void()>& action, std::function<void()> onStep = [] {});

 private:
  static BOOL WINAPI Read(LARGE_INTEGER* count);

  const AddinLibrary& addin_;
  int64_t countsPerStep_;
  int steps_ = 0;
  std::function<void()> onStep_;
};

}  // namespace loomcast::host
