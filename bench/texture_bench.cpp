// Texture set-up: a mip pyramid's chain of half-size levels against ImageMagick's `-scale 50%`
// chain of the same picture.

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/image/bitmap.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast::bench {
namespace {

constexpr int kSide = 2048;
constexpr int kLevels = 11;  // 1024 .. 1

/// ImageMagick's best time for reading a raw picture and halving it `levels` times.
Seconds ScalingChainTime(const TempFolder& folder, int side, int levels) {
  std::string chain;
  for (int level = 1; level <= levels; ++level) chain += " -scale 50%";
  const std::string command = "cd '" + folder.NativePathOf("") + "' && convert -size " +
                              std::to_string(side) + "x" + std::to_string(side) +
                              " -depth 8 rgba:picture" + std::to_string(side) + ".raw" + chain +
                              " null: </dev/null";
  return BestTime([&] { Require(std::system(command.c_str()) == 0, "ImageMagick's chain"); });
}

BENCH(MipPyramid) {
  std::vector<uint8_t> picture(size_t{kSide} * kSide * 4);
  std::mt19937 random(5);
  for (uint8_t& byte : picture) byte = static_cast<uint8_t>(random());
  const TempFolder folder;
  folder.Write("picture2048.raw", picture);

  // Ours: the pyramid's reductions, each level from the one before it, into one block. A picture
  // of 2048 x 2048 is beyond what `BuildMipPyramid` accepts (0x100000 pixels), so the chain of
  // levels is timed as the pyramid builds it.
  std::vector<uint8_t> block(picture.size() / 3 + kMipHeaderBytes);
  const auto ours = [&] {
    MipLevel source{picture.data(), kSide, kSide, 4};
    size_t offset = kMipHeaderBytes;
    for (int level = 1; level <= kLevels; ++level) {
      const MipLevel out{block.data() + offset, source.width >> 1, source.height >> 1, 4};
      ReduceMipLevel(source, OddEdge::Fold, {block.data() + offset, block.size() - offset});
      offset += static_cast<size_t>(out.width) * out.height * 4;
      source = out;
    }
    KeepResult(block.data());
  };

  // ImageMagick: the same picture read raw and scaled by half eleven times, the result discarded.
  const Seconds reference = ScalingChainTime(folder, kSide, kLevels);
  Compare("mip pyramid 2048 x 2048 / convert -scale 50% chain", 2.0, ours, reference);

  // The whole build of the largest picture that a pyramid takes, 1024 x 1024, with ten levels.
  Bitmap square({1024, 1024}, PixelCode::Argb32);
  std::copy_n(picture.begin(), square.GetPixelBuffer().size(), square.GetPixelBuffer().begin());
  folder.Write("picture1024.raw", square.GetPixelBuffer());
  std::vector<uint8_t> squareBlock;
  Compare(
      "mip pyramid 1024 x 1024 / convert -scale 50% chain", 2.0,
      [&] { Require(BuildMipPyramid(square, squareBlock) == MipStatus::Built, "the pyramid"); },
      ScalingChainTime(folder, 1024, 10));
}

}  // namespace
}  // namespace loomcast::bench
