// The mip samplers: a bilinear sample of one pyramid level, or a blend of two.

#include <array>

#include "engine/raster/texture/texel_source.h"
#include "engine/raster/texture/texture_samplers.h"

namespace loomcast {
namespace {

/// One level's bilinear sample: colour and the two height gradients.
struct LevelSample {
  std::array<int32_t, 4> channels{};  ///< B, G, R, A.
  int32_t gradientU = 0;
  int32_t gradientV = 0;
};

struct MipReader {
  MipTexels texels;
  const PixelFormat& format;
  BumpKind bump;
  /// Level 0 of a converted picture is read through the palette; everything else as stored.
  bool convertsTexels;

  Pixel Colour(const uint8_t* texel) const {
    if (texels == MipTexels::Grey) return {texel[0], texel[0], texel[0], 0};
    if (convertsTexels) {
      Pixel colour;
      const PixelFormat rgb(PixelCode::Rgb32);
      if (!rgb.StoreRow(AsRowBuffer({&colour, 1}), {texel, 1}, format, 1, 0)) return {};
      return colour;
    }
    return {texel[0], texel[1], texel[2], texel[3]};
  }

  int32_t Height(Pixel c) const {
    if (texels == MipTexels::Grey) return c.blue << 8;
    return bump == BumpKind::Luminance ? 77 * c.red + 151 * c.green + 28 * c.blue : c.alpha << 8;
  }
};

/// The tile window scaled to a level, for the 4-byte sampler's neighbours.
struct LevelWindow {
  int32_t x0, y0, x1, y1;
};

LevelSample SampleLevel(const TexelSource& level, const MipReader& reader, const LevelWindow& tile,
                        int32_t u, int32_t v) {
  const int w = level.Width();
  const int h = level.Height();
  int64_t column = u >> 8;
  int64_t row = v >> 8;  // a texel row, counting upwards
  if (column < 0 || column >= w) column = w - 1;
  if (row < 0 || row >= h) row = 0;  // buffer row h - 1
  const double fu = (u & 255) / 256.0;
  const double fv = (v & 255) / 256.0;

  // The neighbours: the next column, and the buffer row below (the texel row below).
  int64_t nextColumn = column + 1 == w ? 0 : column + 1;
  int64_t k = h - 1 - row;
  int64_t nextK = k + 1 == h ? 0 : k + 1;
  if (reader.texels == MipTexels::FourBytes) {
    // 4-byte neighbours wrap inside the tile window, tiled or not.
    nextColumn = column == tile.x1 ? tile.x0 : column + 1;
    const int64_t texelRow = row < tile.y0 ? tile.y1 : row;
    k = h - 1 - texelRow;
    nextK = texelRow == tile.y0 ? h - 1 - tile.y1 : k + 1;
  }
  const Pixel p00 = reader.Colour(level.At(column, k));
  const Pixel p10 = reader.Colour(level.At(nextColumn, k));
  const Pixel p01 = reader.Colour(level.At(column, nextK));
  const Pixel p11 = reader.Colour(level.At(nextColumn, nextK));

  LevelSample s;
  const auto lerp = [](int32_t a, int32_t b, double f) {
    return a + Truncate<int32_t>((b - a) * f);
  };
  const std::array<std::array<uint8_t, 4>, 4> bytes{{
      {p00.blue, p00.green, p00.red, p00.alpha},
      {p10.blue, p10.green, p10.red, p10.alpha},
      {p01.blue, p01.green, p01.red, p01.alpha},
      {p11.blue, p11.green, p11.red, p11.alpha},
  }};
  for (int c = 0; c < 4; ++c) {
    const auto top = static_cast<uint8_t>(lerp(bytes[0][c], bytes[1][c], fu));
    const auto bottom = static_cast<uint8_t>(lerp(bytes[2][c], bytes[3][c], fu));
    s.channels[c] = lerp(bottom, top, fv);
  }
  const int32_t h00 = reader.Height(p00), h10 = reader.Height(p10);
  const int32_t h01 = reader.Height(p01), h11 = reader.Height(p11);
  const double twist = (h10 - h00) - (h11 - h01);
  s.gradientU = Truncate<int32_t>((h11 - h01) + twist * fv) >> 1;
  s.gradientV = Truncate<int32_t>((h00 - h01) + twist * fu) >> 1;
  return s;
}

/// `u` placed inside the tile window side from `first` to `last`, in 24.8 units. Negative
/// positions land 1/256 texel short, as stored textures expect.
int32_t PlaceInTile(int32_t u, int32_t first, int32_t last) {
  const int64_t texels = WindowPeriod(first, last);
  const int64_t rest = first % texels;
  const int64_t phase = rest == 0 ? 0 : texels - rest - 1;
  const int64_t placed = u + phase * 256;
  const int64_t period = texels * 256;
  return Saturate<int32_t>(int64_t{first} * 256 + placed % period + (placed < 0 ? period - 1 : 0));
}

/// A 24.8 position on the next level down: texel centres stay on texel centres.
int32_t HalveTexel(int32_t u) { return static_cast<int32_t>((int64_t{u} - 128) >> 1); }

}  // namespace

MipTexels MipTexelsOf(const PixelFormat& format) {
  if (format.Code() == PixelCode::Grey8) return MipTexels::Grey;
  return format.BytesPerPixel() == 4 ? MipTexels::FourBytes : MipTexels::Converted;
}

bool SampleTexelMip(ImageBase& picture, TextureSampleState& state, int32_t u, int32_t v,
                    int32_t size) {
  const TexelWindow& window = state.tileWindow;
  if (state.tiled) {
    u = PlaceInTile(u, window.x0, window.x1);
    v = PlaceInTile(v, window.y0, window.y1);
  }
  // The level whose texels are nearest the footprint in size, and how far towards the next one.
  int level = 0;
  bool blend = size >= 256;
  if (blend) {
    while (size >> 9 != 0) {
      size >>= 1;
      ++level;
      u = HalveTexel(u);
      v = HalveTexel(v);
    }
  }
  const double fraction = (size & 255) / 256.0;
  if (state.mipPyramid.empty()) return false;

  const PixelSize pictureSize = picture.GetSize();
  const PixelFormat format = picture.GetPixelFormat();
  const MipTexels texels = MipTexelsOf(format);
  const MipPyramidView pyramid(state.mipPyramid, pictureSize.width, pictureSize.height,
                               texels == MipTexels::Grey ? 1 : 4);
  const auto levelSource = [&](int l) {
    return l == 0 ? TexelSource::Of(picture) : TexelSource::Of(pyramid.Level(l));
  };
  if (level >= pyramid.LevelCount()) {
    level = pyramid.LevelCount();
    blend = false;
  }
  // The last level can hold no pixels: step back to the smallest one that has some.
  TexelSource source = levelSource(level);
  while (source.IsEmpty() && level > 0) {
    --level;
    blend = false;
    u = Saturate<int32_t>(int64_t{u} * 2 + 128);
    v = Saturate<int32_t>(int64_t{v} * 2 + 128);
    source = levelSource(level);
  }
  if (source.IsEmpty()) return false;

  const auto sampleAt = [&](const TexelSource& from, int l, int32_t lu, int32_t lv) {
    const MipReader reader{texels, format, state.bumpKind,
                           l == 0 && texels == MipTexels::Converted};
    const LevelWindow tile{window.x0 >> l, window.y0 >> l, window.x1 >> l, window.y1 >> l};
    return SampleLevel(from, reader, tile, lu, lv);
  };
  LevelSample sample = sampleAt(source, level, u, v);
  const TexelSource next = blend ? levelSource(level + 1) : TexelSource::Of(MipLevel{});
  if (blend && !next.IsEmpty()) {
    const LevelSample coarse = sampleAt(next, level + 1, HalveTexel(u), HalveTexel(v));
    const auto mix = [&](int32_t a, int32_t b) {
      return a + Truncate<int32_t>((b - a) * fraction);
    };
    for (int c = 0; c < 4; ++c) sample.channels[c] = mix(sample.channels[c], coarse.channels[c]);
    sample.gradientU = mix(sample.gradientU, coarse.gradientU);
    sample.gradientV = mix(sample.gradientV, coarse.gradientV);
  }

  if (state.colourWanted) {
    const auto byte = [&](int c) { return static_cast<uint8_t>(sample.channels[c]); };
    const uint8_t alpha = texels == MipTexels::Grey ? state.colour.alpha : byte(3);
    state.colour = {byte(0), byte(1), byte(2), alpha};
  }
  if (state.bumpKind != BumpKind::None) {
    state.gradientU = sample.gradientU;
    state.gradientV = sample.gradientV;
  }
  return true;
}

}  // namespace loomcast
