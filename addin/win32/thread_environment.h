// The settings that we share with PowerPoint: floating-point mode, locale and current folder.
//
// Graphics drivers, and the shell extensions that a file chooser loads, are known to change them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace loomcast {

/// The control words of both floating-point units.
struct FloatingPointMode {
  uint16_t x87 = 0x037F;
  uint32_t sse = 0x1F80;

  static FloatingPointMode Current();
  void Apply() const;
};

/// Puts the settings back at the end of the scope. Until then arithmetic rounds to nearest, at full
/// precision and without traps, as the engine and the drivers expect whatever the host prefers.
class [[nodiscard]] ScopedEnvironment {
 public:
  ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::wstring folder_;
  std::string runtimeLocale_;
  LCID threadLocale_;
  FloatingPointMode floatingPointMode_;
};

}  // namespace loomcast
