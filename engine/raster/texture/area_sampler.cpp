// The exact area samplers: every texel of the rectangle weighs its covered share.

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/four_words.h"
#include "engine/raster/texture/texel_source.h"
#include "engine/raster/texture/texture_samplers.h"

namespace loomcast {
namespace {

/// Edge weights are never taken below 1/16 texel, so that a sliver still counts.
constexpr int32_t kAreaSampleFloorWeight = 16;
/// One side of a rectangle, plus the texel that a one-texel bump layer adds.
constexpr int kMaxAxisTexels = kMaxAreaTexels + 1;

/// One axis of the rectangle: where its texels lie in the picture (for columns, the byte offset
/// in a row; for rows, the row's start), with their weights. Only the first `count` entries are
/// written and read: the arrays are left unset for speed.
template <typename Place>
struct Axis {
  std::array<Place, kMaxAxisTexels> place;
  std::array<int32_t, kMaxAxisTexels> weight;
  int count = 0;
};
using ColumnAxis = Axis<size_t>;
using RowAxis = Axis<const uint8_t*>;

/// One side of the rectangle after its edge weights were settled, in texels of the picture.
struct Side {
  int32_t first;
  int32_t firstWeight;
  int32_t last;
  int32_t lastWeight;
};

/// Drops a last texel of weight 0, floors the edge weights, and widens a one-texel side of a bump
/// layer by a neighbour so that it has a height difference.
Side SettleSide(Side s, int32_t size, bool bump) {
  s.last = std::max(s.last, s.first);
  if (s.lastWeight == 0 && s.first != s.last) {
    --s.last;
    s.lastWeight = 256;
  }
  const auto floor = [](int32_t w) { return std::max(w, kAreaSampleFloorWeight); };
  if (s.first != s.last) return {s.first, floor(s.firstWeight), s.last, floor(s.lastWeight)};
  if (bump && s.lastWeight < s.firstWeight && s.first > 0) {
    return {s.first - 1, kAreaSampleFloorWeight, s.last, floor(s.lastWeight)};
  }
  if (bump && s.last < size - 1) {
    return {s.first, floor(s.firstWeight), s.last + 1, kAreaSampleFloorWeight};
  }
  const int32_t covered = floor(s.firstWeight + s.lastWeight - 256);
  return {s.first, covered, s.last, covered};
}

/// The texels of one side, whose texel positions (columns, or texel rows counting upwards)
/// `locate` finds in the picture.
template <typename Place, typename Locate>
Axis<Place> WalkSide(const Side& side, bool tiled, int32_t windowFirst, int32_t windowLast,
                     Locate locate) {
  Axis<Place> axis;
  axis.count = std::min(side.last - side.first + 1, kMaxAxisTexels);
  int64_t position = side.first;
  const int64_t period = WindowPeriod(windowFirst, windowLast);
  if (tiled)
    position = PlaceInTile(side.first + TilePhase(windowFirst, period), windowFirst, period);
  for (int i = 0; i < axis.count; ++i) {
    axis.place[i] = locate(position);
    axis.weight[i] = 256;
    // A tiled walk goes on at the window's first texel after its last.
    position = tiled && position >= windowLast ? windowFirst : position + 1;
  }
  // The ends weigh what they cover; on a side of one texel the first weight holds.
  axis.weight[static_cast<size_t>(axis.count - 1)] = side.lastWeight;
  axis.weight[0] = side.firstWeight;
  return axis;
}

template <AreaTexels kTexels>
struct AreaReader {
  const TexelSource& source;
  const PixelFormat& format;
  BumpKind bump;

  Pixel Colour(const uint8_t* texel) const {
    if constexpr (kTexels == AreaTexels::Grey) {
      return {texel[0], texel[0], texel[0], 0};
    } else if constexpr (kTexels == AreaTexels::Indexed) {
      return format.EffectivePalette().Entries()[texel[0]];
    } else if constexpr (kTexels == AreaTexels::Converted) {
      return source.Converted(texel, format);
    } else {
      return {texel[0], texel[1], texel[2], texel[3]};
    }
  }

