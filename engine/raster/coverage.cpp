#include "engine/raster/coverage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/core/four_words.h"
#include "engine/core/host.h"
#include "engine/raster/plain_fill.h"
#include "engine/raster/span_shader.h"
#include "engine/raster/vertex_colour_shader.h"

namespace loomcast {

namespace {

constexpr int kSubLines = 4;
/// A sub-line's centre, as a fraction of the sub-line.
constexpr uint32_t kCentre = 0x8000;

/// The x where each edge of a span group passes the centre of each sub-line of the line.
class CrossingTable {
 public:
  /// False when the sub-line is full: the crossing is dropped.
  bool Record(int subLine, int64_t x) {
    if (counts_[static_cast<size_t>(subLine)] >= kMaxCrossingsPerSubLine) return false;
    Put(subLine, Crossing(x));
    return true;
  }
  /// Room for one more crossing on every sub-line: no count has reached 128, its top bit.
  bool HasRoomOnEach() const { return (Packed() & 0x80808080u) == 0; }
  /// Records a crossing on a sub-line that has room for it.
  void Put(int subLine, int32_t x) {
    uint8_t& count = counts_[static_cast<size_t>(subLine)];
    crossings_[static_cast<size_t>(subLine)][count++] = x;
  }
  /// A crossing as the table keeps it.
  static int32_t Crossing(int64_t x) {
    return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  }
  bool AllEven() const { return (Packed() & 0x01010101u) == 0; }
  /// With every count even, no sub-line holds more than one pair: no count is above three.
  bool OnePairAtMostOnEach() const { return (Packed() & 0xFCFCFCFCu) == 0; }
  size_t Count(int subLine) const { return counts_[static_cast<size_t>(subLine)]; }
  /// Crossing `i` of `subLine`, in the order of recording until the row is sorted.
  int32_t At(int subLine, size_t i) const { return crossings_[static_cast<size_t>(subLine)][i]; }
  bool IsEmpty() const { return Packed() == 0; }
  void Clear() { counts_ = {}; }

  /// The crossings of `subLine`, sorted by x.
  std::span<int32_t> Sorted(int subLine) {
    const auto k = static_cast<size_t>(subLine);
    const std::span<int32_t> row(crossings_[k].data(), counts_[k]);
    // Rows hold a few crossings, mostly two: an insertion sort beats a general sort there, and
    // a pair needs one comparison.
    if (row.size() == 2) {
      if (row[0] > row[1]) std::swap(row[0], row[1]);
      return row;
    }
    for (size_t i = 1; i < row.size(); ++i) {
      const int32_t x = row[i];
      size_t j = i;
      for (; j > 0 && row[j - 1] > x; --j) row[j] = row[j - 1];
      row[j] = x;
    }
    return row;
  }

 private:
  static_assert(kMaxCrossingsPerSubLine == 128, "a count and its full mark fit in a byte");
  /// The four counts as one word, tested together.
  uint32_t Packed() const { return std::bit_cast<uint32_t>(counts_); }

  std::array<std::array<int32_t, kMaxCrossingsPerSubLine>, kSubLines> crossings_;
  std::array<uint8_t, kSubLines> counts_{};
};

/// The crossings of one edge on the sub-lines of a line, which it crosses once at most.
struct EdgeCrossings {
  std::array<int32_t, kSubLines> x;
  unsigned crossed = 0;  ///< Bit k: the edge crossed sub-line k.

  void Put(int subLine, int32_t at) {
    x[static_cast<size_t>(subLine)] = at;
    crossed |= 1u << subLine;
  }
};

/// What the interpolants of a polygon's edges carry, from its flags.
struct EdgeChannels {
  bool smooth = false;      ///< Per-pixel shading: three colours, no transparency.
  bool normals = false;     ///< Normals (or highlight colours) are stepped.
  bool tangents = false;    ///< Texture-step blocks are stepped.
  bool eyePoints = false;   ///< The eye-space point and the attributes follow the walk.
  uint16_t layerCount = 0;  ///< 0 for a hold-out.

