/*
 * Draws the pixels between two polygon edges on one line, from the floor of the left x up to but
 * not including the floor of the right x, clipped to the render rectangle. A pixel is written only
 * where its interpolated depth code is below the stored one, and colour and depth are then
 * replaced together. The colour is a sum of texture layers, one constant value or an interpolation
 * between the edges. However much is drawn, both edges move on by one line at the end, so a span
 * must be filled exactly once per line.
 */
#include "engine/raster/plain_fill.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/raster/texture/footprint_sampler.h"
#include "engine/raster/texture/texture_layers.h"
#include "engine/shading/texture/material_picture.h"

namespace loomcast {

namespace {

/// A depth stepper across the span, from the left to the right edge's depth over `width` pixels.
FixedStepper DepthAcross(const PlainActiveEdge& left, const PlainActiveEdge& right, int32_t width,
                         bool halfStepIn) {
  // `width` has to be above 0; the callers leave empty spans out before they get here.
  FixedStepper s = SetupEdgeStep(left.depth.Code(), right.depth.Code(), width);
  // Half a step moves the samples to the pixel middles: codes 100 to 200 over 4 pixels step by 25
  // and give 112, 137, 162, 187 instead of 100, 125, 150, 175.
  if (halfStepIn) s.value = static_cast<Fixed16>(static_cast<uint32_t>(s.value) + (s.step >> 1));
  return s;
}

// The shift is done unsigned because codes from 0x8000 up set the sign bit of the 16.16 value.
uint16_t DepthOf(const FixedStepper& s) {
  return static_cast<uint16_t>(static_cast<uint32_t>(s.value) >> 16);
}

// Keeps the low 8 bits of each channel without clamping, so the values must already lie in 0..255.
uint32_t PixelOf(const std::array<int32_t, 4>& channels) {
  const auto byte = [](int32_t v) { return static_cast<uint8_t>(v); };
  return PackLinePixel(byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3]));
}

/// One layer's texture coordinates across a textured span: quarter texels in 14.18, stepped by a
/// whole pixel.
struct LayerAcross {
  const SpanRecord* layer = nullptr;
  int32_t u = 0;
  int32_t uStep = 0;
  int32_t v = 0;
  int32_t vStep = 0;

  // Multiplies and adds unsigned, so that a coordinate that leaves 32 bits wraps instead of
  // overflowing a signed integer.
  int32_t At(int32_t start, int32_t step, int32_t pixels) const {
    return static_cast<int32_t>(static_cast<uint32_t>(start) +
                                static_cast<uint32_t>(step) * static_cast<uint32_t>(pixels));
  }
};

/// The point-sampled colour of one layer at quarter texels (u, v) in 14.18; none when the layer's
/// material draws no texture, which ends the layer sum.
std::optional<Pixel> PlainLayerTexel(const ScanlineFrame& frame, const SpanRecord& layer, int32_t u,
                                     int32_t v) {
  // The two kinds of failure differ for the caller: no value ends the layer sum, while the default
  // pixel returned further down is added and lets the next layers follow.
  if (layer.materialIndex >= frame.materials.size()) return std::nullopt;
  const MaterialRenderRecord& material = frame.materials[layer.materialIndex];
  if (ExtractBits(material.flags.Bits(), kAlphaModeField.shift, kAlphaModeField.width) == 0) {
    return std::nullopt;
  }
  TextureSampleState state = LayerSampleState(material, layer, false);
  state.sampleLayer = true;
  const MaterialPicture picture = GetMaterialPicture(material);
  if (picture.IsEmpty()) return Pixel{};
  // A footprint of no size at the texel: four equal corners, fraction 0.
  const TexelPoint texel{(u >> 18) * 256, (v >> 18) * 256, 0};
  // The shifts above drop the 18 fraction bits, rounding down for negative coordinates too, so the
  // sample does not move within a quarter texel.
  Footprint footprint{texel, texel, texel, texel};
  if (SampleTextureFootprint(*picture.picture, state, footprint, {}) != FootprintStatus::Done) {
    return Pixel{};
  }
  return state.colour;
}

