#include "engine/raster/scan_edges.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/four_words.h"

namespace loomcast {

namespace {

/// Depth of an eye point that would divide by zero.
constexpr float kSmallestEyeCoordinate = 0.0001f;

bool IsTextured(const ScanPolygon& polygon) { return !polygon.flags.Has(ScanPolygonFlag::HoldOut); }

/// Eye points are made for polygons whose layers or per-pixel lights need them.
bool NeedsEyePoints(const ScanlineFrame& frame, const ScanPolygon& polygon) {
  return IsTextured(polygon) &&
         (polygon.layerCount > 0 || (polygon.flags.Has(ScanPolygonFlag::PerPixelShading) &&
                                     frame.switches.eyePositionsNeeded));
}

// ---------------------------------------------------------------------------------------------
// CreateEdge.

/// True when the edge crosses no sub-line centre (A-buffer path) or no line (plain path).
bool MakesNoEdge(const ScanlineFrame& frame, Fixed16 ya, Fixed16 yb) {
  if (FixedFloor(ya) != FixedFloor(yb)) return false;
  if (!frame.switches.aBuffer) return true;
  return (FixedFraction(ya) >= kFixedHalf) == (FixedFraction(yb) >= kFixedHalf);
}

/// Adds the directed edge a -> b to the polygon's Newell sums, and `sample` to its plane samples.
void AddToPlane(ScanPolygon& polygon, const EdgeVertex& a, DepthCode za, const EdgeVertex& b,
                DepthCode zb, const EdgeVertex& sample, DepthCode sampleDepth) {
  const double xa = FromFixed16(a.x), ya = FromFixed16(a.y);
  const double xb = FromFixed16(b.x), yb = FromFixed16(b.y);
  const double da = za, db = zb;
  polygon.newellSums +=
      MakeVec3((da + db) * (ya - yb), (da - db) * (xa + xb), (xa - xb) * (ya + yb));
  if (polygon.planeSampleCount < kMaxPlaneSamples) {
    polygon.planeSamples[polygon.planeSampleCount++] = {static_cast<float>(FromFixed16(sample.x)),
                                                        static_cast<float>(FromFixed16(sample.y)),
                                                        static_cast<float>(sampleDepth)};
  }
}

/// The texel boxes of the layers that track one, widened by both ends of the edge.
void WidenTexelBoxes(ScanPolygon& polygon, const EdgeVertex& a, const EdgeVertex& b) {
  const AttributeRecord* atA = a.attributes;
  const AttributeRecord* atB = b.attributes;
  for (SpanRecord* layer = polygon.layers; layer && atA && atB;
       layer = layer->next, atA = atA->next, atB = atB->next) {
    if (!layer->flags.Has(LayerFlag::FlatMirrorMapping)) continue;
    if (polygon.firstEdge) {
      layer->texelMinS = layer->texelMaxS = atA->s.value;
      layer->texelMinT = layer->texelMaxT = atA->t.value;
    }
    for (const AttributeRecord* at : {atA, atB}) {
      layer->texelMinS = std::min(layer->texelMinS, at->s.value);
      layer->texelMinT = std::min(layer->texelMinT, at->t.value);
      layer->texelMaxS = std::max(layer->texelMaxS, at->s.value);
      layer->texelMaxT = std::max(layer->texelMaxT, at->t.value);
    }
  }
}

/// The edge's attribute list: per layer, the upper end's coordinates in `value` and the lower
/// end's in `delta`. False when the arena is out of memory.
bool CopyEdgeAttributes(ScanlineFrame& frame, ScanEdge& edge, uint16_t layerCount,
                        const EdgeVertex& upper, const EdgeVertex& lower) {
  const AttributeRecord* atUpper = upper.attributes;
  const AttributeRecord* atLower = lower.attributes;
  AttributeRecord** tail = &edge.attributes;
  for (uint16_t i = 0; i < layerCount; ++i) {
    AttributeRecord* record = frame.arena.Take<AttributeRecord>();
    if (!record) return false;
    if (atUpper && atLower) {
      record->layer = atUpper->layer;
      record->s = {.value = atUpper->s.value, .delta = atLower->s.value};
      record->t = {.value = atUpper->t.value, .delta = atLower->t.value};
      record->w = {.value = atUpper->w.value, .delta = atLower->w.value};
      atUpper = atUpper->next;
      atLower = atLower->next;
    }
    *tail = record;
    tail = &record->next;
  }
  return true;
}

}  // namespace

int32_t EdgeBucketLine(const ScanlineFrame& frame, Fixed16 upperY) {
  const int32_t row = FixedFloor(upperY) >> (frame.switches.aBuffer ? 2 : 0);
  return std::clamp(row, 0, static_cast<int32_t>(frame.edgeBuckets.size()) - 1);
}

void CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon, uint16_t layerCount,
                const EdgeVertex& a, const EdgeVertex& b) {
  const bool aBuffer = frame.switches.aBuffer;
  const DepthCode za = a.depthCode ? *a.depthCode : frame.depth.Code(a.eyeDepth);
  const DepthCode zb = b.depthCode ? *b.depthCode : frame.depth.Code(b.eyeDepth);

  // An edge that no scan reaches still shapes the polygon's plane.
  if (MakesNoEdge(frame, a.y, b.y)) {
    if (!polygon.contourIsHole) AddToPlane(polygon, a, za, b, zb, a, za);
    return;
  }

  const bool aIsUpper = a.y < b.y;
  const EdgeVertex& upper = aIsUpper ? a : b;
  const EdgeVertex& lower = aIsUpper ? b : a;
  const DepthCode upperDepth = aIsUpper ? za : zb;
  ScanEdge* edge = frame.arena.TakeMade<ScanEdge>([&] {
    ScanEdgeEnd upperEnd{.x = upper.x, .y = upper.y, .depth = upperDepth, .colour = upper.colour};
    ScanEdgeEnd lowerEnd{
        .x = lower.x, .y = lower.y, .depth = aIsUpper ? zb : za, .colour = lower.colour};
    if (aBuffer) {
      upperEnd.normal = upper.normal;
      lowerEnd.normal = lower.normal;
    } else if (layerCount != 0 && IsTextured(polygon)) {
      upperEnd.normal = a.normal;
    }
    return ScanEdge{.polygon = &polygon,
                    .upper = upperEnd,
                    .lower = lowerEnd,
                    .layerCount = aBuffer ? uint16_t{0} : layerCount};
  });
  if (!edge) return;

  // Texture coordinates, and the tangent vectors of bump layers.
  if (layerCount != 0 && IsTextured(polygon)) {
    if (aBuffer && polygon.faceTextureFlags.Has(FaceTextureFlag::BumpVectors)) {
      edge->extra = frame.arena.Take<EdgeExtra>();
      if (!edge->extra) return;
      *edge->extra = {.vectorAUpper = upper.vectorA,
                      .vectorALower = lower.vectorA,
                      .vectorBUpper = upper.vectorB,
                      .vectorBLower = lower.vectorB};
    }
    if (!CopyEdgeAttributes(frame, *edge, layerCount, upper, lower)) return;
  }
  if (!frame.switches.mirrorRender && !polygon.contourIsHole) WidenTexelBoxes(polygon, a, b);
  polygon.firstEdge = false;

  ++polygon.waitingEdges;
  polygon.deepestEdgeEnd = std::max({polygon.deepestEdgeEnd, za, zb});
  ScanEdge*& bucket = frame.edgeBuckets[static_cast<size_t>(EdgeBucketLine(frame, upper.y))];
  edge->next = bucket;
  edge->afterNext = bucket ? bucket->next : nullptr;
  bucket = edge;
  ++polygon.edgeCount;
  if (polygon.contourIsHole) return;
  AddToPlane(polygon, a, za, b, zb, upper, upperDepth);
}