  /// Position, depth and colours only.
  constexpr EdgeChannels() = default;
  bool operator==(const EdgeChannels&) const = default;
  EdgeChannels(const ScanlineFrame& frame, const ScanPolygon& polygon) {
    const bool textured = !polygon.flags.Has(ScanPolygonFlag::HoldOut);
    smooth = textured && polygon.flags.Has(ScanPolygonFlag::PerPixelShading);
    layerCount = textured ? polygon.layerCount : 0;
    const bool layered = (polygon.layerBits.Bits() & kTexturedLayerMask) != 0;
    normals = smooth
                  ? polygon.flags.Has(ScanPolygonFlag::NormalsInterpolated)
                  : textured && (layered || polygon.flags.Has(ScanPolygonFlag::HighlightChannels));
    tangents = smooth && polygon.layerBits.Has(LayerBit::TangentVectors);
    eyePoints =
        textured && (layerCount > 0 || (polygon.flags.Has(ScanPolygonFlag::PerPixelShading) &&
                                        frame.switches.eyePositionsNeeded));
  }
};

/// How far one walk moved an edge down: `fraction` in 1/65536 sub-lines plus whole sub-lines.
struct WalkDistance {
  int64_t fraction = 0;
  int32_t wholeSubLines = 0;
};

/// The change of an interpolant stepping by `step` per sub-line over `d`: the fraction's part
/// truncated, plus the whole sub-lines'. Most walks cross whole sub-lines only.
int64_t ChangeOver(int32_t step, const WalkDistance& d) {
  if (d.fraction == 0) return int64_t{step} * d.wholeSubLines;
  // Both parts have the sign of the step, and the whole one is a multiple of 65536, so they
  // truncate as one product: below 2^31 x 2^31 for the 32,767 sub-lines an edge can have.
  return int64_t{step} * (d.fraction + int64_t{65536} * d.wholeSubLines) / 65536;
}

void AdvanceBy(FixedStepper& s, const WalkDistance& d) {
  const int64_t change = ChangeOver(s.step, d);
  s.value = static_cast<Fixed16>(static_cast<uint32_t>(s.value) + static_cast<uint32_t>(change));
}

void AdvanceBy(DepthStepper& s, const WalkDistance& d) {
  s.value += static_cast<uint32_t>(ChangeOver(s.step, d));
}

/// `AdvanceBy` over whole sub-lines only: the wrapped product, as the wide one truncates.
void AdvanceWhole(FixedStepper& s, uint32_t subLines) {
  s.value = static_cast<Fixed16>(static_cast<uint32_t>(s.value) +
                                 static_cast<uint32_t>(s.step) * subLines);
}

/// x at the fraction `part` / `whole` of the way from `from` to `to`.
int64_t Between(int64_t from, int64_t to, int64_t part, int64_t whole) {
  return whole == 0 ? from : from + (to - from) * part / whole;
}

/// True when the edge runs through the whole of line `line` from its top, as most edges do inside
/// a polygon.
/// The tests are combined without branches: which edges do is hard to foresee.
bool CrossesWholeLine(const ActiveEdge& edge, int32_t line) {
  return (edge.startFraction == 0) & (edge.subLinesLeft >= kSubLines) &
         (edge.subLine == line * kSubLines);
}

/// Walks an edge that `CrossesWholeLine` down the four whole sub-lines, handing `record` each
/// sub-line and the x where the edge passes its centre, as the crossing table keeps it.
template <class Record>
void WalkWholeLine(ActiveEdge& edge, Record record) {
  const int64_t x = edge.x.value, step = edge.x.step;
  const int64_t end = x + kSubLines * step;
  if (end >= INT32_MIN && end <= INT32_MAX) {
    // x stays within its 32 bits all the way, so the mean of a sub-line's top and bottom x is
    // its top x plus half a step, rounded down, and lies within 32 bits as well.
    const auto wrappedStep = static_cast<uint32_t>(step);
    auto centre = static_cast<uint32_t>(x + (step >> 1));
    for (int k = 0; k < kSubLines; ++k, centre += wrappedStep) {
      record(k, static_cast<int32_t>(centre));
    }
    edge.x.value = static_cast<Fixed16>(end);
  } else {
    // x wraps around on the way: step by step.
    int32_t top = edge.x.value;
    for (int k = 0; k < kSubLines; ++k) {
      const int64_t bottom = int64_t{top} + step;
      record(k, CrossingTable::Crossing((top + bottom) >> 1));
      top = static_cast<Fixed16>(bottom);
    }
    edge.x.value = top;
  }
  edge.subLine = static_cast<int16_t>(edge.subLine + kSubLines);
  edge.subLinesLeft = static_cast<int16_t>(edge.subLinesLeft - kSubLines);
}

/// Walks `edge` down the sub-lines of line `line` one by one, handing `crossed` each sub-line of
/// the line (0..3) that it crosses and the x where it passes its centre, wide.
template <class Crossed>
[[gnu::always_inline]] inline void WalkSubLines(ActiveEdge& edge, int32_t line,
                                                WalkDistance& walked, Crossed crossed) {
  // An edge that starts above the first line is walked down to this line first: the sub-lines
  // on the way belong to earlier lines, and their crossings to no row of this one.
  const int32_t lineSubLine = line * kSubLines;
  const auto record = [&](int64_t x) {
    if (edge.subLine >= lineSubLine) crossed(edge.subLine & 3, x);
  };
  const int32_t nextLineSubLine = lineSubLine + kSubLines;
  while (edge.subLine < nextLineSubLine) {
    const int64_t x0 = edge.x.value;
    const int64_t step = edge.x.step;
    if (edge.startFraction != 0) {
      // The edge starts inside this sub-line.
      const uint32_t sf = edge.startFraction;
      if (edge.subLinesLeft > 0) {
        const uint32_t rest = 0x10000 - sf;
        const int64_t x1 = x0 + step * rest / 65536;
        if (sf < kCentre) record(Between(x0, x1, rest - kCentre, rest));
        edge.x.value = static_cast<Fixed16>(x1);
        walked.fraction += rest;
        --edge.subLinesLeft;
      } else {
        const uint32_t ef = edge.endFraction;
        const int64_t x1 = x0 + step * (int64_t{ef} - sf) / 65536;
        if (sf < kCentre && ef >= kCentre)
          record(Between(x0, x1, 0x7FFF - int64_t{sf}, int64_t{ef} - sf));
        edge.x.value = static_cast<Fixed16>(x1);
        walked.fraction += int64_t{ef} - sf;
        edge.endFraction = 0;
      }
      edge.startFraction = 0;
      ++edge.subLine;
    } else if (edge.subLinesLeft > 0) {
      // A whole sub-line: the mean of its top and bottom x, summed wide.
      const int64_t x1 = x0 + step;
      record((x0 + x1) >> 1);
      edge.x.value = static_cast<Fixed16>(x1);
      ++walked.wholeSubLines;
      --edge.subLinesLeft;
      ++edge.subLine;
    } else if (edge.endFraction != 0) {
      // The edge ends inside this sub-line.
      const uint32_t ef = edge.endFraction;
      const int64_t x1 = x0 + step * ef / 65536;
      if (ef >= kCentre) record(Between(x0, x1, 0x7FFF, ef));
      edge.x.value = static_cast<Fixed16>(x1);
      walked.fraction += ef;
      edge.endFraction = 0;
      break;
    } else {
      break;
    }
  }
}

/// Walks `edge` down the sub-lines of line `line`, recording where it passes their centres in
/// the table. False when a sub-line was already full: its crossing is dropped.
bool WalkEdge(ActiveEdge& edge, int32_t line, CrossingTable& crossings, WalkDistance& walked) {
  if (CrossesWholeLine(edge, line) && crossings.HasRoomOnEach()) {
    WalkWholeLine(edge, [&](int k, int32_t x) { crossings.Put(k, x); });
    walked.wholeSubLines += kSubLines;
    return true;
  }
  bool fits = true;
  WalkSubLines(edge, line, walked, [&](int k, int64_t x) {
    if (crossings.Record(k, x)) return;
    ReportEngineWarning(EngineWarning::TooManyCrossings);
    fits = false;
  });
  return fits;
}

/// `WalkEdge` for an edge of a two-edge line, which crosses each sub-line once at most.
[[gnu::always_inline]] inline void WalkEdge(ActiveEdge& edge, int32_t line,
                                            EdgeCrossings& crossings, WalkDistance& walked) {
  if (CrossesWholeLine(edge, line)) {
    WalkWholeLine(edge, [&](int k, int32_t x) { crossings.Put(k, x); });
    walked.wholeSubLines += kSubLines;
    return;
  }
  WalkSubLines(edge, line, walked,
               [&](int k, int64_t x) { crossings.Put(k, CrossingTable::Crossing(x)); });
}

/// A picture pass marks edges that left the picture with x = -32768 pixels; they are kept at the
/// far right instead, where they close their spans outside the picture.
void ParkOffPictureEdge(const ScanlineFrame& frame, ActiveEdge& edge) {
  constexpr int32_t kOffPicture = -32768;
  if (frame.output.picturePass && FixedFloor(edge.x.value) == kOffPicture) {
    edge.x.value = INT32_MAX;
  }
}

bool HasEnded(const ActiveEdge& edge) {
  return (edge.subLinesLeft <= 0) & ((edge.endFraction | edge.startFraction) == 0);
}

/// `AdvanceWhole` for the two steppers from `pair` on, each a value and its step in one half of
/// a register: the steps, moved down onto the values, are multiplied and added to the values
/// alone. The plain lane product, as the compiler forms it here, measures cheaper than
/// `TimesWord` in the walks.
[[gnu::always_inline]] inline void AdvanceWholePair(FixedStepper* pair, uint32_t subLines) {
  static_assert(sizeof(FixedStepper) == 2 * sizeof(uint32_t));
  const FourWords lanes = LoadFourWords(pair);
  const FourWords advanced = lanes + SecondOfPairs(lanes) * subLines;
  std::memcpy(static_cast<void*>(pair), &advanced, sizeof advanced);
}

/// Steps the first `kColours` (3 or 4) colour channels of the edge, and its normals when they are
/// stepped, over `subLines` whole sub-lines.
template <size_t kColours>
[[gnu::always_inline]] inline void AdvanceWholeChannels(ActiveEdge& edge, bool normals,
                                                        uint32_t subLines) {
  static_assert(kColours == 3 || kColours == 4);
  AdvanceWholePair(&edge.colour[0], subLines);
  if constexpr (kColours == 4) {
    AdvanceWholePair(&edge.colour[2], subLines);
  } else {
    AdvanceWhole(edge.colour[2], subLines);
  }
  if (normals) {
    AdvanceWholePair(&edge.normal[0], subLines);
    AdvanceWhole(edge.normal[2], subLines);
  }
}

/// `AdvanceBy` of the four colours of `edge` side by side, over a walk of `subLines` in 1/65536
/// sub-lines, 0 < `subLines` < 2^32. The whole sub-lines' change and the fraction's have the sign
/// of the step, so one product over the distance truncates as the two do: each colour moves by
/// the step's magnitude times the distance, less its low 16 bits, with the step's sign.
void AdvanceFourColours(ActiveEdge& edge, uint32_t subLines) {
  static_assert(sizeof(FixedStepper) == 8 && offsetof(FixedStepper, step) == 4);
  auto* pairs = reinterpret_cast<__m128i*>(edge.colour.data());
  const __m128i distance = _mm_set1_epi32(static_cast<int32_t>(subLines));
  // Each 64-bit lane holds a value in its low word and the step in its high word.
  const __m128i values = _mm_set_epi32(0, -1, 0, -1);
  for (size_t half = 0; half < 2; ++half) {
    const __m128i both = _mm_loadu_si128(pairs + half);
    const __m128i step = SecondOfPairs(both);
    const __m128i sign = _mm_srai_epi32(step, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(step, sign), sign);
    const __m128i moved = _mm_srli_epi64(_mm_mul_epu32(magnitude, distance), 16);
    const __m128i change = _mm_sub_epi32(_mm_xor_si128(moved, sign), sign);
    const __m128i sum = _mm_add_epi32(both, _mm_and_si128(change, values));
    _mm_storeu_si128(pairs + half, sum);
  }
}

/// `AdvanceWholeChannels` over any walk.
template <size_t kColours>
[[gnu::always_inline]] inline void AdvanceChannels(ActiveEdge& edge, bool normals,
                                                   const WalkDistance& walked) {
  if (kColours == 4 && walked.fraction > 0 && walked.wholeSubLines < 0x8000) {
    AdvanceFourColours(edge, static_cast<uint32_t>(walked.wholeSubLines) * 65536 +
                                 static_cast<uint32_t>(walked.fraction));
  } else {
    for (size_t c = 0; c < kColours; ++c) AdvanceBy(edge.colour[c], walked);
  }
  if (normals) {
    for (FixedStepper& n : edge.normal) AdvanceBy(n, walked);
  }
}

/// The eye point and the attributes of an edge that carries them, after a walk.
void FollowWalkInEyeSpace(const ScanlineFrame& frame, ActiveEdge& edge,
                          const WalkDistance& walked) {
  // Lines walked since activation, and the eye-space parameter t along the edge that puts its
  // projection there.
  edge.accumulator += static_cast<float>(
      (65536.0 * walked.wholeSubLines + static_cast<double>(walked.fraction)) * 0x1p-18);
  const double a = edge.accumulator;
  const double sy = frame.quarter.scaleY;
  const double dy = edge.eyeDelta.y, dz = edge.eyeDelta.z;
  double t;
  if (frame.depth.perspective) {
    const double z0 = edge.eyeCopy.z;
    const double r = z0 == 0 ? 0 : edge.eyeCopy.y / z0;
    const double denominator = dy * sy - sy * r * dz - dz * a;
    t = denominator == 0 ? 1 : z0 * a / denominator;
  } else {
    const double denominator = dy * sy;
    t = denominator == 0 ? 1 : a / denominator;
  }
  if (t > 1) t = 1;
  edge.eyeStart = edge.eyeCopy + edge.eyeDelta * t;
  for (AttributeRecord* record = edge.attributes; record; record = record->next) {
    const bool perLine = record->layer && record->layer->flags.Has(LayerFlag::ScreenProjected);
    const double along = perLine ? a : t;
    for (AttributeChannel* c : {&record->s, &record->t, &record->w}) {
      c->value = Truncate<int32_t>(c->start + c->delta * along);
    }
  }
}

/// Moves the edge's other interpolants, its eye point and its attributes as far as x moved.
/// Inline: every walk of every edge ends here.
[[gnu::always_inline]] inline void FollowWalk(const ScanlineFrame& frame,
                                              const EdgeChannels& channels, ActiveEdge& edge,
                                              const WalkDistance& walked) {
  AdvanceBy(edge.depth, walked);
  if (walked.fraction == 0) {
    const auto subLines = static_cast<uint32_t>(walked.wholeSubLines);
    if (channels.smooth) {
      AdvanceWholeChannels<3>(edge, channels.normals, subLines);
    } else {
      AdvanceWholeChannels<4>(edge, channels.normals, subLines);
    }
  } else if (channels.smooth) {
    AdvanceChannels<3>(edge, channels.normals, walked);
  } else {
    AdvanceChannels<4>(edge, channels.normals, walked);
  }
  if (channels.tangents && edge.textureSteps) {
    for (FixedStepper& v : edge.textureSteps->vectorA) AdvanceBy(v, walked);
    for (FixedStepper& v : edge.textureSteps->vectorB) AdvanceBy(v, walked);
  }
  if (channels.eyePoints) FollowWalkInEyeSpace(frame, edge, walked);
}

/// Copies the values of `from` into the records of `to`, which has at least as many.
void CopyAttributeValues(const AttributeRecord* from, AttributeRecord* to) {
  for (; from && to; from = from->next, to = to->next) {
    AttributeRecord* next = to->next;
    *to = *from;
    to->next = next;
  }
}

/// Three lists of `count` attribute records that a polygon's line walk works in.
class ScratchAttributes {
 public:
  ScratchAttributes(FrameArena& arena, uint16_t count) : arena_(arena) {
    if (count == 0) return;
    for (AttributeRecord*& list : lists_) {
      for (uint16_t i = 0; i < count; ++i) {
        AttributeRecord* record = arena.Take<AttributeRecord>();
        if (!record) return;
        record->next = list;
        list = record;
      }
    }
  }
  ScratchAttributes(const ScratchAttributes&) = delete;
  ScratchAttributes& operator=(const ScratchAttributes&) = delete;
  ~ScratchAttributes() {
    // Most polygons have no layers and take no lists.
    if (!lists_[0]) return;
    for (AttributeRecord* list : lists_) {
      while (list) arena_.Give(std::exchange(list, list->next));
    }
  }

