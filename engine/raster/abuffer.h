// The A-buffer of the A-buffer path: what a span shader cannot write straight into the line
// (partly covered pixels, transparent surfaces, surfaces that show the background, hold-outs)
// waits here as coverage fragments, per pixel and nearest first, until the line is resolved.
//
// The resolve composites each pixel's fragments front to back under its 16 samples over the
// opaque surface already in the line, and frees every list. Fragments cull the coverage of what
// lies behind opaque ones as they are inserted, so lists stay short. The composite works through
// at most `kMaxCompositeDepth` nested transparent layers, on a stack of its own; deeper layers are
// taken as the pixel's colour.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

inline constexpr int kMaxCompositeDepth = 75;

/// A surface at one pixel, as a span shader hands it over.
struct NewFragment {
  uint16_t mask = 0;  ///< Its coverage samples.
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t transparency = 0;  ///< 0 opaque, 255 clear.
  DepthCode depth = kDepthCodeNear;
  uint8_t secondRed = 0, secondGreen = 0, secondBlue = 0;  ///< Added light, such as a highlight.
  uint16_t secondColourFogged = 0;                         ///< Non-zero: the fog dims it.
  uint16_t ownerId = 0;
  bool clearing = false;         ///< A hold-out: leaves its samples clear.
  bool showsBackground = false;  ///< A shadow: the line's background shows through it.
};

/// The fragment of a shaded surface: its colour and transparency, and its highlight (R, G, B) kept
/// apart, to be dimmed by fog. Inline: the shaders make one for every partly covered pixel.
inline NewFragment ShadedFragment(uint16_t mask, std::array<uint8_t, 3> rgb, uint8_t transparency,
                                  DepthCode depth, std::array<uint8_t, 3> highlight,
                                  uint16_t ownerId) {
  return {.mask = mask,
          .red = rgb[0],
          .green = rgb[1],
          .blue = rgb[2],
          .transparency = transparency,
          .depth = depth,
          .secondRed = highlight[0],
          .secondGreen = highlight[1],
          .secondBlue = highlight[2],
          .secondColourFogged = 1,
          .ownerId = ownerId};
}

/// Links the fragment into pixel x's list, or drops it (null) when opaque fragments in front
/// already cover its samples. Null too, with the arena's flag raised, when memory is short.
/// Inline: the shaders' pixel walks call it for every partly covered pixel, and a call there
/// would make them keep their steppers in memory.
[[gnu::always_inline]] inline CoverageFragment* InsertFragment(ScanlineFrame& frame, int32_t x,
                                                               const NewFragment& in) {
  CoverageFragment*& head = frame.lines.fragments[static_cast<size_t>(x)];
  uint16_t mask = in.mask;
  CoverageFragment** link = &head;
  if (head && head->depth <= in.depth) {
    // Past the first fragment, and past every later one nearer than the new one; opaque
    // fragments passed take their samples from it.
    CoverageFragment* passed = head;
    for (;;) {
      if (passed->transparency == 0) mask = static_cast<uint16_t>(mask & ~passed->mask);
      if (mask == 0) return nullptr;
      if (!passed->next || passed->next->depth >= in.depth) break;
      passed = passed->next;
    }
    link = &passed->next;
  }

  // Built whole in its place: every field is known, and clearing the record first is wasted.
  CoverageFragment* f = frame.arena.TakeMade<CoverageFragment>([&] {
    CoverageFragment made;
    made.next = *link;
    if (!in.clearing) {
      made.colour = {in.blue, in.green, in.red};
      made.secondColour = {in.secondBlue, in.secondGreen, in.secondRed};
      made.transparency = in.transparency;
    } else {
      made.transparency = 255;
    }
    made.depth = in.depth;
    made.mask = mask;
    made.secondColourFogged = in.secondColourFogged;
    made.ownerId = in.ownerId;
    made.flags.Set(FragmentFlag::Clearing, in.clearing);
    made.flags.Set(FragmentFlag::ShowsBackground, in.showsBackground);
    return made;
  });
  if (!f) return nullptr;
  *link = f;
  LineBuffers& lines = frame.lines;
  lines.firstFragmentPixel = std::min(lines.firstFragmentPixel, x);
  lines.lastFragmentPixel = std::max(lines.lastFragmentPixel, x);
  return f;
}

/// Composites every pixel's fragments of the current line into its colour and frees them.
void ResolveFragmentsOnLine(ScanlineFrame& frame);

}  // namespace loomcast
