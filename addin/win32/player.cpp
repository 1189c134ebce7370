#include "addin/win32/player.h"

#include <windows.h>

#include "addin/win32/registry.h"

namespace loomcast {
namespace {

std::optional<std::string> InPlayerFolder(std::string_view name) {
  std::optional<std::string> path = GetAppFolder(kPlayerProgram);
  if (path) *path += name;
  return path;
}

/// Either argument may be null. Windows may write to the command line while it parses it.
void StartProcess(const char* program, char* commandLine) {
  STARTUPINFOA startup{.cb = sizeof startup};
  PROCESS_INFORMATION process{};
  if (CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

std::optional<std::string> GetTransitionsFolder() { return InPlayerFolder("Transitions\\"); }

std::optional<std::string> GetSoundsFolder() { return InPlayerFolder("Sounds\\"); }

void StartPlayer(std::string_view commandSwitch) {
  // Given the bare name, Windows looks along its search path.
  std::string commandLine = '"' + ReadAppPathValue(kPlayerProgram).value_or(kPlayerProgram) + "\" ";
  commandLine += commandSwitch;
  StartProcess(nullptr, commandLine.data());
}

void StartCapture() {
  constexpr char kCaptureProgram[] = "capture.exe";
  StartProcess(InPlayerFolder(kCaptureProgram).value_or(kCaptureProgram).c_str(), nullptr);
}

}  // namespace loomcast