// ---------------------------------------------------------------------------------------------
// Activation.

Vec3 ScreenToEye(const ScanlineFrame& frame, Fixed16 x, Fixed16 y, uint32_t depthFixed) {
  const DepthMapping& depth = frame.depth;
  const QuarterProjection& q = frame.quarter;
  double z = (static_cast<double>(depthFixed) - 0x40000000) * (depth.farDepth - depth.nearDepth) *
                 0x1p-31 +
             depth.nearDepth;
  const double sx = (FromFixed16(x) - q.centreX) / q.scaleX;
  const double sy = (FromFixed16(y) - q.centreY) / q.scaleY;
  if (!depth.perspective) return MakeVec3(sx, sy, z);
  z = -(1 / z);
  return MakeVec3(z * sx, z * sy, z);
}

namespace {

/// The steep-edge terms of an active edge.
struct SteepTerms {
  std::array<int32_t, 2> terms{};
  bool steep = false;
};

/// 3/8 and 1/8 of the x step, limited where the step is large.
SteepTerms SteepTermsOf(int32_t xStep) {
  const int32_t whole = FixedFloor(xStep);
  if (whole == 0 || whole == -1) return {};
  const auto limit = [](int64_t term) {
    const auto value = static_cast<int32_t>(term);
    if (FixedFloor(value) >= 5) return int32_t{1024};
    if (FixedFloor(value) < -4) return int32_t{-1024};
    return value;
  };
  return {.terms = {limit((int64_t{3} * xStep) >> 3), limit(int64_t{xStep} >> 3)}, .steep = true};
}

/// Four 16-bit channels as the low half of an SSE2 load.
const __m128i* ChannelWords(const std::array<uint16_t, 4>& channels) {
  return reinterpret_cast<const __m128i*>(channels.data());
}

/// The linear stepper's steps over one edge's sub-lines, with its guards settled once for all the
/// edge's channels. An edge of more than two sub-lines, the common case, needs none of them: any
/// two 32-bit values' difference over it lies inside the step's range.
class SubLineSteps {
 public:
  explicit SubLineSteps(double subLines) : subLines_(subLines), wide_(subLines > 2) {}

