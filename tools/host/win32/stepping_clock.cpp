/*
 * Redirects the add-in's performance counter to Read, which returns the number of readings so far
 * times a fixed step; the destructor points it back at the system's.
 */
#include "tools/host/win32/stepping_clock.h"

#include <utility>

#include "engine/core/scope_guard.h"

namespace loomcast::host {
namespace {

SteppingClock* activeClock = nullptr;

}  // namespace

SteppingClock::SteppingClock(const AddinLibrary& addin, std::chrono::microseconds step)
    : addin_(addin) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // Multiplied before dividing to keep precision: 10,000,000 counts a second and 40,000
  // microseconds give 400,000.
  countsPerStep_ = frequency.QuadPart * step.count() / 1'000'000;
  activeClock = this;
  addin_.Redirect("QueryPerformanceCounter", Read);
}

SteppingClock::~SteppingClock() {
  addin_.Redirect("QueryPerformanceCounter", QueryPerformanceCounter);
}

int SteppingClock::Watch(const std::function<void()>& action, std::function<void()> onStep) {
  const ScopedValue watcher(onStep_, std::move(onStep));
  const int before = steps_;
  action();
  return steps_ - before;
}

BOOL SteppingClock::Read(LARGE_INTEGER* count) {
  // The first reading is one step, not zero.
  count->QuadPart = ++activeClock->steps_ * activeClock->countsPerStep_;
  if (activeClock->onStep_) activeClock->onStep_();
  return TRUE;
}

}  // namespace loomcast::host
