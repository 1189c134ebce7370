#include "engine/raster/plain_fill.h"

#include <algorithm>
#include <array>

namespace loomcast {

namespace {

/// A depth stepper across the span, from the left to the right edge's depth over `width` pixels.
FixedStepper DepthAcross(const PlainActiveEdge& left, const PlainActiveEdge& right, int32_t width,
                         bool halfStepIn) {
  FixedStepper s = SetupEdgeStep(left.depth.Code(), right.depth.Code(), width);
  if (halfStepIn) s.value = static_cast<Fixed16>(static_cast<uint32_t>(s.value) + (s.step >> 1));
  return s;
}

uint16_t DepthOf(const FixedStepper& s) {
  return static_cast<uint16_t>(static_cast<uint32_t>(s.value) >> 16);
}

uint32_t PixelOf(const std::array<int32_t, 4>& channels) {
  const auto byte = [](int32_t v) { return static_cast<uint8_t>(v); };
  return PackLinePixel(byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3]));
}

}  // namespace

void StepPlainEdge(PlainActiveEdge& edge) {
  edge.x.Advance();
  edge.depth.Advance();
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
  (void)layerCount;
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
        channels[c] = SetupEdgeStep(leftChannels[c], rightChannels[c], width);
      }
      FixedStepper depth = DepthAcross(left, right, width, false);
      const auto skip = static_cast<uint32_t>(first - xl);
      depth.value = static_cast<Fixed16>(static_cast<uint32_t>(depth.value) +
                                         static_cast<uint32_t>(depth.step) * skip);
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
        depth.Advance();
        for (FixedStepper& c : channels) c.Advance();
      }
    }
  }
  StepPlainEdge(left);
  StepPlainEdge(right);
}

}  // namespace loomcast