  /// Whether steps are plain quotients: then the x step is also the edge's slope.
  bool Wide() const { return wide_; }

  /// `SetupLinearStep(upper, lower, subLines).step`, both ends 16.16.
  int32_t Step(Fixed16 upper, Fixed16 lower) const {
    if (wide_) return TruncateInRange<int32_t>((static_cast<double>(lower) - upper) / subLines_);
    return SetupLinearStep(upper, lower, subLines_).step;
  }

  /// From whole value `upper` to `lower`, each taken << 16.
  FixedStepper Whole(int32_t upper, int32_t lower) const {
    return {IntToFixed16(upper), Step(IntToFixed16(upper), IntToFixed16(lower))};
  }

  /// `Step` of two channels, both in one division.
  std::array<int32_t, 2> Steps(Fixed16 upperA, Fixed16 lowerA, Fixed16 upperB,
                               Fixed16 lowerB) const {
    if (!wide_) return {Step(upperA, lowerA), Step(upperB, lowerB)};
    const FourInts steps =
        DifferenceQuotients<2>(FourInts{upperA, upperB}, FourInts{lowerA, lowerB}, subLines_);
    return {steps[0], steps[1]};
  }

  /// `Whole` for the four colour channels, two to a division.
  std::array<FixedStepper, 4> Colours(const std::array<uint16_t, 4>& upper,
                                      const std::array<uint16_t, 4>& lower) const {
    if (!wide_) {
      return {Whole(upper[0], lower[0]), Whole(upper[1], lower[1]), Whole(upper[2], lower[2]),
              Whole(upper[3], lower[3])};
    }
    // Each channel << 16, as two's-complement words.
    const __m128i zero = _mm_setzero_si128();
    const __m128i from = _mm_unpacklo_epi16(zero, _mm_loadl_epi64(ChannelWords(upper)));
    const __m128i to = _mm_unpacklo_epi16(zero, _mm_loadl_epi64(ChannelWords(lower)));
    const auto step = std::bit_cast<__m128i>(
        DifferenceQuotients(std::bit_cast<FourInts>(from), std::bit_cast<FourInts>(to), subLines_));
    // Value and step side by side, as a stepper holds them.
    std::array<FixedStepper, 4> channels;
    static_assert(sizeof channels == 2 * sizeof(__m128i));
    auto* words = reinterpret_cast<__m128i*>(channels.data());
    _mm_storeu_si128(words, _mm_unpacklo_epi32(from, step));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi32(from, step));
    return channels;
  }