  static constexpr size_t kListCount = 3;
  AttributeRecord* List(size_t i) const { return lists_[i]; }

 private:
  FrameArena& arena_;
  std::array<AttributeRecord*, kListCount> lists_{};
};

/// An edge that no span group took as its left or right one: all of its interpolants are zero.
constexpr ActiveEdge kUntakenEdge{};

/// Copies of edges from before their walk, each slot with its own list of scratch attributes. The
/// slots outlive the groups of a line, so that taking an edge as a group's left or right one is
/// a matter of naming its slot rather than copying it again.
class TopSlots {
 public:
  static constexpr size_t kCount = ScratchAttributes::kListCount;

  /// `leadingOnly`: the span shader reads no more of the copies than `kLeadingBytes`.
  TopSlots(const ScratchAttributes& scratch, bool leadingOnly) : leadingOnly_(leadingOnly) {
    for (size_t i = 0; i < kCount; ++i) lists_[i] = scratch.List(i);
  }
  /// Slots for `CopyLeading` alone, without attribute lists.
  TopSlots() : leadingOnly_(true) {}

  /// An edge's position, depth, colours and normals: all that the vertex-colour shader reads of
  /// a polygon without layers.
  static constexpr size_t kLeadingBytes = offsetof(ActiveEdge, eyeStart);

  const ActiveEdge& operator[](size_t slot) const { return slots_.edges[slot]; }

  /// Puts a copy of `edge`, its attribute values in the slot's own list, into `slot`.
  void CopyInto(size_t slot, const ActiveEdge& edge) {
    if (leadingOnly_) {
      CopyLeading(slot, edge);
      return;
    }
    slots_.edges[slot] = edge;
    CopyAttributeValues(edge.attributes, lists_[slot]);
    slots_.edges[slot].attributes = lists_[slot];
  }
  /// Puts the leading fields of `edge` into `slot`.
  void CopyLeading(size_t slot, const ActiveEdge& edge) {
    std::memcpy(static_cast<void*>(&slots_.edges[slot]), &edge, kLeadingBytes);
  }

 private:
  /// Storage that is not cleared: a slot is read only after a copy into it, and clearing the
  /// slots for every polygon on every line costs more than the rest of a short span.
  union Slots {
    Slots() {}
    std::array<ActiveEdge, kCount> edges;
  };
  Slots slots_;
  std::array<AttributeRecord*, kCount> lists_{};
  bool leadingOnly_ = false;
};

/// The left-most and right-most edges of a span group, judged by the sum of their x before and
/// after the line's walk. The bottom edges are the walked edges themselves, which the group's walk
/// no longer changes; the top ones are their copies from before the walk, in `TopSlots`.
class SpanTrackers {
 public:
  explicit SpanTrackers(TopSlots& slots) : slots_(slots) {}

  const ActiveEdge& TopLeft() const { return Top(leftSlot_); }
  const ActiveEdge& BottomLeft() const { return *bottoms_[leftSlot_]; }
  const ActiveEdge& TopRight() const { return Top(rightSlot_); }
  const ActiveEdge& BottomRight() const { return *bottoms_[rightSlot_]; }

  DepthCode nearest = kDepthCodeEmpty;

  /// Copies `edge` before its walk into a slot that neither the left nor the right edge holds.
  const ActiveEdge& Hold(const ActiveEdge& edge) {
    // The lowest slot that neither side names; an unnamed side names the slot past the last.
    const unsigned named = 1u << leftSlot_ | 1u << rightSlot_;
    held_ = static_cast<size_t>(std::countr_zero(~named));
    slots_.CopyInto(held_, edge);
    bottoms_[held_] = &edge;
    return slots_[held_];
  }

  /// Takes the held edge, now walked, as the left or the right one (or both) when it lies
  /// further out.
  void Consider() {
    // When both sides take it they share the slot: nothing writes to a slot that either side
    // names, and the next hold goes to the third one. The choices are masked in rather than
    // branched on, as which edge lies further out follows no pattern.
    const int64_t sum = int64_t{slots_[held_].x.value} + bottoms_[held_]->x.value;
    leftSlot_ ^= (leftSlot_ ^ held_) & -static_cast<size_t>(sum < leftSum_);
    rightSlot_ ^= (rightSlot_ ^ held_) & -static_cast<size_t>(sum >= rightSum_);
    leftSum_ = std::min(leftSum_, sum);
    rightSum_ = std::max(rightSum_, sum);
  }

 private:
  static constexpr size_t kNoSlot = TopSlots::kCount;