/// Fills the span with the sum of its layers' texels at each pixel, with the depth test.
void FillSpanPlainTextured(ScanlineFrame& frame, const PlainActiveEdge& left,
                           const PlainActiveEdge& right, uint16_t layerCount) {
  const int32_t xl = FixedFloor(left.x.value);
  const int32_t xr = FixedFloor(right.x.value);
  // Also keeps `width` above 0 for the divisions below.
  if (xl >= xr) return;
  frame.touched.Touch(xl);
  frame.touched.Touch(xr - 1);
  const int32_t width = xr - xl;
  // `renderRect.right` is itself drawn, hence the + 1. A span wholly outside the rectangle leaves
  // `first` >= `end`, and the loop does not run.
  const int32_t end = std::min(xr, frame.renderRect.right + 1);
  const int32_t first = std::max(xl, frame.renderRect.left);

  std::array<LayerAcross, kMaxPixelLayers> layers{};
  size_t count = 0;
  const AttributeRecord* a = left.attributes;
  const AttributeRecord* b = right.attributes;
  // The edges' records are paired by their position in the lists, and the shorter list ends the
  // walk. Only s and t are taken, so coordinates run linearly across the span.
  for (; a && b && count < layerCount && count < layers.size(); a = a->next, b = b->next) {
    // The difference is taken in 64 bits since two 32-bit coordinates can lie further apart than
    // 32 bits hold. From 0 to 8 quarter texels over 4 pixels, the step is 2 << 18.
    layers[count++] = {a->layer, a->s.value,
                       static_cast<int32_t>((int64_t{b->s.value} - a->s.value) / width), a->t.value,
                       static_cast<int32_t>((int64_t{b->t.value} - a->t.value) / width)};
  }

  LineBuffers& lines = frame.lines;
  FixedStepper depth = DepthAcross(left, right, width, true);
  // Skips the pixels clipped off at the left, so clipping does not shift the depths: with xl = -3
  // and first = 0, three steps are added.
  depth.value =
      static_cast<Fixed16>(static_cast<uint32_t>(depth.value) +
                           static_cast<uint32_t>(depth.step) * static_cast<uint32_t>(first - xl));
  for (int32_t x = first; x < end; ++x, depth.Advance()) {
    const auto at = static_cast<size_t>(x);
    const uint16_t z = DepthOf(depth);
    // At equal depth the surface drawn earlier stays.
    if (z >= lines.depth[at]) continue;
    std::array<int32_t, 4> sum{};  // B, G, R, A
    for (size_t i = 0; i < count; ++i) {
      const LayerAcross& l = layers[i];
      if (!l.layer) break;
      const std::optional<Pixel> texel =
          PlainLayerTexel(frame, *l.layer, l.At(l.u, l.uStep, x - xl), l.At(l.v, l.vStep, x - xl));
      if (!texel) break;
      sum[0] += texel->blue;
      sum[1] += texel->green;
      sum[2] += texel->red;
      sum[3] += texel->alpha;
    }
    // Layers add up and saturate: 200 + 100 gives 255, where a bare cast would wrap to 44.
    const auto byte = [](int32_t s) { return static_cast<uint8_t>(std::min(s, 255)); };
    lines.colour[at] = PackLinePixel(byte(sum[2]), byte(sum[1]), byte(sum[0]), byte(sum[3]));
    lines.depth[at] = z;
  }
}

}  // namespace

void StepPlainEdge(PlainActiveEdge& edge) {
  edge.x.Advance();
  edge.depth.Advance();
  // An edge steps either its attribute records or its colours, never both.
  if (edge.attributes) {
    for (AttributeRecord* record = edge.attributes; record; record = record->next) {
      for (AttributeChannel* c : {&record->s, &record->t, &record->w}) {
        c->value =
            static_cast<int32_t>(static_cast<uint32_t>(c->value) + static_cast<uint32_t>(c->delta));
      }
    }
  } else {
    for (FixedStepper& c : edge.colour) c.Advance();
  }
  --edge.linesLeft;
}