 private:
  double subLines_;
  bool wide_;
};

/// The eye-space fields of an active edge.
struct EyePoints {
  Vec3 start;
  Vec3 delta;
  Vec3 copy;
  float ratio = 0;
};

EyePoints EyePointsOf(const ScanlineFrame& frame, const ScanEdge& scan) {
  const Vec3 upper =
      ScreenToEye(frame, scan.upper.x >> 2, scan.upper.y >> 2, DepthCodeToFixed(scan.upper.depth));
  const Vec3 lower =
      ScreenToEye(frame, scan.lower.x >> 2, scan.lower.y >> 2, DepthCodeToFixed(scan.lower.depth));
  // Made from whole values, so that the copy into the edge reads vectors stored whole rather than
  // fields patched one at a time.
  const bool perspective = frame.depth.perspective;
  const float startY = perspective && upper.y == 0 ? kSmallestEyeCoordinate : upper.y;
  const Vec3 start{upper.x, startY, upper.z};
  return {.start = start,
          .delta = lower - upper,
          .copy = {upper.x, startY, upper.z == 0 ? kSmallestEyeCoordinate : upper.z},
          .ratio = perspective ? upper.x / startY : 0.0f};
}

/// Turns the ends' coordinates into the current value, delta and start of each channel.
void ConvertAttributes(AttributeRecord* record, double subLines) {
  const auto fromEnds = [](AttributeChannel& c) {
    c = {.value = c.value,
         .delta =
             static_cast<int32_t>(static_cast<uint32_t>(c.delta) - static_cast<uint32_t>(c.value)),
         .start = c.value};
  };
  const auto shifted = [](int32_t value, int32_t origin, uint8_t shift) {
    return static_cast<int32_t>((static_cast<uint32_t>(value) - static_cast<uint32_t>(origin))
                                << (shift & 31));
  };
  for (; record; record = record->next) {
    const SpanRecord* layer = record->layer;
    const LayerFlags flags = layer ? layer->flags : LayerFlags{};
    if (flags.Has(LayerFlag::ReflectionMapped)) {
      record->s = record->t = record->w = {};
      continue;
    }
    const bool three = flags.Has(LayerFlag::ThreeCoordinates);
    if (!three && layer) {
      for (AttributeChannel* c : {&record->s, &record->t}) {
        const bool isS = c == &record->s;
        const int32_t origin = isS ? layer->texelMinS : layer->texelMinT;
        const uint8_t shift = isS ? layer->shiftS : layer->shiftT;
        *c = {.value = shifted(c->value, origin, shift), .delta = shifted(c->delta, origin, shift)};
      }
    }
    fromEnds(record->s);
    fromEnds(record->t);
    if (three) {
      fromEnds(record->w);
    } else {
      record->w = {};
    }
    if (flags.Has(LayerFlag::ScreenProjected)) {
      // Stepped per line rather than by the perspective parameter.
      const double lines = subLines * 0.25;
      for (AttributeChannel* c : {&record->s, &record->t, &record->w}) {
        if (c == &record->w && !three) continue;
        c->delta = Truncate<int32_t>(c->delta / lines);
      }
    }
  }
}

/// The colour and normal channels of an active edge.
struct EdgeChannels {
  std::array<FixedStepper, 4> colour{};
  std::array<FixedStepper, 3> normal{};
};

EdgeChannels ChannelsOf(const ScanEdge& scan, const SubLineSteps& steps) {
  const ScanPolygon& polygon = *scan.polygon;
  const bool smooth = polygon.flags.Has(ScanPolygonFlag::PerPixelShading) && IsTextured(polygon);
  EdgeChannels channels;
  channels.colour = steps.Colours(scan.upper.colour, scan.lower.colour);
  // Smooth polygons step three colour channels; the fourth stays clear.
  if (smooth) channels.colour[3] = {};
  const bool flatNormals = !smooth && IsTextured(polygon) &&
                           ((polygon.layerBits.Bits() & kTexturedLayerMask) != 0 ||
                            polygon.flags.Has(ScanPolygonFlag::HighlightChannels));
  const bool smoothNormals = smooth && polygon.flags.Has(ScanPolygonFlag::NormalsInterpolated);
  if (flatNormals || smoothNormals) {
    const Vector16 u = scan.upper.normal, l = scan.lower.normal;
    channels.normal = {steps.Whole(u.x, l.x), steps.Whole(u.y, l.y), steps.Whole(u.z, l.z)};
  }
  return channels;
}

