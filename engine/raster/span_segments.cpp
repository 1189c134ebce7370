/*
 * Cuts a polygon's span into segments at its four crossings and works out the values that run
 * along them. BuildSpanSegments drives the steps in a fixed order: breakpoints, then eye-space
 * points, and for polygons with layers the boundary codes, the parameters that depend on them, and
 * last the texture, normal, depth and height values. The steps share the SpanSegments record,
 * whose codes tell the later steps whether to read a boundary value straight from a crossing or to
 * mix it from two. The texture records are taken from the frame's arena and hang on that record
 * until GiveBackSpanAttributes returns them.
 */
#include "engine/raster/span_segments.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "engine/raster/span_setup.h"

namespace loomcast {

namespace {

using enum SpanCrossing;

/// 16.16 quarter pixels to pixels.
constexpr double kFixedQuarterToPixels = 3.8146972675e-6;
/// Denominators up to this make a parameter 1.
constexpr double kSmallestDenominator = 0.0001;
/// Two inner breakpoints never share a parameter: the second moves on by this.
constexpr float kParameterSeparation = 0.01f;

const ActiveEdge& EdgeOf(const SpanEdges& e, SpanCrossing c) {
  // Interpolated would fall to the default and read the top-left edge, so callers test for that
  // code first.
  switch (c) {
    case TopRight:
      return e.topRight;
    case BottomLeft:
      return e.bottomLeft;
    case BottomRight:
      return e.bottomRight;
    default:
      return e.topLeft;
  }
}

bool IsIn(SpanCrossing c, std::initializer_list<SpanCrossing> set) {
  return std::ranges::find(set, c) != set.end();
}

/// Of two crossings at the same quarter pixel, the one that stands for both.
SpanCrossing Survivor(SpanCrossing first, SpanCrossing second) {
  const auto pair = [&](SpanCrossing p, SpanCrossing q) {
    return (first == p && second == q) || (first == q && second == p);
  };
  // The choice matters because crossings that round to the same quarter can differ in their
  // fraction: 9.6 and 10.4 both round to 10, and the survivor's exact x is what the parameters are
  // measured with.
  if (pair(TopLeft, BottomLeft)) return BottomLeft;
  if (pair(TopLeft, TopRight)) return TopLeft;
  if (pair(BottomLeft, TopRight)) return TopRight;
  if (pair(BottomLeft, BottomRight)) return BottomLeft;
  return BottomRight;  // top right with bottom right, top left with bottom right
}

/// The parameter 0..1 along the eye-space line from `o` to `q` of the point whose projection lies
/// `u` pixels right of o's.
double LineParameter(const ScanlineFrame& frame, Vec3 o, Vec3 q, double u) {
  const double s = frame.quarter.scaleX;
  const Vec3d d = (q - o).As<double>();
  double denominator, t;
  if (frame.depth.perspective) {
    const double w = o.z == 0 ? 0 : o.x / o.z;
    // Solves s * (o.x + t * d.x) / (o.z + t * d.z) = s * w + u for t. With s = 4, o = (0, 0, 2), q
    // = (2, 0, 4) and u = 1 the denominator is 8 - 0 - 2 = 6 and t = 2 / 6; the point (2/3, 0,
    // 8/3) projects to 1, as asked.
    denominator = d.x * s - s * d.z * w - u * d.z;
    t = denominator == 0 ? 1 : u * o.z / denominator;
  } else {
    denominator = d.x * s;
    t = denominator == 0 ? 1 : u / denominator;
  }
  // The negated comparison also sends a NaN denominator to 1, along with zero, negative and tiny
  // ones. Only the upper end is limited here; MeasureInnerParameters raises negative results to 0
  // itself.
  return !(denominator > kSmallestDenominator) || t > 1 ? 1 : t;
}

/// Breakpoints: the distinct crossing positions, ascending, one crossing standing for each.
void FindBreakpoints(const SpanEdges& edges, const SpanQuarters& q, SpanSegments& out,
                     std::array<SpanCrossing, kMaxSpanBreakpoints>& crossing) {
  struct Candidate {
    int32_t quarter;
    SpanCrossing crossing;
  };
  std::array<Candidate, 4> candidates = {{{q.topLeft, TopLeft},
                                          {q.bottomLeft, BottomLeft},
                                          {q.topRight, TopRight},
                                          {q.bottomRight, BottomRight}}};
  // Stability fixes the order in which ties are folded through Survivor. With top left, bottom
  // left and top right on one quarter, the first two give bottom left, and that with top right
  // gives top right.
  std::ranges::stable_sort(candidates, {}, &Candidate::quarter);
  out.breakpointCount = 0;
  for (const Candidate& c : candidates) {
    const int n = out.breakpointCount;
    // Merging equal neighbours keeps the positions strictly ascending, so no segment has zero
    // width. Top left 8, bottom left 8, top right 20 and bottom right 17 give the breakpoints 8,
    // 17 and 20, standing for bottom left, bottom right and top right.
    if (n > 0 && out.quarter[static_cast<size_t>(n - 1)] == c.quarter) {
      crossing[static_cast<size_t>(n - 1)] =
          Survivor(crossing[static_cast<size_t>(n - 1)], c.crossing);
      continue;
    }
    out.quarter[static_cast<size_t>(n)] = c.quarter;
    crossing[static_cast<size_t>(n)] = c.crossing;
    ++out.breakpointCount;
  }
  // The exact positions wait until all ties are settled, since a later candidate can replace the
  // crossing that stands for a breakpoint.
  for (int k = 0; k < out.breakpointCount; ++k) {
    out.exactX[static_cast<size_t>(k)] = EdgeOf(edges, crossing[static_cast<size_t>(k)]).x.value;
  }
}

/// The eye points of the breakpoints, on the line between the span's two ends.
void PlacePoints(const ScanlineFrame& frame, const SpanEdges& e, const SpanQuarters& q,
                 SpanSegments& out) {
  // Needs at least two breakpoints, which BuildSpanSegments checks before calling; with one, the
  // first and last entries would be the same slot.
  const int last = out.breakpointCount - 1;
  // On a tie the bottom crossing supplies x and z, the same choice Survivor makes for a left or a
  // right pair, so the end point matches exactX. The y is the mean of both crossings of that side.
  const ActiveEdge& first = q.topLeft < q.bottomLeft ? e.topLeft : e.bottomLeft;
  const ActiveEdge& end = q.bottomRight < q.topRight ? e.topRight : e.bottomRight;
  const Vec3 p0{first.eyeStart.x, (e.topLeft.eyeStart.y + e.bottomLeft.eyeStart.y) / 2,
                first.eyeStart.z};
  const Vec3 p1{end.eyeStart.x, (e.topRight.eyeStart.y + e.bottomRight.eyeStart.y) / 2,
                end.eyeStart.z};
  out.points[0] = p0;
  out.parameter[0] = 0;
  for (int k = 1; k < last; ++k) {
    const double u = (static_cast<double>(out.exactX[static_cast<size_t>(k)]) - out.exactX[0]) *
                     kFixedQuarterToPixels;
    auto t = static_cast<float>(LineParameter(frame, p0, p1, u));
    // Equal parameters would put both inner points in one place and leave the middle segment a
    // zero step; a second 0.4 becomes 0.41.
    if (k == 2 && t == out.parameter[1]) t += kParameterSeparation;
    out.parameter[static_cast<size_t>(k)] = t;
    out.points[static_cast<size_t>(k)] = p0 + (p1 - p0) * t;
  }
  out.parameter[static_cast<size_t>(last)] = 1;
  out.points[static_cast<size_t>(last)] = p1;
  for (int k = 0; k < last; ++k) {
    out.steps[static_cast<size_t>(k)] =
        out.points[static_cast<size_t>(k + 1)] - out.points[static_cast<size_t>(k)];
  }
}

/// Which crossing each boundary takes its values from at each breakpoint.
void AssignCodes(const SpanQuarters& q, SpanSegments& out) {
  const int last = out.breakpointCount - 1;
  const int32_t a = q.topLeft, b = q.bottomLeft, c = q.topRight, d = q.bottomRight;
  // Where the two left crossings differ, both boundaries start from the same one and the footprint
  // opens from zero height. On a tie each takes its own crossing, so the span can start with a
  // height. The right end below mirrors this.
  out.topCode[0] = a <= b ? TopLeft : BottomLeft;
  out.bottomCode[0] = a < b ? TopLeft : BottomLeft;
  out.topCode[static_cast<size_t>(last)] = d <= c ? TopRight : BottomRight;
  out.bottomCode[static_cast<size_t>(last)] = d < c ? TopRight : BottomRight;
  for (int k = 1; k < last; ++k) {
    const int32_t x = out.quarter[static_cast<size_t>(k)];
    SpanCrossing& top = out.topCode[static_cast<size_t>(k)];
    SpanCrossing& bottom = out.bottomCode[static_cast<size_t>(k)];
    // With top left 4, bottom left 8, bottom right 16 and top right 20, breakpoint 1 takes its
    // bottom from bottom left and breakpoint 2 from bottom right, while the top stays interpolated
    // at both.
    top = bottom = Interpolated;
    if (x == a) {
      top = TopLeft;
      // A left and a right crossing can meet here: with bottom left 4, top left and bottom right
      // 10 and top right 16, breakpoint 1 has both codes set. Such a tie leaves at most three
      // breakpoints, hence k == 1.
      if (x == d && k == 1) bottom = BottomRight;
    } else if (x == b) {
      bottom = BottomLeft;
      if (x == c && k == 1) top = TopRight;
    } else if (x == c) {
      top = TopRight;
      if (x == d) bottom = BottomRight;
    } else if (x == d) {
      bottom = BottomRight;
    }
  }
}

/// The two crossings that a boundary is interpolated between at breakpoint k.
std::pair<SpanCrossing, SpanCrossing> InterpolationEnds(const SpanSegments& out, int k, bool top) {
  const auto& codes = top ? out.topCode : out.bottomCode;
  // Reads the codes on both sides of k, so it holds for inner breakpoints only and after
  // AssignCodes has filled the whole array. The end breakpoints are never coded Interpolated,
  // which keeps its callers within range.
  const SpanCrossing previous = codes[static_cast<size_t>(k - 1)];
  const SpanCrossing next = codes[static_cast<size_t>(k + 1)];
  if (top) {
    // The boundary is then on a side edge rather than running across the span. With bottom left 4,
    // bottom right 8, top left 12 and top right 20, the top at 8 lies between bottom left and top
    // left, and the bottom at 12 between bottom right and top right.
    if (IsIn(previous, {TopRight, BottomLeft, BottomRight})) {
      return k == 1 ? std::pair{BottomLeft, TopLeft} : std::pair{TopRight, BottomRight};
    }
    if (IsIn(next, {BottomLeft, BottomRight})) return {TopLeft, BottomRight};
    return {TopLeft, TopRight};
  }
  if (IsIn(previous, {TopLeft, TopRight, BottomRight})) {
    return k == 1 ? std::pair{TopLeft, BottomLeft} : std::pair{BottomRight, TopRight};
  }
  if (IsIn(next, {TopLeft, TopRight, BottomLeft})) return {BottomRight, TopRight};
  return {BottomLeft, BottomRight};
}

/// At the third breakpoint a boundary runs on from its own left crossing `start` to `end` while the
/// second breakpoint did not leave that edge, else from `end` along the right edge to `turn`; and
/// the breakpoint its parameter is measured from.
std::tuple<SpanCrossing, SpanCrossing, int> ThirdBreakpointEnds(SpanCrossing before,
                                                                SpanCrossing start,
                                                                SpanCrossing end,
                                                                SpanCrossing turn) {
  // The returned index must be the breakpoint where the first returned crossing lies, because the
  // caller measures its distance from there. If breakpoint 1 was itself interpolated, the boundary
  // set out at breakpoint 0.
  if (before == start || before == Interpolated) {
    return {start, end, before == Interpolated ? 0 : 1};
  }
  return {end, turn, 1};
}

/// Where a boundary is interpolated at an inner breakpoint, its parameter is measured along the
/// eye-space line between two crossings instead of along the span.
void MeasureInnerParameters(const ScanlineFrame& frame, const SpanEdges& e, SpanSegments& out) {
  // Replaces parameters that PlacePoints has already used, so it must run after it: the points
  // stay on the span's own line while the boundary values follow these new parameters.
  for (int k = 1; k < out.breakpointCount - 1 && k <= 2; ++k) {
    const auto at = static_cast<size_t>(k);
    SpanCrossing from, to;
    int m = 0;
    // An inner breakpoint lies on at least one crossing, so at most one of its boundaries is
    // interpolated and a single parameter per breakpoint is enough.
    if (out.bottomCode[at] == Interpolated) {
      if (k == 1) {
        from = out.bottomCode[0] == BottomLeft ? BottomLeft : TopLeft;
        to = out.bottomCode[0] == BottomLeft
                 ? (out.bottomCode[2] == TopRight ? TopRight : BottomRight)
                 : BottomLeft;
      } else {
        std::tie(from, to, m) =
            ThirdBreakpointEnds(out.bottomCode[1], BottomLeft, BottomRight, TopRight);
      }
    } else if (out.topCode[at] == Interpolated) {
      if (k == 1) {
        from = out.topCode[0] == TopLeft ? TopLeft : BottomLeft;
        to = out.topCode[0] == TopLeft ? (out.topCode[2] == BottomRight ? BottomRight : TopRight)
                                       : TopLeft;
      } else {
        std::tie(from, to, m) = ThirdBreakpointEnds(out.topCode[1], TopLeft, TopRight, BottomRight);
      }
    } else {
      // Both boundaries sit on crossings here, and the parameter along the span is kept.
      continue;
    }
    const double u = (static_cast<double>(out.exactX[at]) - out.exactX[static_cast<size_t>(m)]) *
                     kFixedQuarterToPixels;
    const double t = LineParameter(frame, EdgeOf(e, from).eyeStart, EdgeOf(e, to).eyeStart, u);
    out.parameter[at] = static_cast<float>(std::max(t, 0.0));
  }
}

/// The screen-linear fraction of breakpoint k between two crossings, for layers stepped in
/// screen space.
double ScreenFraction(const SpanSegments& out, const SpanQuarters& q, int k,
                      std::pair<SpanCrossing, SpanCrossing> ends) {
  const double x = out.quarter[static_cast<size_t>(k)];
  const double previous = out.quarter[static_cast<size_t>(k - 1)];
  const double a = q.topLeft, b = q.bottomLeft, c = q.topRight, d = q.bottomRight;
  // Runs along a side edge start at the previous breakpoint, so the distance from there is the
  // default. Runs across the span can have started two breakpoints back and measure from their own
  // left crossing: from 4 to 20, breakpoint 16 gives (16 - 4) / (20 - 4) = 0.75.
  double numerator = x - previous, denominator = 0;
  const auto [from, to] = ends;
  if (from == BottomLeft && to == TopLeft) {
    denominator = a - b;
  } else if (from == TopRight && to == BottomRight) {
    denominator = d - c;
  } else if (from == TopLeft && to == BottomRight) {
    numerator = x - a, denominator = d - a;
  } else if (from == TopLeft && to == TopRight) {
    numerator = x - a, denominator = c - a;
  } else if (from == TopLeft && to == BottomLeft) {
    denominator = b - a;
  } else if (from == BottomRight && to == TopRight) {
    denominator = c - d;
  } else {
    numerator = x - b, denominator = d - b;
  }
  // A run with no width, or one going backwards, counts as already at its end.
  return denominator > kSmallestDenominator ? numerator / denominator : 1;
}

int32_t Mix(int32_t from, int32_t to, double t) {
  // The difference is taken in double because two int32_t values of opposite sign could overflow
  // an integer subtraction.
  return Truncate<int32_t>(from + (static_cast<double>(to) - from) * t);
}

/// A boundary's value at breakpoint k: the coded crossing's, or between two crossings.
template <typename Read>
int32_t BoundaryValue(const SpanEdges& e, const SpanSegments& out, int k, bool top, double t,
                      Read read) {
  const SpanCrossing code = (top ? out.topCode : out.bottomCode)[static_cast<size_t>(k)];
  // A coded crossing ignores t, so callers may pass the breakpoint's parameter without checking
  // the code.
  if (code != Interpolated) return read(EdgeOf(e, code));
  const auto [from, to] = InterpolationEnds(out, k, top);
  return Mix(read(EdgeOf(e, from)), read(EdgeOf(e, to)), t);
}

const AttributeRecord* LayerRecord(const ActiveEdge& edge, int layer) {
  const AttributeRecord* record = edge.attributes;
  // A chain shorter than the layer index ends in null, which FillAttributes reads as coordinate 0.
  for (int i = 0; record && i < layer; ++i) record = record->next;
  return record;
}

bool FillAttributes(ScanlineFrame& frame, const SpanEdges& e, const SpanQuarters& q,
                    uint16_t layerCount, SpanSegments& out) {
  const int n = out.breakpointCount;
  const size_t total = static_cast<size_t>(n) * layerCount * 2;
  std::array<AttributeRecord*, kMaxSpanBreakpoints * 2 * 64> slots{};
  // The slot table is sized for 64 layers; a higher count fails before any record is taken, and
  // BuildSpanSegments handles it like an exhausted arena.
  if (layerCount > 64) return false;
  // Each record is linked before the next is taken, so after a failure the chain still heads the
  // records already taken.
  AttributeRecord** tail = &out.attributes;
  for (size_t i = 0; i < total; ++i) {
    AttributeRecord* record = frame.arena.Take<AttributeRecord>();
    if (!record) return false;
    *tail = slots[i] = record;
    tail = &record->next;
  }
  const auto slot = [&](int k, int layer, bool top) {
    // Records are ordered by breakpoint, then layer, then top before bottom. With two layers, the
    // bottom record of layer 1 at breakpoint 1 is (1 * 2 + 1) * 2 + 1 = 7.
    return slots[(static_cast<size_t>(k) * layerCount + static_cast<size_t>(layer)) * 2 +
                 (top ? 0 : 1)];
  };
  for (int k = 0; k < n; ++k) {
    for (int layer = 0; layer < layerCount; ++layer) {
      const AttributeRecord* topLeftRecord = LayerRecord(e.topLeft, layer);
      // The top-left crossing's record decides the layer link and the stepping mode for all four
      // crossings.
      const SpanRecord* link = topLeftRecord ? topLeftRecord->layer : nullptr;
      const bool screenLinear = link && link->flags.Has(LayerFlag::ScreenProjected);
      for (const bool top : {true, false}) {
        const SpanCrossing code = (top ? out.topCode : out.bottomCode)[static_cast<size_t>(k)];
        const double t = code == Interpolated && screenLinear
                             ? ScreenFraction(out, q, k, InterpolationEnds(out, k, top))
                             : out.parameter[static_cast<size_t>(k)];
        AttributeRecord* record = slot(k, layer, top);
        record->layer = link;
        const auto channel = [&](AttributeChannel AttributeRecord::*which) {
          return BoundaryValue(e, out, k, top, t, [&](const ActiveEdge& edge) {
            const AttributeRecord* r = LayerRecord(edge, layer);
            return r ? (r->*which).value : 0;
          });
        };
        record->s.value = record->s.start = channel(&AttributeRecord::s);
        record->t.value = record->t.start = channel(&AttributeRecord::t);
        record->w.value = record->w.start = channel(&AttributeRecord::w);
        if (k == 0) continue;
        // The same layer's record of this boundary at the previous breakpoint steps to here.
        AttributeRecord* previous = slot(k - 1, layer, top);
        const double width =
            out.quarter[static_cast<size_t>(k)] - out.quarter[static_cast<size_t>(k - 1)];
        for (AttributeChannel AttributeRecord::*which :
             {&AttributeRecord::s, &AttributeRecord::t, &AttributeRecord::w}) {
          // A delta is written one breakpoint late, once the value it leads to is known, so the
          // last breakpoint gets none here. A change of 80 over 16 quarter pixels is stored as 80
          // * 256 / 16 = 1280 for a screen-stepped layer and as 80 otherwise.
          const double change =
              static_cast<double>((record->*which).value) - (previous->*which).value;
          (previous->*which).delta =
              Truncate<int32_t>(screenLinear && width > 0 ? change * 256 / width : change);
        }
      }
    }
  }
  return true;
}

void FillBoundaryValues(const SpanEdges& e, SpanSegments& out) {
  const int n = out.breakpointCount;
  for (const bool top : {true, false}) {
    auto& values = top ? out.topValues : out.bottomValues;
    for (int k = 0; k < n; ++k) {
      const double t = out.parameter[static_cast<size_t>(k)];
      BoundaryValues& v = values[static_cast<size_t>(k)];
      for (size_t c = 0; c < 3; ++c) {
        // The per-pixel shader's edges carry their biased normals in the colour channels.
        v.normal[c].value = BoundaryValue(
            e, out, k, top, t, [&](const ActiveEdge& edge) { return edge.colour[c].value; });
      }
      v.depth.value = BoundaryValue(e, out, k, top, t, [](const ActiveEdge& edge) {
        return static_cast<int32_t>(edge.depth.value);
      });
    }
    // Steps need the following breakpoint's value, hence a second pass; the last breakpoint keeps
    // the step it was cleared to.
    for (int k = 0; k + 1 < n; ++k) {
      BoundaryValues& v = values[static_cast<size_t>(k)];
      const BoundaryValues& next = values[static_cast<size_t>(k + 1)];
      for (size_t c = 0; c < 3; ++c) {
        // Unsigned subtraction wraps, where a signed one could overflow with undefined behaviour.
        v.normal[c].step = static_cast<Fixed16>(static_cast<uint32_t>(next.normal[c].value) -
                                                static_cast<uint32_t>(v.normal[c].value));
      }
      v.depth.step = static_cast<Fixed16>(static_cast<uint32_t>(next.depth.value) -
                                          static_cast<uint32_t>(v.depth.value));
    }
  }
}

/// A crossing's y in sub-lines, with the fraction where it starts or ends inside one.
double CrossingY(const ActiveEdge& edge) {
  constexpr double kFraction = 0.00001525878907;
  if (edge.startFraction != 0) return edge.subLine + edge.startFraction * kFraction;
  if ((edge.subLine & 3) != 0 && edge.endFraction != 0) {
    return edge.subLine + edge.endFraction * kFraction;
  }
  return edge.subLine;
}

void FillHeights(const SpanEdges& e, SpanSegments& out) {
  const int n = out.breakpointCount;
  std::array<double, kMaxSpanBreakpoints> topY{}, bottomY{};
  for (int k = 0; k < n; ++k) {
    const double t = out.parameter[static_cast<size_t>(k)];
    for (const bool top : {true, false}) {
      const SpanCrossing code = (top ? out.topCode : out.bottomCode)[static_cast<size_t>(k)];
      double y;
      if (code != Interpolated) {
        y = CrossingY(EdgeOf(e, code));
      } else {
        // Uses the same two ends and parameter as BoundaryValue, so heights agree with the normals
        // and depths at this breakpoint.
        const auto [from, to] = InterpolationEnds(out, k, top);
        const double y0 = CrossingY(EdgeOf(e, from));
        y = y0 + (CrossingY(EdgeOf(e, to)) - y0) * t;
      }
      (top ? topY : bottomY)[static_cast<size_t>(k)] = y;
    }
    // Four sub-lines make a line: a top at 8 and a bottom at 11 give a height of 0.75.
    out.heights[static_cast<size_t>(k)] =
        (bottomY[static_cast<size_t>(k)] - topY[static_cast<size_t>(k)]) * 0.25;
  }
  for (int k = 0; k + 1 < n; ++k) {
    const auto at = static_cast<size_t>(k);
    out.heightSteps[at] = out.heights[at + 1] - out.heights[at];
    const double topChange = std::abs(topY[at + 1] - topY[at]);
    const double bottomChange = std::abs(bottomY[at + 1] - bottomY[at]);
    // A tie goes to the bottom in the first segment and afterwards repeats the previous segment's
    // answer, so equal changes do not flip the flag.
    if (k == 0) {
      out.bottomSteeper[at] = bottomChange >= topChange;
    } else {
      out.bottomSteeper[at] =
          bottomChange == topChange ? out.bottomSteeper[at - 1] : bottomChange > topChange;
    }
  }
}

}  // namespace

int BuildSpanSegments(ScanlineFrame& frame, const SpanEdges& edges, uint16_t layerCount,
                      SpanSegments& out) {
  // This drops any attribute chain still held in `out`, so a caller reusing the record must give
  // the old chain back first.
  out = {};
  const SpanQuarters q = SpanQuarters::Of(edges);
  std::array<SpanCrossing, kMaxSpanBreakpoints> crossing{};
  FindBreakpoints(edges, q, out, crossing);
  if (out.breakpointCount < 2) return 0;
  PlacePoints(frame, edges, q, out);
  // Without layers the codes stay unset, the parameters stay those along the span, and the
  // attribute chain stays null.
  if (layerCount == 0) return out.SegmentCount();

  AssignCodes(q, out);
  MeasureInnerParameters(frame, edges, out);
  if (!FillAttributes(frame, edges, q, layerCount, out)) {
    frame.arena.RaiseOutOfMemory();
    return 0;
  }
  FillBoundaryValues(edges, out);
  FillHeights(edges, out);
  return out.SegmentCount();
}

void GiveBackSpanAttributes(ScanlineFrame& frame, SpanSegments& segments) {
  while (AttributeRecord* record = segments.attributes) {
    // The successor is read before the record goes back to the arena. The chain ends up null, so a
    // second call does nothing.
    segments.attributes = record->next;
    frame.arena.Give(record);
  }
}

}  // namespace loomcast