  const ActiveEdge& Top(size_t slot) const { return slot == kNoSlot ? kUntakenEdge : slots_[slot]; }

  TopSlots& slots_;
  // The sums of two 16.16 values, exact.
  int64_t leftSum_ = int64_t{2} * INT32_MAX;
  int64_t rightSum_ = 0;
  size_t leftSlot_ = kNoSlot;
  size_t rightSlot_ = kNoSlot;
  size_t held_ = 0;
  /// The edge held in each slot, walked: the bottom edge of the side that takes the slot.
  std::array<const ActiveEdge*, kNoSlot + 1> bottoms_{&kUntakenEdge, &kUntakenEdge, &kUntakenEdge,
                                                      &kUntakenEdge};
};

void GiveActiveEdge(FrameArena& arena, ActiveEdge* edge) {
  while (AttributeRecord* record = edge->attributes) {
    edge->attributes = record->next;
    arena.Give(record);
  }
  arena.Give(edge->textureSteps);
  arena.Give(edge);
}

/// Sorts the polygon's active edges by x, then slope, keeping equal keys in order.
void SortActiveEdges(ScanPolygon& polygon) {
  ActiveEdge* sorted = nullptr;
  while (ActiveEdge* edge = polygon.activeEdges) {
    polygon.activeEdges = edge->next;
    ActiveEdge** link = &sorted;
    while (*link && ((*link)->x.value < edge->x.value ||
                     ((*link)->x.value == edge->x.value && (*link)->slope <= edge->slope))) {
      link = &(*link)->next;
    }
    edge->next = *link;
    *link = edge;
  }
  polygon.activeEdges = sorted;
}

/// True when every pixel from left to right already holds something nearer than the group.
bool GroupIsHidden(const ScanlineFrame& frame, const SpanEdges& span, DepthCode nearest) {
  const LineRect& viewport = frame.view.viewport;
  const int32_t first =
      std::max(std::min(span.topLeft.x.value, span.bottomLeft.x.value) >> 18, viewport.left);
  const int32_t last =
      std::min(std::max(span.topRight.x.value, span.bottomRight.x.value) >> 18, viewport.right);
  const int32_t limit = int32_t{nearest} - frame.depthBias;
  for (int32_t x = first; x <= last; ++x) {
    if (frame.lines.depth[static_cast<size_t>(x)] > limit) return false;
  }
  return true;
}

/// `AddCoverageRun`, inline for the walk: a polygon's line adds up to eight runs.
inline void AddRun(std::span<CoverageMask> coverage, int subLine, int32_t firstQuarter,
                   int32_t endQuarter, PixelRange& touched) {
  if (firstQuarter >= endQuarter) return;
  const auto v = static_cast<CoverageMask>(0xF << (4 * subLine));
  const int32_t pa = firstQuarter >> 2;
  const int32_t pb = endQuarter >> 2;
  const auto leftPart = static_cast<CoverageMask>(v & (v << (firstQuarter & 3)));
  const auto rightPart = static_cast<CoverageMask>(v & (v >> (4 - (endQuarter & 3))));
  // The run covers a quarter of every pixel from pa to the one that holds its last quarter, and
  // nothing of pixel pb when it ends on pb's left boundary.
  touched.first = std::min(touched.first, pa);
  touched.last = std::max(touched.last, (endQuarter - 1) >> 2);
  if (pa == pb) {
    coverage[static_cast<size_t>(pa)] |= leftPart & rightPart;
    return;
  }
  coverage[static_cast<size_t>(pa)] |= leftPart;
  for (int32_t p = pa + 1; p < pb; ++p) coverage[static_cast<size_t>(p)] |= v;
  if (rightPart != 0) coverage[static_cast<size_t>(pb)] |= rightPart;
}

/// Rounds crossings to quarter pixels, kept within the viewport.
class QuarterRounding {
 public:
  explicit QuarterRounding(const LineRect& viewport)
      : left_(viewport.left * 4), end_((viewport.right + 1) * 4) {
    // `RunsBetween` narrows crossings to 16 bits, where those far left saturate to quarter 0:
    // that still rounds them to the viewport's left only while it lies at 0 or right of it.
    assert(viewport.left >= 0 && viewport.right < kMaxLineWidth);
  }
  int32_t operator()(int32_t x) const {
    return static_cast<int32_t>(std::clamp<int64_t>((int64_t{x} + kFixedHalf) >> 16, left_, end_));
  }

  /// The run on each sub-line k between crossings `a[k]` and `b[k]`, in either order.
  void RunsBetween(const std::array<int32_t, kSubLines>& a, const std::array<int32_t, kSubLines>& b,
                   SubLineQuarters& from, SubLineQuarters& to) const {
    // The four sub-lines side by side. A crossing rounds to the nearest quarter as its whole
    // part plus the top bit of its fraction, which cannot overflow as adding a half would. The
    // quarters of both crossings then go into one register as 16-bit numbers less `kNarrowBias`,
    // where one instruction holds all eight within the viewport and one more takes the smaller
    // or the larger of each pair. Every quarter of a viewport fits, from 0 to `kNarrowBias` +
    // 32,767; those too far left for 16 bits saturate to the smallest, still left of it.
    const auto narrowQuarters = [](const std::array<int32_t, kSubLines>& x) {
      const auto lanes = std::bit_cast<FourInts>(x);
      return std::bit_cast<__m128i>((lanes >> 16) + (lanes >> 15 & 1) - kNarrowBias);
    };
    const __m128i both = _mm_packs_epi32(narrowQuarters(a), narrowQuarters(b));
    const __m128i inside = _mm_min_epi16(_mm_max_epi16(both, narrowLeft_), narrowEnd_);
    const __m128i swapped = _mm_shuffle_epi32(inside, _MM_SHUFFLE(1, 0, 3, 2));
    const auto widen = [](__m128i narrow) {
      const FourInts lanes = std::bit_cast<FourInts>(_mm_unpacklo_epi16(narrow, narrow)) >> 16;
      return std::bit_cast<SubLineQuarters>(lanes + kNarrowBias);
    };
    from = widen(_mm_min_epi16(inside, swapped));
    to = widen(_mm_max_epi16(inside, swapped));
  }

 private:
  static constexpr int32_t kNarrowBias = 0x8000;
  static_assert(4 * (kMaxLineWidth + 1) <= kNarrowBias + INT16_MAX,
                "the quarters of a line fit in 16 bits less the bias");

  static __m128i Narrow(int32_t quarter) {
    return _mm_set1_epi16(static_cast<int16_t>(quarter - kNarrowBias));
  }

  int32_t left_, end_;
  __m128i narrowLeft_ = Narrow(left_), narrowEnd_ = Narrow(end_);
};

/// Pixels of the window that `WriteWindow` writes as a whole: as wide as most spans of small
/// polygons.
constexpr int32_t kWindowPixels = 16;
constexpr int32_t kWindowQuarters = 4 * kWindowPixels;

/// One run on each sub-line as a word of quarter bits across a window: bit 4i + q is quarter q of
/// window pixel i.
using WindowWords = std::array<uint64_t, kSubLines>;

/// Stores the masks of a window's pixels from its words.
inline void StoreWindow(CoverageMask* window, const WindowWords& words) {
  // Sub-lines 0 and 2 side by side in one register, 1 and 3 in the other: then each step below
  // works on the low and the high bytes of the masks at once.
  const __m128i upper =
      _mm_set_epi64x(static_cast<int64_t>(words[2]), static_cast<int64_t>(words[0]));
  const __m128i lower =
      _mm_set_epi64x(static_cast<int64_t>(words[3]), static_cast<int64_t>(words[1]));
  // The nibbles of two sub-lines side by side: byte b holds pixel 2b (even) or 2b + 1 (odd), of
  // the masks' low bytes in the low half and of their high bytes in the high half.
  const __m128i lowNibbles = _mm_set1_epi8(0x0F);
  const __m128i even = _mm_or_si128(_mm_and_si128(upper, lowNibbles),
                                    _mm_slli_epi16(_mm_and_si128(lower, lowNibbles), 4));
  const __m128i odd = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(upper, 4), lowNibbles),
                                   _mm_andnot_si128(lowNibbles, lower));
  // The low bytes of the masks in pixel order, then their high bytes, then both side by side.
  const __m128i lowBytes = _mm_unpacklo_epi8(even, odd);
  const __m128i highBytes = _mm_unpackhi_epi8(even, odd);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(window), _mm_unpacklo_epi8(lowBytes, highBytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(window + 8), _mm_unpackhi_epi8(lowBytes, highBytes));
}