/// (lower x - upper x) / (lower y - upper y) in 16.16, 0 for a level edge. Where the x step is a
/// plain quotient it is the same number: dividing by the sub-lines (dy / 65536) and multiplying
/// the quotient by 65536 round alike, the scale being a power of two.
int32_t SlopeOf(const ScanEdgeEnd& upper, const ScanEdgeEnd& lower) {
  if (lower.y == upper.y) return 0;
  return Truncate<int32_t>((static_cast<double>(lower.x) - upper.x) /
                           (static_cast<double>(lower.y) - upper.y) * 65536.0);
}

/// The active edge of `scan` stepped over its sub-lines, but for its list link, attributes and
/// tangent steps.
ActiveEdge ActiveEdgeOf(const ScanlineFrame& frame, const ScanEdge& scan,
                        const SubLineSteps& steps) {
  const ScanEdgeEnd& upper = scan.upper;
  const ScanEdgeEnd& lower = scan.lower;
  // x starts exactly at the upper end. Depth: the code << 16, stepped as a difference so that it
  // fits a signed step.
  const auto [xStep, depthStep] = steps.Steps(
      upper.x, lower.x, 0,
      static_cast<int32_t>(DepthCodeToFixed(lower.depth) - DepthCodeToFixed(upper.depth)));
  const SteepTerms steep =
      frame.switches.edgeOptions & kEdgeOptionSteepTerms ? SteepTermsOf(xStep) : SteepTerms{};
  const EyePoints eye =
      NeedsEyePoints(frame, *scan.polygon) ? EyePointsOf(frame, scan) : EyePoints{};
  const EdgeChannels channels = ChannelsOf(scan, steps);
  return {.subLinesLeft = static_cast<int16_t>(FixedFloor(lower.y) - FixedFloor(upper.y)),
          .subLine = static_cast<int16_t>(FixedFloor(upper.y)),
          .x = {upper.x, xStep},
          .depth = {DepthCodeToFixed(upper.depth), depthStep},
          .colour = channels.colour,
          .steepTerms = steep.terms,
          .startFraction = FixedFraction(upper.y),
          .endFraction = FixedFraction(lower.y),
          .normal = channels.normal,
          .eyeStart = eye.start,
          .eyeDelta = eye.delta,
          .eyeCopy = eye.copy,
          .eyeRatio = eye.ratio,
          .steep = steep.steep,
          .slope = steps.Wide() ? xStep : SlopeOf(upper, lower)};
}

/// The tangent vectors of bump layers, from the scan edge's extra record.
bool SetTextureSteps(ScanlineFrame& frame, const ScanEdge& scan, ActiveEdge& edge,
                     const SubLineSteps& subLineSteps) {
  const ScanPolygon& polygon = *scan.polygon;
  const bool smooth = polygon.flags.Has(ScanPolygonFlag::PerPixelShading) && IsTextured(polygon);
  if (!smooth || !scan.extra || !polygon.layerBits.Has(LayerBit::TangentVectors)) return true;
  TextureStepBlock* steps = frame.arena.Take<TextureStepBlock>();
  if (!steps) return false;
  const EdgeExtra& e = *scan.extra;
  const auto stepVector = [&](Vector16 u, Vector16 l) {
    return std::array<FixedStepper, 3>{subLineSteps.Whole(u.x, l.x), subLineSteps.Whole(u.y, l.y),
                                       subLineSteps.Whole(u.z, l.z)};
  };
  steps->vectorA = stepVector(e.vectorAUpper, e.vectorALower);
  steps->vectorB = stepVector(e.vectorBUpper, e.vectorBLower);
  edge.textureSteps = steps;
  return true;
}