void FillSpanPlain(ScanlineFrame& frame, PlainActiveEdge& left, PlainActiveEdge& right,
                   uint16_t layerCount) {
  // Texturing needs records on both edges; otherwise the span is filled from the edge colours.
  if (layerCount != 0 && left.attributes && right.attributes) {
    FillSpanPlainTextured(frame, left, right, layerCount);
    StepPlainEdge(left);
    StepPlainEdge(right);
    return;
  }
  const int32_t xl = FixedFloor(left.x.value);
  const int32_t xr = FixedFloor(right.x.value);
  if (xl < xr) {
    frame.touched.Touch(xl);
    frame.touched.Touch(xr - 1);
    const int32_t width = xr - xl;
    const int32_t end = std::min(xr, frame.renderRect.right + 1);
    const int32_t first = std::max(xl, frame.renderRect.left);
    LineBuffers& lines = frame.lines;

    std::array<int32_t, 4> leftChannels, rightChannels;
    for (size_t c = 0; c < 4; ++c) {
      leftChannels[c] = FixedFloor(left.colour[c].value);
      rightChannels[c] = FixedFloor(right.colour[c].value);
    }
    // Whole channel values are compared, so edges at 100.2 and 100.9 count as one colour and need
    // no colour steppers.
    if (leftChannels == rightChannels) {
      // One colour: only the depth varies, sampled at the pixels' middles.
      const uint32_t pixel = PixelOf(leftChannels);
      const bool flat = left.depth.Code() == right.depth.Code();
      FixedStepper depth = DepthAcross(left, right, width, true);
      depth.value = static_cast<Fixed16>(static_cast<uint32_t>(depth.value) +
                                         static_cast<uint32_t>(depth.step) *
                                             static_cast<uint32_t>(first - xl));
      for (int32_t x = first; x < end; ++x, depth.Advance()) {
        const auto at = static_cast<size_t>(x);
        const uint16_t z = flat ? left.depth.Code() : DepthOf(depth);
        if (z >= lines.depth[at]) continue;
        lines.colour[at] = pixel;
        lines.depth[at] = z;
      }
    } else {
      std::array<FixedStepper, 4> channels;
      for (size_t c = 0; c < 4; ++c) {
        // Channels start at the left edge's value without a half step, and the depth below does
        // the same, so both are sampled at one place. From 0 to 100 over 4 pixels a channel gives
        // 0, 25, 50, 75; the right edge's value belongs to the first pixel past the span.
        channels[c] = SetupEdgeStep(leftChannels[c], rightChannels[c], width);
      }
      FixedStepper depth = DepthAcross(left, right, width, false);
      const auto skip = static_cast<uint32_t>(first - xl);
      depth.value = static_cast<Fixed16>(static_cast<uint32_t>(depth.value) +
                                         static_cast<uint32_t>(depth.step) * skip);
      // Colours skip the clipped pixels along with the depth, or the gradient would start at the
      // rectangle's border.
      for (FixedStepper& c : channels) {
        c.value = static_cast<Fixed16>(static_cast<uint32_t>(c.value) +
                                       static_cast<uint32_t>(c.step) * skip);
      }
      for (int32_t x = first; x < end; ++x) {
        const auto at = static_cast<size_t>(x);
        const uint16_t z = DepthOf(depth);
        if (z < lines.depth[at]) {
          std::array<int32_t, 4> values;
          for (size_t c = 0; c < 4; ++c) values[c] = FixedFloor(channels[c].value);
          lines.colour[at] = PixelOf(values);
          lines.depth[at] = z;
        }
        // Hidden pixels advance the steppers too; otherwise the visible ones after them would take
        // values meant for pixels further left.
        depth.Advance();
        for (FixedStepper& c : channels) c.Advance();
      }
    }
  }
  // Outside the width test on purpose: edges that meet in one pixel draw nothing but still have to
  // reach the next line.
  StepPlainEdge(left);
  StepPlainEdge(right);
}

}  // namespace loomcast