/// Bit q is set for the quarters q < n of a window, for n = 0 .. `kWindowQuarters`.
constexpr auto kQuartersBelow = [] {
  std::array<uint64_t, kWindowQuarters + 1> bits{};
  for (size_t n = 1; n < bits.size(); ++n) bits[n] = bits[n - 1] << 1 | 1;
  return bits;
}();

/// The bits of quarters `first` <= q < `end` of a window, both within 0..`kWindowQuarters`.
uint64_t QuarterBits(int32_t first, int32_t end) {
  return kQuartersBelow[static_cast<size_t>(end)] - kQuartersBelow[static_cast<size_t>(first)];
}

/// Writes the masks of the window from `window` of runs that lie within it, from quarters
/// `from` to `to` (`from` <= `to`), as on most lines of small polygons. Inline: the runs arrive
/// in registers.
[[gnu::always_inline]] inline void WriteWindow(CoverageMask* window, int32_t windowQuarter,
                                               const SubLineQuarters& from,
                                               const SubLineQuarters& to) {
  // The runs' ends within the window, 0 to `kWindowQuarters`, as 16-bit lanes: where they start
  // in lanes 0 to 3, where they end in lanes 4 to 7.
  const FourInts offset = FourInts{} + windowQuarter;
  const __m128i ends =
      _mm_packs_epi32(std::bit_cast<__m128i>(std::bit_cast<FourInts>(from) - offset),
                      std::bit_cast<__m128i>(std::bit_cast<FourInts>(to) - offset));
  const WindowWords words{QuarterBits(_mm_extract_epi16(ends, 0), _mm_extract_epi16(ends, 4)),
                          QuarterBits(_mm_extract_epi16(ends, 1), _mm_extract_epi16(ends, 5)),
                          QuarterBits(_mm_extract_epi16(ends, 2), _mm_extract_epi16(ends, 6)),
                          QuarterBits(_mm_extract_epi16(ends, 3), _mm_extract_epi16(ends, 7))};
  StoreWindow(window, words);
}

/// Writes the masks of the window from `window` of the parts of the runs inside it. The masks
/// are exact for every pixel of the window, so windows may overlap each other and the pixels
/// that the runs cover whole.
void WriteClippedWindow(CoverageMask* window, int32_t windowQuarter, const SubLineQuarters& from,
                        const SubLineQuarters& to) {
  WindowWords words;
  for (size_t k = 0; k < kSubLines; ++k) {
    words[k] = QuarterBits(std::clamp(from[k] - windowQuarter, 0, kWindowQuarters),
                           std::clamp(to[k] - windowQuarter, 0, kWindowQuarters));
  }
  StoreWindow(window, words);
}

/// Writes the masks of pixels `first` to `end` (exclusive) window by window. A window that would
/// pass the buffer's end is moved back to end with it.
void WriteWindows(std::span<CoverageMask> coverage, int32_t first, int32_t end,
                  const SubLineQuarters& from, const SubLineQuarters& to) {
  const auto lastWindow = static_cast<int32_t>(coverage.size()) - kWindowPixels;
  for (int32_t pixel = first; pixel < end; pixel += kWindowPixels) {
    const int32_t at = std::min(pixel, lastWindow);
    WriteClippedWindow(coverage.data() + at, at * 4, from, to);
  }
}

/// The runs one by one, for a buffer too short for a window.
PixelRange AddRuns(std::span<CoverageMask> coverage, const SubLineQuarters& from,
                   const SubLineQuarters& to) {
  PixelRange touched;
  for (int k = 0; k < kSubLines; ++k) {
    const auto i = static_cast<size_t>(k);
    AddRun(coverage, k, from[i], to[i], touched);
  }
  return touched;
}

/// `FillRuns` for runs that do not fit in one window, or a buffer too short for one.
[[gnu::noinline]] PixelRange FillWideRuns(std::span<CoverageMask> coverage,
                                          const SubLineQuarters& from, const SubLineQuarters& to) {
  if (coverage.size() < static_cast<size_t>(kWindowPixels)) return AddRuns(coverage, from, to);
  const int32_t first = std::min(std::min(from[0], from[1]), std::min(from[2], from[3])) >> 2;
  const int32_t end = (std::max(std::max(to[0], to[1]), std::max(to[2], to[3])) + 3) >> 2;
  // The pixels that all four runs cover whole.
  const int32_t innerFirst =
      (std::max(std::max(from[0], from[1]), std::max(from[2], from[3])) + 3) >> 2;
  const int32_t innerEnd = std::min(std::min(to[0], to[1]), std::min(to[2], to[3])) >> 2;
  if (innerEnd - innerFirst > kWindowPixels) {
    WriteWindows(coverage, first, innerFirst, from, to);
    std::fill(coverage.begin() + innerFirst, coverage.begin() + innerEnd, kFullCoverage);
    WriteWindows(coverage, innerEnd, end, from, to);
  } else {
    WriteWindows(coverage, first, end, from, to);
  }
  return PixelRange{.first = first, .last = end - 1};
}

/// Fills the coverage buffer from one run on each sub-line, quarters `from` to `to` (`from` <=
/// `to`), which must lie in the buffer. Runs within one window, as on most lines of small
/// polygons, are written as one; of wider runs, the pixels that all four cover whole are filled
/// as they are when there are many of them, and windows write the pixels at the runs' ends. The
/// range returned may take in pixels of empty runs: they hold 0, as outside every fill.
[[gnu::always_inline]] inline PixelRange FillRuns(std::span<CoverageMask> coverage,
                                                  const SubLineQuarters& from,
                                                  const SubLineQuarters& to) {
  const bool run0 = from[0] < to[0], run1 = from[1] < to[1];
  const bool run2 = from[2] < to[2], run3 = from[3] < to[3];
  if (!(run0 | run1 | run2 | run3)) return {};
  const int32_t first = std::min(std::min(from[0], from[1]), std::min(from[2], from[3])) >> 2;
  const int32_t endQuarter = std::max(std::max(to[0], to[1]), std::max(to[2], to[3]));
  if ((endQuarter - first * 4 > kWindowQuarters) |
      (static_cast<size_t>(first) + kWindowPixels > coverage.size())) {
    return FillWideRuns(coverage, from, to);
  }
  WriteWindow(coverage.data() + first, first * 4, from, to);
  return PixelRange{.first = first, .last = ((endQuarter + 3) >> 2) - 1};
}

/// Clears the masks of `touched` (not empty), which every pixel of the buffer outside a group's
/// fill keeps at 0. A short range is cleared a window at a time, in a few stores.
inline void ClearCoverage(std::span<CoverageMask> coverage, const PixelRange& touched) {
  constexpr int32_t kShortRange = 2 * kWindowPixels;
  const auto lastWindow = static_cast<int64_t>(coverage.size()) - kWindowPixels;
  if (touched.last - touched.first < kShortRange && lastWindow >= 0) {
    const auto clearWindow = [&](int64_t pixel) {
      std::memset(coverage.data() + std::min(pixel, lastWindow), 0,
                  kWindowPixels * sizeof(CoverageMask));
    };
    // One window, and a second for a range wider than one.
    clearWindow(touched.first);
    if (touched.last - touched.first >= kWindowPixels) clearWindow(touched.first + kWindowPixels);
    return;
  }
  std::fill(coverage.begin() + touched.first, coverage.begin() + touched.last + 1, CoverageMask{0});
}

/// Fills the coverage buffer from the crossings, pair by pair on each sub-line.
PixelRange FillCoverage(ScanlineFrame& frame, CrossingTable& crossings) {
  const QuarterRounding quarter(frame.view.viewport);
  if (crossings.OnePairAtMostOnEach()) {
    // The common case of one run at most on every sub-line, as on the lines where a small
    // polygon's edges start or end. A pair needs no sorting: a run takes its crossings in either
    // order. A sub-line without one gets an empty run at a crossing of another.
    int paired = 0;
    while (crossings.Count(paired) == 0) ++paired;
    std::array<int32_t, kSubLines> a, b;
    for (int k = 0; k < kSubLines; ++k) {
      const auto i = static_cast<size_t>(k);
      const int row = crossings.Count(k) == 0 ? paired : k;
      a[i] = crossings.At(row, 0);
      b[i] = crossings.At(row, row == k ? 1 : 0);
    }
    SubLineQuarters from, to;
    quarter.RunsBetween(a, b, from, to);
    return FillRuns(frame.lines.coverage, from, to);
  }
  PixelRange touched;
  for (int k = 0; k < kSubLines; ++k) {
    const std::span<int32_t> row = crossings.Sorted(k);
    for (size_t i = 0; i + 1 < row.size(); i += 2) {
      AddRun(frame.lines.coverage, k, quarter(row[i]), quarter(row[i + 1]), touched);
    }
  }
  return touched;
}