  int32_t Height(const uint8_t* texel) const {
    if constexpr (kTexels == AreaTexels::Grey) {
      return texel[0] << 8;
    } else if constexpr (kTexels == AreaTexels::Indexed) {
      const Pixel c = Colour(texel);
      return 77 * c.red + 151 * c.green + 28 * c.blue;
    } else if constexpr (kTexels == AreaTexels::Converted) {
      const Pixel c = Colour(texel);
      return (bump == BumpKind::Luminance ? c.blue : c.alpha) << 8;
    } else {
      // Luminance bumps of 32-bit pictures read byte 0, blue, as stored textures were made for.
      return (bump == BumpKind::Luminance ? texel[0] : texel[3]) << 8;
    }
  }
};

/// The weighted sums of the texels' B, G, R, A, and the weights' total.
template <class Reader>
void SumTexels(const Reader& reader, const ColumnAxis& columns, const RowAxis& rows,
               std::array<uint32_t, 4>& sums, uint32_t& total) {
  for (int j = 0; j < rows.count; ++j) {
    const uint8_t* row = rows.place[j];
    const int32_t rowWeight = rows.weight[j];
    for (int i = 0; i < columns.count; ++i) {
      const auto weight = static_cast<uint32_t>(columns.weight[i] * rowWeight) >> 8;
      const Pixel c = reader.Colour(row + columns.place[i]);
      sums[0] += weight * c.blue;
      sums[1] += weight * c.green;
      sums[2] += weight * c.red;
      sums[3] += weight * c.alpha;
      total += weight;
    }
  }
}

/// The same for 32-bit texels, byte 0 in lane 0. Each texel's four products are made in 16-bit
/// lanes: exact while no weight passes 256, as a settled side's never do.
void SumArgbTexels(const ColumnAxis& columns, const RowAxis& rows, std::array<uint32_t, 4>& sums,
                   uint32_t& total) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (int j = 0; j < rows.count; ++j) {
    const uint8_t* row = rows.place[j];
    const int32_t rowWeight = rows.weight[j];
    for (int i = 0; i < columns.count; ++i) {
      const auto weight = static_cast<uint32_t>(columns.weight[i] * rowWeight) >> 8;
      int32_t bytes;
      std::memcpy(&bytes, row + columns.place[i], sizeof bytes);
      const __m128i texel = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
      const __m128i products = _mm_mullo_epi16(texel, _mm_set1_epi16(static_cast<int16_t>(weight)));
      lanes = _mm_add_epi32(lanes, _mm_unpacklo_epi16(products, zero));
      total += weight;
    }
  }
  sums = std::bit_cast<std::array<uint32_t, 4>>(lanes);
}

/// No texel of the axes weighs more than 256: only the ends can, the texels between weigh 256.
bool WeightsAtMostWhole(const ColumnAxis& columns, const RowAxis& rows) {
  const auto whole = [](int32_t w) { return w >= 0 && w <= 256; };
  return whole(columns.weight[0]) &&
         whole(columns.weight[static_cast<size_t>(columns.count - 1)]) && whole(rows.weight[0]) &&
         whole(rows.weight[static_cast<size_t>(rows.count - 1)]);
}

template <AreaTexels kTexels>
void SampleArea(const TexelSource& source, const PixelFormat& format, TextureSampleState& state,
                const ColumnAxis& columns, const RowAxis& rows) {
  const AreaReader<kTexels> reader{source, format, state.bumpKind};
  const auto at = [&](int i, int j) { return rows.place[j] + columns.place[i]; };
  if (state.colourWanted) {
    std::array<uint32_t, 4> sums{};
    uint32_t total = 0;
    if (kTexels == AreaTexels::Argb && WeightsAtMostWhole(columns, rows)) {
      SumArgbTexels(columns, rows, sums, total);
    } else {
      SumTexels(reader, columns, rows, sums, total);
    }
    if (total == 0) {
      state.colour = {};
    } else if constexpr (kTexels == AreaTexels::Argb || kTexels == AreaTexels::Converted) {
      state.colour = {static_cast<uint8_t>(sums[0] / total), static_cast<uint8_t>(sums[1] / total),
                      static_cast<uint8_t>(sums[2] / total), static_cast<uint8_t>(sums[3] / total)};
    } else {
      state.colour = {static_cast<uint8_t>(sums[0] / total), static_cast<uint8_t>(sums[1] / total),
                      static_cast<uint8_t>(sums[2] / total), state.colour.alpha};
    }
  }
  if (state.bumpKind == BumpKind::None) return;
  // Mean height differences between the last and first column, and the last and first row.
  int32_t sumU = 0;
  int32_t sumV = 0;
  for (int j = 0; j < rows.count; ++j) {
    sumU += reader.Height(at(columns.count - 1, j)) - reader.Height(at(0, j));
  }
  for (int i = 0; i < columns.count; ++i) {
    sumV += reader.Height(at(i, rows.count - 1)) - reader.Height(at(i, 0));
  }
  state.gradientU = columns.count > 1 ? sumU / ((columns.count - 1) * rows.count) : 0;
  state.gradientV = rows.count > 1 ? sumV / ((rows.count - 1) * columns.count) : 0;
}

}  // namespace