/// The frame's active polygon list cut into runs of neighbours, each with the deepest edge end of
/// its polygons (`ScanPolygon::deepestEdgeEnd`), which no polygon's first active edge passes.
/// Listing a polygon by depth skips every run that cannot hold the polygon it goes before, eight
/// runs at a time where a whole group of them cannot, and reads the first edge only of polygons
/// whose edge ends reach as deep as the one being listed: a walk over polygons alone, since their
/// edges are mostly out of the cache by the next line. Built when the line's first new polygon is
/// listed; valid for one line's activation.
class ActiveListRuns {
 public:
  explicit ActiveListRuns(ScanlineFrame& frame) : frame_(frame) {}
  ActiveListRuns(const ActiveListRuns&) = delete;
  ActiveListRuns& operator=(const ActiveListRuns&) = delete;

  /// Joins the polygon to the list before the first listed polygon whose first active edge is at
  /// least as deep as `depth`, or at the end. The frame's statistics count the polygons that a
  /// walk of the list from its head would have compared.
  void List(ScanPolygon& polygon, DepthCode depth) {
    if (polygon.flags.Has(ScanPolygonFlag::OnActiveList)) return;
    polygon.flags.Set(ScanPolygonFlag::OnActiveList);
    if (!tail_) Build();
    ListByDepth(polygon, depth);
  }

 private:
  /// Runs enough that a list of a few thousand polygons is skipped in a few dozen steps.
  static constexpr size_t kMaxRuns = 32;
  static constexpr size_t kRunsPerGroup = 8;

  /// Left unset until made: a line fills only as many runs as its list needs.
  struct Run {
    ScanPolygon** link;  ///< The pointer to the run's first polygon.
    uint32_t count;
    DepthCode deepest;  ///< The deepest edge end of the run's polygons.
  };
  /// `kRunsPerGroup` neighbouring runs, as far as they are made; also left unset until made.
  struct Group {
    uint32_t count;
    DepthCode deepest;
  };

  /// One walk of the list, on the line's first new polygon: when the runs fill up, neighbouring
  /// runs merge and runs grow twice as long.
  void Build() {
    ScanPolygon** link = &frame_.activePolygons;
    // A run at a time, its count and depth kept in registers: the walk visits every listed
    // polygon on every line that lists a new one.
    for (ScanPolygon* polygon = *link; polygon;) {
      // Merged runs are full, so a new one starts either way.
      if (runCount_ == kMaxRuns) MergeRuns();
      ScanPolygon** const runLink = link;
      uint32_t count = 0;
      DepthCode deepest = 0;
      do {
        deepest = std::max(deepest, polygon->deepestEdgeEnd);
        ++count;
        link = &polygon->nextActive;
        polygon = *link;
      } while (polygon && count != runLength_);
      runs_[runCount_++] = {.link = runLink, .count = count, .deepest = deepest};
    }
    tail_ = link;
    for (size_t first = 0; first < runCount_; first += kRunsPerGroup) {
      Group& group = groups_[first / kRunsPerGroup];
      group = {.count = 0, .deepest = 0};
      for (size_t r = first; r < std::min(runCount_, first + kRunsPerGroup); ++r) {
        group.count += runs_[r].count;
        group.deepest = std::max(group.deepest, runs_[r].deepest);
      }
    }
  }

  void ListByDepth(ScanPolygon& polygon, DepthCode depth) {
    for (size_t first = 0; first < runCount_; first += kRunsPerGroup) {
      const Group& group = groups_[first / kRunsPerGroup];
      if (group.deepest < depth) {
        frame_.statistics += group.count;
        continue;
      }
      for (size_t r = first; r < std::min(runCount_, first + kRunsPerGroup); ++r) {
        if (ListInRun(polygon, depth, r)) return;
      }
    }
    // After every listed polygon.
    if (runCount_ == 0) {
      runs_[runCount_++] = {.link = tail_, .count = 0, .deepest = 0};
      groups_[0] = {.count = 0, .deepest = 0};
    }
    polygon.nextActive = nullptr;
    *tail_ = &polygon;
    tail_ = &polygon.nextActive;
    Join(polygon, runCount_ - 1);
  }