bool TakesSpanShader(const ScanPolygon& polygon) {
  return polygon.flags.Has(ScanPolygonFlag::PerPixelShading) &&
         !polygon.flags.Has(ScanPolygonFlag::HoldOut);
}

/// True when the polygon's spans read only the leading fields of their edges: drawn from vertex
/// colours with no texture layers, they need no eye points, attributes or texture steps. This is
/// what the spans read, so it follows the vertex-colour shader's own test for layers, which takes
/// a polygon without a layer list as plain. What the edges carry is decided from the flags and
/// counts alone (`EdgeChannels`): a layer count without a list still steps eye points, and
/// highlight channels step normals, so `CarriesColoursOnly`, which skips that set-up, is the
/// narrower test.
bool ReadsLeadingEdgeFields(const ScanPolygon& polygon) {
  return !TakesSpanShader(polygon) &&
         (polygon.flags.Has(ScanPolygonFlag::HoldOut) || !polygon.layers ||
          polygon.layerCount == 0 || (polygon.layerBits.Bits() & kTexturedLayerMask) == 0);
}

void ShadeGroup(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges) {
  if (TakesSpanShader(polygon)) {
    ShadeSpan(frame, polygon, edges);
  } else {
    ShadeSpanVertexColours(frame, polygon, edges);
  }
}

/// The edges that a polygon's line walk passed: those that ended, unlinked from the polygon, and
/// whether those that stay are still in order of x.
class EdgeSweep {
 public:
  /// Moves `link` past its walked edge, or unlinks the edge when it has ended.
  void Pass(ActiveEdge**& link) {
    ActiveEdge& edge = **link;
    if (HasEnded(edge)) {
      *link = edge.next;
      edge.next = ended_;
      ended_ = &edge;
      return;
    }
    if (edge.x.value < largestKeptX_) outOfOrder_ = true;
    largestKeptX_ = std::max(largestKeptX_, edge.x.value);
    link = &edge.next;
  }

  /// Frees the ended edges and sorts the polygon's others when they fell out of order.
  void Finish(FrameArena& arena, ScanPolygon& polygon) {
    while (ended_) GiveActiveEdge(arena, std::exchange(ended_, ended_->next));
    if (outOfOrder_) SortActiveEdges(polygon);
  }

 private:
  ActiveEdge* ended_ = nullptr;
  Fixed16 largestKeptX_ = 0;
  bool outOfOrder_ = false;
};

/// Fills a span group between `edges`, nearest at depth `nearest`, whose crossings paired up with
/// `fill`, shades it, and clears the coverage it made. False when the arena ran out of memory on
/// the way.
template <class Fill>
bool ShadeClosedGroup(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges,
                      DepthCode nearest, Fill fill) {
  if (polygon.flags.Has(ScanPolygonFlag::NoPixelYet)) {
    if (GroupIsHidden(frame, edges, nearest)) return true;
    polygon.flags.Clear(ScanPolygonFlag::NoPixelYet);
  }
  const PixelRange touched = fill();
  if (touched.IsEmpty()) return true;
  ShadeGroup(frame, polygon, edges);
  ClearCoverage(frame.lines.coverage, touched);
  return !frame.OutOfMemory();
}

/// What a walk of a polygon's line works with. The scratch lists may run the arena out of memory:
/// then the polygon is left as it is for this line.
struct LineSetup {
  LineSetup(ScanlineFrame& frame, const ScanPolygon& polygon)
      : channels(frame, polygon),
        scratch(frame.arena, channels.layerCount),
        tops(scratch, ReadsLeadingEdgeFields(polygon)) {}

  const EdgeChannels channels;
  const ScratchAttributes scratch;
  TopSlots tops;
};

/// True when the polygon has two edges on the line: then they form one span, or none where their
/// crossings do not pair up. Picture passes, which park edges, take the general walk.
bool IsTwoEdgeLine(const ScanlineFrame& frame, const ScanPolygon& polygon) {
  const ActiveEdge* first = polygon.activeEdges;
  const ActiveEdge* second = first ? first->next : nullptr;
  return second && !second->next && !frame.output.picturePass;
}

/// True when the polygon's edges carry nothing beyond position, depth and colours, and its spans
/// read no more of them: a hold-out, or a polygon drawn from vertex colours without layers or
/// highlight channels. Its line walk then needs no set-up: `EdgeChannels{}`, no scratch lists,
/// and copies of the leading fields.
bool CarriesColoursOnly(const ScanPolygon& polygon) {
  if (polygon.flags.Has(ScanPolygonFlag::HoldOut)) return true;
  return !polygon.flags.HasAny(ScanPolygonFlag::PerPixelShading,
                               ScanPolygonFlag::HighlightChannels) &&
         polygon.layerCount == 0 && (polygon.layerBits.Bits() & kTexturedLayerMask) == 0;
}

/// The position, depth and colour channels of a `CarriesColoursOnly` polygon.
constexpr EdgeChannels kColourChannels{};

/// The walk of `ShadeTwoEdgeLine` with the channels and the top slots it works with. With
/// `kLeadingOnly` the slots take the leading fields of the edges alone.
template <bool kWholeLine, bool kLeadingOnly>
[[gnu::always_inline]] inline RenderResult WalkTwoEdgeLine(ScanlineFrame& frame,
                                                           ScanPolygon& polygon,
                                                           const EdgeChannels& channels,
                                                           TopSlots& tops) {
  ActiveEdge& first = *polygon.activeEdges;
  ActiveEdge& second = *first.next;
  std::array<EdgeCrossings, 2> crossings;
  // Each edge keeps its copy from before the walk in the slot of its place, and the sum of its x
  // before and after it.
  std::array<int64_t, 2> sums;
#pragma GCC unroll 2
  for (size_t slot = 0; slot < 2; ++slot) {
    ActiveEdge& edge = slot == 0 ? first : second;
    if constexpr (kLeadingOnly) {
      tops.CopyLeading(slot, edge);
    } else {
      tops.CopyInto(slot, edge);
    }
    if constexpr (kWholeLine) {
      WalkWholeLine(
          edge, [&row = crossings[slot].x](int k, int32_t x) { row[static_cast<size_t>(k)] = x; });
      FollowWalk(frame, channels, edge, {.wholeSubLines = kSubLines});
    } else if (CrossesWholeLine(edge, frame.currentLine)) {
      // Where one edge starts or ends, the other mostly runs through the whole line.
      WalkWholeLine(edge, [&](int k, int32_t x) { crossings[slot].Put(k, x); });
      FollowWalk(frame, channels, edge, {.wholeSubLines = kSubLines});
    } else {
      WalkDistance walked;
      WalkSubLines(edge, frame.currentLine, walked,
                   [&](int k, int64_t x) { crossings[slot].Put(k, CrossingTable::Crossing(x)); });
      FollowWalk(frame, channels, edge, walked);
    }
    sums[slot] = int64_t{tops[slot].x.value} + edge.x.value;
  }
  // The nearest depth of the edges before and after the walk, which only the hidden-polygon test
  // reads.
  const DepthCode nearest = polygon.flags.Has(ScanPolygonFlag::NoPixelYet)
                                ? std::min({tops[0].depth.Code(), first.depth.Code(),
                                            tops[1].depth.Code(), second.depth.Code()})
                                : kDepthCodeEmpty;
  const int64_t firstSum = sums[0], secondSum = sums[1];

  // The span trackers' choice: the first edge is the left one unless both its x are the largest,
  // and the right one unless its sum is negative; the second takes a side from it when it lies
  // further out, or on the right when they lie alike.
  constexpr int64_t kNoLeftSum = int64_t{2} * INT32_MAX;
  const bool firstLeft = firstSum < kNoLeftSum, firstRight = firstSum >= 0;
  const bool secondLeft = secondSum < std::min(firstSum, kNoLeftSum);
  const bool secondRight = secondSum >= std::max(firstSum, int64_t{0});
  const auto side = [&](bool firstTakes, bool secondTakes, const ActiveEdge*& top) {
    top = secondTakes ? &tops[1] : firstTakes ? &tops[0] : &kUntakenEdge;
    return secondTakes ? &second : firstTakes ? &first : &kUntakenEdge;
  };
  const ActiveEdge *topLeft, *topRight;
  const ActiveEdge* bottomLeft = side(firstLeft, secondLeft, topLeft);
  const ActiveEdge* bottomRight = side(firstRight, secondRight, topRight);
  const SpanEdges edges{*topLeft, *bottomLeft, *topRight, *bottomRight};

  EdgeSweep sweep;
  ActiveEdge** link = &polygon.activeEdges;
  sweep.Pass(link);
  sweep.Pass(link);
  bool shaded = true;
  // An edge that crosses no sub-line closes a group of its own, with nothing in it; edges that
  // cross different sub-lines leave crossings unpaired. Neither fills anything.
  const unsigned crossed = crossings[0].crossed;
  if (kWholeLine || (crossed != 0 && crossed == crossings[1].crossed)) {
    shaded = ShadeClosedGroup(frame, polygon, edges, nearest, [&] {
      std::array<int32_t, kSubLines>&a = crossings[0].x, &b = crossings[1].x;
      if constexpr (!kWholeLine) {
        // A sub-line that neither edge crosses gets an empty run where another one starts.
        const size_t paired = static_cast<size_t>(std::countr_zero(crossed));
        const FourInts missing = ~LanesOfBits(crossed);
        const FourInts start = FourInts{} + a[paired];
        const auto fillIn = [&](std::array<int32_t, kSubLines>& x) {
          x = std::bit_cast<std::array<int32_t, kSubLines>>(
              Select(missing, start, std::bit_cast<FourInts>(x)));
        };
        fillIn(a);
        fillIn(b);
      }
      SubLineQuarters from, to;
      QuarterRounding(frame.view.viewport).RunsBetween(a, b, from, to);
      return FillRuns(frame.lines.coverage, from, to);
    });
  }
  sweep.Finish(frame.arena, polygon);
  return shaded ? RenderResult::Done : RenderResult::OutOfMemory;
}

