/*
 * Writes a frame as a binary PPM, a short text header and then three bytes per pixel from the top
 * row down.
 */
#include "tests/support/device/frame.h"

#include <cstdio>
#include <cstdlib>

namespace loomcast {

void KeepForInspection(const Frame& frame, const std::string& name) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/" + name + ".ppm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // Without a file the picture is just not kept, and the test goes on.
  if (!file) return;
  std::fprintf(file, "P6\n%d %d\n255\n", frame.size.width, frame.size.height);
  for (const Pixel& p : frame.pixels) {
    const unsigned char rgb[3] = {p.red, p.green, p.blue};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

}  // namespace loomcast