  /// Links the polygon before the first of run `r`'s polygons that it goes before; false when there
  /// is none.
  bool ListInRun(ScanPolygon& polygon, DepthCode depth, size_t r) {
    const Run& run = runs_[r];
    if (run.deepest < depth) {
      frame_.statistics += run.count;
      return false;
    }
    ScanPolygon** link = run.link;
    for (uint32_t i = 0; i < run.count; ++i, link = &(*link)->nextActive) {
      ++frame_.statistics;
      const ScanPolygon& listed = **link;
      if (listed.deepestEdgeEnd < depth || FirstEdgeDepth(listed) < int32_t{depth}) continue;
      polygon.nextActive = *link;
      *link = &polygon;
      Join(polygon, r);
      return true;
    }
    return false;
  }

  static int32_t FirstEdgeDepth(const ScanPolygon& polygon) {
    return polygon.activeEdges ? int32_t{polygon.activeEdges->depth.Code()} : -1;
  }

  /// Every two neighbouring runs become one.
  void MergeRuns() {
    for (size_t r = 0; r < runCount_ / 2; ++r) {
      const Run& first = runs_[2 * r];
      const Run& second = runs_[2 * r + 1];
      runs_[r] = {.link = first.link,
                  .count = first.count + second.count,
                  .deepest = std::max(first.deepest, second.deepest)};
    }
    runCount_ /= 2;
    runLength_ *= 2;
  }

  /// No edge is made while a line's edges are activated, so the polygon's deepest end holds.
  void Join(const ScanPolygon& polygon, size_t r) {
    Run& run = runs_[r];
    Group& group = groups_[r / kRunsPerGroup];
    ++run.count;
    ++group.count;
    run.deepest = std::max(run.deepest, polygon.deepestEdgeEnd);
    group.deepest = std::max(group.deepest, polygon.deepestEdgeEnd);
  }

  ScanlineFrame& frame_;
  std::array<Run, kMaxRuns> runs_;
  std::array<Group, kMaxRuns / kRunsPerGroup> groups_;
  size_t runCount_ = 0;
  /// Polygons in each run as the walk made them; the last run may hold fewer, and joining
  /// polygons make runs longer.
  uint32_t runLength_ = 1;
  /// The last polygon's link, or the list's head; null until the runs are built.
  ScanPolygon** tail_ = nullptr;
};

/// Before the first edge of larger x integer, or of equal x integer and larger slope.
void InsertActiveEdge(ScanPolygon& polygon, ActiveEdge& edge) {
  const int32_t x = FixedFloor(edge.x.value);
  ActiveEdge** link = &polygon.activeEdges;
  while (*link) {
    const int32_t other = FixedFloor((*link)->x.value);
    if (other > x || (other == x && (*link)->slope > edge.slope)) break;
    link = &(*link)->next;
  }
  edge.next = *link;
  *link = &edge;
}

/// Asks the cache for the fields of `polygon` that activation reads, all near its start; the rest
/// of the record waits for the line's walk.
void PrefetchActivationFields(const ScanPolygon* polygon) {
  PrefetchLine(polygon);
  PrefetchLine(&polygon->deepestEdgeEnd);
}

/// Pops the first edge of the line's bucket.
ScanEdge* PopEdge(ScanlineFrame& frame, int32_t line) {
  if (line < 0 || static_cast<size_t>(line) >= frame.edgeBuckets.size()) return nullptr;
  ScanEdge*& bucket = frame.edgeBuckets[static_cast<size_t>(line)];
  ScanEdge* edge = bucket;
  if (edge) bucket = edge->next;
  return edge;
}

}  // namespace