/// The general walk for an `IsTwoEdgeLine` line, without the crossing table or the span trackers:
/// the edges cross each sub-line once at most, and their crossings pair up when they cross the
/// same sub-lines. `kWholeLine`: both edges run through the whole line, as on most lines of a
/// polygon.
template <bool kWholeLine>
[[gnu::noinline]] RenderResult ShadeTwoEdgeLine(ScanlineFrame& frame, ScanPolygon& polygon) {
  if (CarriesColoursOnly(polygon)) {
    // Most polygons: the set-up would take no lists and step no further channels.
    assert(EdgeChannels(frame, polygon) == kColourChannels && ReadsLeadingEdgeFields(polygon));
    if (frame.OutOfMemory()) return RenderResult::Done;
    TopSlots tops;
    return WalkTwoEdgeLine<kWholeLine, true>(frame, polygon, kColourChannels, tops);
  }
  LineSetup setup(frame, polygon);
  if (frame.OutOfMemory()) return RenderResult::Done;
  return WalkTwoEdgeLine<kWholeLine, false>(frame, polygon, setup.channels, setup.tops);
}

/// The span trackers' choice among the edges of a group, taken in list order by the sum of their
/// x before and after the walk: the left edge is the first with the smallest sum, the right one the
/// last with the largest, as `SpanTrackers` chooses them.
class SideChoice {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  void Consider(size_t edge, int64_t sum) {
    if (sum < leftSum_) left = edge, leftSum_ = sum;
    if (sum >= rightSum_) right = edge, rightSum_ = sum;
  }

  size_t left = kNone;
  size_t right = kNone;

 private:
  int64_t leftSum_ = int64_t{2} * INT32_MAX;
  int64_t rightSum_ = 0;
};

/// A line on which the polygon has three edges, as on the line of a triangle's middle corner,
/// where one edge ends and the next starts: the general walk's groups, trackers and crossing
/// table, worked out for three edges that cross each sub-line once at most. Picture passes,
/// which park edges, take the general walk.
bool IsThreeEdgeLine(const ScanlineFrame& frame, const ScanPolygon& polygon) {
  const ActiveEdge* first = polygon.activeEdges;
  const ActiveEdge* second = first ? first->next : nullptr;
  const ActiveEdge* third = second ? second->next : nullptr;
  return third && !third->next && !frame.output.picturePass;
}

/// Walks the line of an `IsThreeEdgeLine` polygon. Each edge keeps its copy from before the walk
/// in the slot of its place. A group closes after the edge that leaves every sub-line with an even
/// crossing count: the first two edges when they cross the same sub-lines, else all three when
/// each sub-line has two crossings or none; a group of one edge crosses nothing and fills nothing.
[[gnu::noinline]] RenderResult ShadeThreeEdgeLine(ScanlineFrame& frame, ScanPolygon& polygon) {
  LineSetup setup(frame, polygon);
  if (frame.OutOfMemory()) return RenderResult::Done;
  TopSlots& tops = setup.tops;
  constexpr size_t kEdges = 3;
  std::array<ActiveEdge*, kEdges> edges;
  edges[0] = polygon.activeEdges;
  edges[1] = edges[0]->next;
  edges[2] = edges[1]->next;
  std::array<EdgeCrossings, kEdges> crossings;
  std::array<int64_t, kEdges> sums;
  std::array<DepthCode, kEdges> nearest;
  for (size_t i = 0; i < kEdges; ++i) {
    ActiveEdge& edge = *edges[i];
    tops.CopyInto(i, edge);
    const DepthCode before = edge.depth.Code();
    WalkDistance walked;
    WalkEdge(edge, frame.currentLine, crossings[i], walked);
    FollowWalk(frame, setup.channels, edge, walked);
    nearest[i] = std::min(before, edge.depth.Code());
    sums[i] = int64_t{tops[i].x.value} + edge.x.value;
  }

  // The group to shade: edges first..last, with a middle one when last is two on.
  const unsigned c0 = crossings[0].crossed, c1 = crossings[1].crossed, c2 = crossings[2].crossed;
  size_t first = 0, last = 0;
  if (c0 == 0) {
    if (c1 != 0 && c1 == c2) first = 1, last = 2;
  } else if (c0 == c1) {
    last = 1;
  } else if ((c0 ^ c1) == c2) {
    last = 2;
  }

  EdgeSweep sweep;
  ActiveEdge** link = &polygon.activeEdges;
  for (size_t i = 0; i < kEdges; ++i) sweep.Pass(link);
  bool shaded = true;
  if (last != first) {
    SideChoice sides;
    DepthCode groupNearest = kDepthCodeEmpty;
    for (size_t i = first; i <= last; ++i) {
      sides.Consider(i, sums[i]);
      groupNearest = std::min(groupNearest, nearest[i]);
    }
    const auto top = [&](size_t i) -> const ActiveEdge& {
      return i == SideChoice::kNone ? kUntakenEdge : tops[i];
    };
    const auto bottom = [&](size_t i) -> const ActiveEdge& {
      return i == SideChoice::kNone ? kUntakenEdge : *edges[i];
    };
    const SpanEdges span{top(sides.left), bottom(sides.left), top(sides.right),
                         bottom(sides.right)};
    shaded = ShadeClosedGroup(frame, polygon, span, groupNearest, [&] {
      // Each crossed sub-line holds two crossings: of the first and the last edge, or of the
      // middle one where either misses it. A sub-line that none crosses gets an empty run where
      // another one starts.
      // The four sub-lines side by side, a lane set where an edge crossed its sub-line.
      const EdgeCrossings &from = crossings[first], &to = crossings[last];
      const EdgeCrossings& middle = crossings[first + 1];
      const auto xs = [](const EdgeCrossings& c) { return std::bit_cast<FourInts>(c.x); };
      FourInts a = Select(LanesOfBits(from.crossed), xs(from), xs(middle));
      FourInts b = Select(LanesOfBits(to.crossed), xs(to), xs(middle));
      const unsigned crossed = from.crossed | to.crossed;
      const FourInts empty = FourInts{} + a[std::countr_zero(crossed)];
      a = Select(LanesOfBits(crossed), a, empty);
      b = Select(LanesOfBits(crossed), b, empty);
      SubLineQuarters runFrom, runTo;
      QuarterRounding(frame.view.viewport)
          .RunsBetween(std::bit_cast<std::array<int32_t, kSubLines>>(a),
                       std::bit_cast<std::array<int32_t, kSubLines>>(b), runFrom, runTo);
      return FillRuns(frame.lines.coverage, runFrom, runTo);
    });
  }
  sweep.Finish(frame.arena, polygon);
  return shaded ? RenderResult::Done : RenderResult::OutOfMemory;
}

