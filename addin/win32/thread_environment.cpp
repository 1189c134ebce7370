#include "addin/win32/thread_environment.h"

#include <xmmintrin.h>

#include <clocale>

namespace loomcast {
namespace {

/// In UTF-16, because the host's folder need not have a name in our code page.
std::wstring CurrentFolder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

}  // namespace

FloatingPointMode FloatingPointMode::Current() {
  FloatingPointMode mode{.sse = _mm_getcsr()};
  asm volatile("fnstcw %0" : "=m"(mode.x87));
  return mode;
}

void FloatingPointMode::Apply() const {
  // An exception flag left standing would trap as soon as the new mode unmasks it.
  asm volatile("fnclex; fldcw %0" : : "m"(x87));
  _mm_setcsr(sse);
}

ScopedEnvironment::ScopedEnvironment()
    : folder_(CurrentFolder()),
      runtimeLocale_(std::setlocale(LC_ALL, nullptr)),
      threadLocale_(GetThreadLocale()),
      floatingPointMode_(FloatingPointMode::Current()) {
  FloatingPointMode().Apply();
}

ScopedEnvironment::~ScopedEnvironment() {
  SetCurrentDirectoryW(folder_.c_str());
  // Setting the locale is not safe beside the host's other threads, so only when it must be.
  if (runtimeLocale_ != std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, runtimeLocale_.c_str());
  }
  SetThreadLocale(threadLocale_);
  floatingPointMode_.Apply();
}

}  // namespace loomcast
