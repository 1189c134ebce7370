// The rasteriser must scale: four times the triangles, or four times the pixels, may take at most
// five times as long. Triangles of random corners and depths cover the frame about three times
// over, so that partly covered and hidden pixels are as common as in a scene.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "tests/support/raster/scan_fixture.h"

namespace loomcast::bench {
namespace {

using Triangles = std::vector<std::vector<test::Corner>>;

Triangles RandomTriangles(int width, int height, int count) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> x(0, width), y(0, height), depth(0.05, 0.95),
      offset(-1, 1);
  const double reach = std::sqrt(8.0 * width * height / count);
  Triangles triangles;
  for (int i = 0; i < count; ++i) {
    const double cx = x(random), cy = y(random), z = depth(random);
    const std::array<uint16_t, 4> colour{static_cast<uint16_t>(i % 256), 100, 200, 0};
    std::vector<test::Corner> corners;
    for (int k = 0; k < 3; ++k) {
      corners.push_back({.x = std::clamp(cx + reach * offset(random), 0.0, double(width)),
                         .y = std::clamp(cy + reach * offset(random), 0.0, double(height)),
                         .depth = z,
                         .colour = colour});
    }
    triangles.push_back(std::move(corners));
  }
  return triangles;
}

Work Rasterise(int width, int height, int count, bool aBuffer) {
  auto triangles = std::make_shared<Triangles>(RandomTriangles(width, height, count));
  return [=] {
    test::ScanFixture fixture(width, height, aBuffer);
    for (size_t i = 0; i < triangles->size(); ++i) {
      Require(fixture.AddPolygon((*triangles)[i], {.ownerId = static_cast<uint16_t>(i)}) != nullptr,
              "a triangle could not be made");
    }
    Require(fixture.Render() == RenderResult::Done, "the frame failed");
    KeepResult(fixture.Pixel(0, 0));
  };
}

}  // namespace

BENCH(Raster) {
  for (const bool aBuffer : {true, false}) {
    const char* path = aBuffer ? "A-buffer" : "plain";
    Compare(std::string(path) + ": 4000 triangles / 1000 at 640 x 480", 5,
            Rasterise(640, 480, 4000, aBuffer), Rasterise(640, 480, 1000, aBuffer));
    Compare(std::string(path) + ": 1280 x 960 / 640 x 480, 1000 triangles", 5,
            Rasterise(1280, 960, 1000, aBuffer), Rasterise(640, 480, 1000, aBuffer));
  }
}

}  // namespace loomcast::bench
