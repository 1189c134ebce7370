// make_samples FOLDER: puts the sample transitions, pictures and sounds into a player's folder, and
// makes the folder if it is missing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/path.h"
#include "tools/samples/samples.h"

int main(int argc, char** argv) {
  using namespace loomcast;
  using namespace loomcast::samples;
  if (argc != 2) {
    std::fputs("usage: make_samples FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = EnginePath(argv[1]);
  const auto native = [](std::string path) {
    std::ranges::replace(path, '\\', static_cast<char>(std::filesystem::path::preferred_separator));
    return path;
  };

  const WrittenSamples written = WriteSamples(folder);
  for (const std::string& file : written.files) {
    std::printf("wrote %s\n", native(WithTrailingBackslash(folder) + file).c_str());
  }
  if (written) return 0;
  std::fprintf(stderr, "make_samples: cannot %s %s: %s\n",
               written.failedOnFolder ? "make the folder" : "write",
               native(*written.failure).c_str(), written.reason.c_str());
  return 1;
}