AreaTexels AreaTexelsOf(const PixelFormat& format) {
  switch (format.Code()) {
    case PixelCode::Argb32:
    case PixelCode::Rgb32:
      return AreaTexels::Argb;
    case PixelCode::Indexed8:
      return AreaTexels::Indexed;
    default:
      break;
  }
  switch (format.BytesPerPixel()) {
    case 2:
    case 3:
      return AreaTexels::Converted;
    default:
      return AreaTexels::Grey;
  }
}

void SampleTexelArea(ImageBase& picture, TextureSampleState& state, AreaRect rect) {
  SampleTexelArea(TexelSource::Of(picture), picture.GetPixelFormat(), state, rect);
}

void SampleTexelArea(const TexelSource& source, const PixelFormat& format,
                     TextureSampleState& state, AreaRect rect) {
  if (source.IsEmpty()) {
    state.colour = {};
    return;
  }
  const bool bump = state.bumpKind != BumpKind::None;
  const TexelWindow& window = state.tileWindow;
  const Side columns =
      SettleSide({rect.firstColumn, rect.firstColumnWeight, rect.lastColumn, rect.lastColumnWeight},
                 source.Width(), bump);
  const Side rows =
      SettleSide({rect.firstRow, rect.firstRowWeight, rect.lastRow, rect.lastRowWeight},
                 source.Height(), bump);
  // Each column's offset in a row and each row's start, clamped into the picture once rather
  // than per texel. Texel rows count upwards; buffer rows downwards.
  const ColumnAxis columnAxis =
      WalkSide<size_t>(columns, state.tiled, window.x0, window.x1,
                       [&](int64_t column) { return source.ColumnOffset(column); });
  const RowAxis rowAxis =
      WalkSide<const uint8_t*>(rows, state.tiled, window.y0, window.y1,
                               [&](int64_t row) { return source.Row(source.Height() - 1 - row); });
  switch (AreaTexelsOf(format)) {
    case AreaTexels::Grey:
      return SampleArea<AreaTexels::Grey>(source, format, state, columnAxis, rowAxis);
    case AreaTexels::Indexed:
      return SampleArea<AreaTexels::Indexed>(source, format, state, columnAxis, rowAxis);
    case AreaTexels::Argb:
      return SampleArea<AreaTexels::Argb>(source, format, state, columnAxis, rowAxis);
    case AreaTexels::Converted:
      return SampleArea<AreaTexels::Converted>(source, format, state, columnAxis, rowAxis);
  }
}

}  // namespace loomcast
