// Stands in for a program that the add-in starts: leaves its command line in "<own path>.launch".
#include <windows.h>

#include <fstream>
#include <string>

int main() {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);

  // The record gets its name only once it is whole.
  const std::string record = std::string(program) + ".launch";
  const std::string draft = record + "-draft";
  std::ofstream(draft, std::ios::binary) << GetCommandLineA();
  return MoveFileExA(draft.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