/// The walk of any line: span group by span group, edges in list order.
[[gnu::noinline]] RenderResult ShadeLine(ScanlineFrame& frame, ScanPolygon& polygon) {
  LineSetup setup(frame, polygon);
  if (frame.OutOfMemory()) return RenderResult::Done;
  const EdgeChannels& channels = setup.channels;
  RenderResult result = RenderResult::Done;
  CrossingTable crossings;
  EdgeSweep sweep;
  ActiveEdge** link = &polygon.activeEdges;
  while (*link) {
    // One span group: edges in list order until every sub-line has an even crossing count.
    crossings.Clear();
    SpanTrackers span(setup.tops);
    bool closed = false;
    while (*link && !closed) {
      ActiveEdge& edge = **link;
      PrefetchRecord(edge.next);
      const ActiveEdge& before = span.Hold(edge);
      span.nearest = std::min(span.nearest, before.depth.Code());

      WalkDistance walked;
      ParkOffPictureEdge(frame, edge);
      if (!WalkEdge(edge, frame.currentLine, crossings, walked)) {
        result = RenderResult::TooManyCrossings;
      }
      ParkOffPictureEdge(frame, edge);
      FollowWalk(frame, channels, edge, walked);

      span.Consider();
      span.nearest = std::min(span.nearest, edge.depth.Code());
      sweep.Pass(link);
      closed = crossings.AllEven();
    }
    // Edges that ran out before the crossings paired up fill nothing; after an overflow the
    // crossings are incomplete, so the line's coverage of this polygon is dropped.
    if (!closed || result == RenderResult::TooManyCrossings || crossings.IsEmpty()) continue;
    const SpanEdges edges{span.TopLeft(), span.BottomLeft(), span.TopRight(), span.BottomRight()};
    if (!ShadeClosedGroup(frame, polygon, edges, span.nearest,
                          [&] { return FillCoverage(frame, crossings); })) {
      result = RenderResult::OutOfMemory;
      break;
    }
  }
  sweep.Finish(frame.arena, polygon);
  return result;
}

/// Walks the polygon's line the cheapest way that its edges allow. Inline in the scan of the
/// active polygons, which calls it for every polygon on every line.
[[gnu::always_inline]] inline RenderResult ShadePolygonLine(ScanlineFrame& frame,
                                                            ScanPolygon& polygon) {
  if (IsTwoEdgeLine(frame, polygon)) {
    const bool firstWhole = CrossesWholeLine(*polygon.activeEdges, frame.currentLine);
    const bool secondWhole = CrossesWholeLine(*polygon.activeEdges->next, frame.currentLine);
    return (firstWhole & secondWhole) ? ShadeTwoEdgeLine<true>(frame, polygon)
                                      : ShadeTwoEdgeLine<false>(frame, polygon);
  }
  if (IsThreeEdgeLine(frame, polygon)) return ShadeThreeEdgeLine(frame, polygon);
  return ShadeLine(frame, polygon);
}

}  // namespace

void AddCoverageRun(std::span<CoverageMask> coverage, int subLine, int32_t firstQuarter,
                    int32_t endQuarter, PixelRange& touched) {
  AddRun(coverage, subLine, firstQuarter, endQuarter, touched);
}

void AdvanceEdgeColours(ActiveEdge& edge, uint32_t subLines) { AdvanceFourColours(edge, subLines); }

PixelRange FillCoverageRuns(std::span<CoverageMask> coverage, const SubLineQuarters& from,
                            const SubLineQuarters& to) {
  return FillRuns(coverage, from, to);
}

void ReleaseScanPolygon(ScanlineFrame& frame, ScanPolygon& polygon) {
  if (!polygon.rayScene) {
    while (SpanRecord* layer = polygon.layers) {
      polygon.layers = layer->next;
      frame.arena.Give(layer);
    }
  }
  frame.arena.Give(&polygon);
}

namespace {

/// Fetches the cache lines of a polygon that its line's walk and spans read: the first, with its
/// lists and flags, and those from its plane on. The plane samples between them serve only the
/// activation of its edges.
void PrefetchForWalk(const ScanPolygon* polygon) {
  if (!polygon) return;
  const auto* bytes = reinterpret_cast<const char*>(polygon);
  PrefetchLine(bytes);
  constexpr size_t kFirstLate = offsetof(ScanPolygon, planeSampleCount) / kCacheLineSize;
  for (size_t line = kFirstLate; line * kCacheLineSize < sizeof(ScanPolygon); ++line) {
    PrefetchLine(bytes + line * kCacheLineSize);
  }
}

}  // namespace

RenderResult ScanActivePolygons(ScanlineFrame& frame) {
  RenderResult result = RenderResult::Done;
  ScanPolygon** link = &frame.activePolygons;
  if (const ScanPolygon* first = *link) {
    PrefetchRecord(first->activeEdges);
    if (const ScanPolygon* next = first->nextActive) {
      PrefetchForWalk(next->nextActive);
      PrefetchRecord(next->activeEdges);
    }
  }
  while (*link) {
    ScanPolygon& polygon = **link;
    // Three polygons ahead, the polygon itself; two ahead, its first edge; one ahead, its second
    // edge: each reads a record that an earlier turn fetched.
    if (const ScanPolygon* next = polygon.nextActive) {
      if (const ScanPolygon* afterNext = next->nextActive) {
        PrefetchForWalk(afterNext->nextActive);
        PrefetchRecord(afterNext->activeEdges);
      }
      if (const ActiveEdge* firstEdge = next->activeEdges) PrefetchRecord(firstEdge->next);
    }
    const RenderResult polygonResult = ShadePolygonLine(frame, polygon);
    if (polygonResult == RenderResult::OutOfMemory) return polygonResult;
    if (result == RenderResult::Done) result = polygonResult;
    if (frame.OutOfMemory()) return RenderResult::SetupFailed;
    if (!polygon.activeEdges && polygon.waitingEdges == 0) {
      *link = polygon.nextActive;
      ReleaseScanPolygon(frame, polygon);
    } else {
      link = &polygon.nextActive;
    }
  }
  return result;
}

void StepEdgesPlainPath(ScanlineFrame& frame) {
  ScanPolygon** polygonLink = &frame.activePolygons;
  while (*polygonLink) {
    ScanPolygon& polygon = **polygonLink;
    uint16_t largestKeptX = 0;
    bool outOfOrder = false;
    const auto keepOrDrop = [&](PlainActiveEdge**& link) {
      PlainActiveEdge* edge = *link;
      if (edge->linesLeft > 0) {
        const auto x = static_cast<uint16_t>(FixedFloor(edge->x.value));
        if (x < largestKeptX) outOfOrder = true;
        largestKeptX = std::max(largestKeptX, x);
        link = &edge->next;
        return;
      }
      *link = edge->next;
      while (AttributeRecord* record = edge->attributes) {
        edge->attributes = record->next;
        frame.arena.Give(record);
      }
      frame.arena.Give(edge);
    };

    PlainActiveEdge** link = &polygon.plainEdges;
    while (*link) {
      PlainActiveEdge* left = *link;
      PlainActiveEdge* right = left->next;
      if (!right) {
        // A lone edge has no partner to fill towards.
        --left->linesLeft;
        keepOrDrop(link);
        break;
      }
      FillSpanPlain(frame, *left, *right, polygon.layerCount);
      if (frame.OutOfMemory()) return;
      keepOrDrop(link);
      keepOrDrop(link);
    }

    if (!polygon.plainEdges) {
      *polygonLink = polygon.nextActive;
      polygon.flags.Clear(ScanPolygonFlag::OnActiveList);
      if (polygon.waitingEdges == 0) ReleaseScanPolygon(frame, polygon);
      continue;
    }
    if (outOfOrder) {
      PlainActiveEdge* sorted = nullptr;
      while (PlainActiveEdge* edge = polygon.plainEdges) {
        polygon.plainEdges = edge->next;
        PlainActiveEdge** at = &sorted;
        while (*at && FixedFloor((*at)->x.value) <= FixedFloor(edge->x.value)) at = &(*at)->next;
        edge->next = *at;
        *at = edge;
      }
      polygon.plainEdges = sorted;
    }
    polygonLink = &polygon.nextActive;
  }
}

}  // namespace loomcast