void ActivateEdgesOnLine(ScanlineFrame& frame, int32_t line) {
  if (line < 0 || static_cast<size_t>(line) >= frame.edgeBuckets.size() ||
      !frame.edgeBuckets[static_cast<size_t>(line)]) {
    return;
  }
  ActiveListRuns activeList(frame);
  ScanEdge*& bucket = frame.edgeBuckets[static_cast<size_t>(line)];
  PrefetchRecord(bucket->afterNext);
  while (ScanEdge* scan = bucket) {
    bucket = scan->next;
    // The bucket's edges were made long before and lie all over the arena: fetch the edge three
    // places on from this one (the next one's `afterNext`), and the next one's polygon, while
    // this one is set up. Fetched only one ahead, an edge would not have arrived by the time it is
    // read.
    if (const ScanEdge* next = scan->next) {
      PrefetchRecord(next->afterNext);
      PrefetchActivationFields(next->polygon);
    }
    const double subLines = (static_cast<double>(scan->lower.y) - scan->upper.y) / 65536.0;
    const SubLineSteps steps(subLines);
    ActiveEdge* edge =
        frame.arena.TakeMade<ActiveEdge>([&] { return ActiveEdgeOf(frame, *scan, steps); });
    if (!edge) return;
    ScanPolygon& polygon = *scan->polygon;

    edge->attributes = std::exchange(scan->attributes, nullptr);
    if (IsTextured(polygon) && polygon.layerCount > 0)
      ConvertAttributes(edge->attributes, subLines);
    if (!SetTextureSteps(frame, *scan, *edge, steps)) return;

    activeList.List(polygon, scan->upper.depth);
    InsertActiveEdge(polygon, *edge);
    --polygon.waitingEdges;
    frame.arena.Give(scan->extra);
    frame.arena.Give(scan);
  }
}

void ActivatePlainEdgesOnLine(ScanlineFrame& frame, int32_t line) {
  while (ScanEdge* scan = PopEdge(frame, line)) {
    // Fetched ahead as the A-buffer path fetches them.
    if (const ScanEdge* next = scan->next) {
      PrefetchRecord(next->afterNext);
      PrefetchLine(next->polygon);
    }
    PlainActiveEdge* edge = frame.arena.Take<PlainActiveEdge>();
    if (!edge) return;
    ScanPolygon& polygon = *scan->polygon;
    const ScanEdgeEnd& upper = scan->upper;
    const ScanEdgeEnd& lower = scan->lower;
    const int32_t lines = FixedFloor(lower.y) - FixedFloor(upper.y);
    edge->linesLeft = static_cast<int16_t>(lines);
    edge->startLine = static_cast<int16_t>(FixedFloor(upper.y));

    // The x start sits just below the pixel's middle: (x << 16) + 0x7FF.
    edge->x = SetupEdgeStep(FixedFloor(upper.x), FixedFloor(lower.x), lines);
    edge->x.value -= 1;
    const FixedStepper depth = SetupEdgeStep(upper.depth, lower.depth, lines);
    edge->depth = {static_cast<uint32_t>(depth.value), depth.step};

    edge->attributes = IsTextured(polygon) ? std::exchange(scan->attributes, nullptr) : nullptr;
    for (AttributeRecord* record = edge->attributes; record; record = record->next) {
      const bool raw = record->layer && record->layer->flags.Has(LayerFlag::ThreeCoordinates);
      const int32_t n = std::max(lines, 1);
      for (AttributeChannel* c : {&record->s, &record->t, &record->w}) {
        const int64_t difference = int64_t{c->delta} - c->value;
        if (raw) {
          *c = {.value = c->value, .delta = static_cast<int32_t>(difference / n)};
        } else if (c != &record->w) {
          *c = {.value = IntToFixed16(c->value),
                .delta = Saturate<int32_t>(difference * 65536 / n)};
        }
      }
    }
    if (!edge->attributes) {
      for (size_t c = 0; c < 4; ++c) {
        edge->colour[c] = SetupEdgeStep(upper.colour[c], lower.colour[c], lines);
      }
    }

    // A polygon with no plain edge left is not on the active list.
    if (!polygon.plainEdges) {
      polygon.flags.Clear(ScanPolygonFlag::OnActiveList);
      polygon.nextActive = frame.activePolygons;
      frame.activePolygons = &polygon;
    }
    const int32_t x = FixedFloor(edge->x.value);
    PlainActiveEdge** link = &polygon.plainEdges;
    while (*link && FixedFloor((*link)->x.value) <= x) link = &(*link)->next;
    edge->next = *link;
    *link = edge;
    --polygon.waitingEdges;
    frame.arena.Give(scan);
  }
}

}  // namespace loomcast
