/*
 * Clips polygons one corner at a time against the sides of the view, an optional user plane and an
 * optional near plane, and hands the result to a sink as screen edges. Each plane is a stage that
 * remembers its first and its latest corner and passes what survives to the next, so no polygon is
 * stored between planes. `BeginPolygon`, `AddCorner` for each corner and `ClosePolygon` must run
 * in that order. Polygons that lie wholly inside skip the stages but leave in the same corner
 * order. Attribute lists made for new corners belong to the clipper until `ReleaseMadeAttributes`.
 */
#include "engine/render/pipeline/clipper.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/render/pipeline/face_layers.h"

namespace loomcast {

namespace {

/// Denominators and depths closer to zero than this take it, with their sign.
constexpr double kTiny = 1e-10;

// Keeps a quotient finite: 0 becomes 1e-10 and -1e-12 becomes -1e-10.
double AwayFromZero(double value) {
  if (std::abs(value) > kTiny) return value;
  return value < 0 ? -kTiny : kTiny;
}

/// 16.16 on the A-buffer path. Values within 0.0005 of a whole unit snap to it, so that corners
/// that the mathematics puts on a line stay exactly on it.
Fixed16 SnapToFixed16(double v) {
  // 9.9996 goes up to 10 and 10.0003 comes down to 10, while 10.3 is converted as it is.
  const double up = std::floor(v + 0.999999);
  if (up - v < 0.0005) return ToFixed16(up);
  const double down = std::floor(v);
  if (v - down < 0.0005) return ToFixed16(down);
  return ToFixed16(v);
}

/// The stages that a corner passes before the output, in order.
std::span<const ClipStage> StagesOf(const ClipSettings& settings) {
  // The near plane stands last in both lists, so that leaving it out only shortens the span. The
  // order must agree with `Next` and with the closing order in `ClosePolygon`.
  static constexpr ClipStage kAll[] = {ClipStage::Left,  ClipStage::UserPlane, ClipStage::Top,
                                       ClipStage::Right, ClipStage::Bottom,    ClipStage::Near};
  static constexpr ClipStage kPlain[] = {ClipStage::Left, ClipStage::Top, ClipStage::Right,
                                         ClipStage::Bottom, ClipStage::Near};
  const std::span<const ClipStage> stages =
      settings.mirror ? std::span<const ClipStage>(kAll) : std::span<const ClipStage>(kPlain);
  return settings.nearTesting ? stages : stages.first(stages.size() - 1);
}

/// The slope of a side of the window, by which depth enters its plane; 0 for the other stages.
double SlopeOf(const ClipSettings& settings, ClipStage stage) {
  const ClipWindowSlopes& w = settings.window;
  const bool region = settings.regionRender;
  switch (stage) {
    case ClipStage::Left:
      return std::abs(region ? w.left : 1.0);
    case ClipStage::Top:
      return std::abs(region ? w.top : 1.0);
    case ClipStage::Right:
      return std::abs(region ? w.right : 1.0);
    case ClipStage::Bottom:
      return std::abs(region ? w.bottom : 1.0);
    case ClipStage::Near:
    case ClipStage::UserPlane:
    case ClipStage::Output:
      break;
  }
  return 0;
}

// The sign of the inside differs by stage: left, bottom and near are positive inside, top and
// right negative. For the point (-3, 0, 2) with slope 1 the left plane gives -3 + 2 = -1, which is
// outside.
double PlaneValueOf(const ClipSettings& settings, ClipStage stage, Vec3 p) {
  const ClipWindowSlopes& w = settings.window;
  const bool region = settings.regionRender;
  // Without perspective the planes stand at a depth of 1.
  const double z = settings.perspective ? p.z : 1.0;
  switch (stage) {
    case ClipStage::Left:
      return p.x + z * (region ? w.left : 1.0);
    case ClipStage::Top:
      return p.y - z * (region ? w.top : 1.0);
    case ClipStage::Right:
      return p.x - z * (region ? w.right : 1.0);
    case ClipStage::Bottom:
      return p.y + z * (region ? w.bottom : 1.0);
    case ClipStage::Near:
      return p.z - settings.nearLimit;
    case ClipStage::UserPlane: {
      const UserClipPlane& u = settings.userPlane;
      return double{u.a} * p.x + double{u.b} * p.y + double{u.c} * p.z + u.d;
    }
    case ClipStage::Output:
      break;
  }
  return 0;
}

// A point exactly on a plane counts as inside. The user plane also lets through points up to
// 0.0001 beyond it.
bool IsInside(const ClipSettings& settings, ClipStage stage, Vec3 p) {
  const double f = PlaneValueOf(settings, stage, p);
  switch (stage) {
    case ClipStage::Left:
    case ClipStage::Bottom:
    case ClipStage::Near:
      return f >= 0;
    case ClipStage::Top:
    case ClipStage::Right:
      return f <= 0;
    case ClipStage::UserPlane:
      return f < 0.0001;
    case ClipStage::Output:
      break;
  }
  return true;
}

bool IsInsideEveryStage(const ClipSettings& settings, Vec3 p) {
  return std::ranges::all_of(StagesOf(settings),
                             [&](ClipStage stage) { return IsInside(settings, stage, p); });
}

uint8_t StageBit(ClipStage stage) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(stage));
}

CornerColour Lerp(const CornerColour& from, const CornerColour& to, int32_t t16) {
  CornerColour result;
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<uint16_t>(LerpFixed16(from[i], to[i], t16));
  }
  return result;
}

}  // namespace

// The last column and line are inclusive, hence the + 1: in a width of 640, columns 0 to 639 give
// slopes of 1 on both sides. A left edge at 160 gives 0.5, and one at 480 gives -0.5, as it lies
// past the centre.
ClipWindowSlopes MakeClipWindowSlopes(int left, int firstLine, int right, int lastLine, int width,
                                      int height) {
  const double hw = width * 0.5, hh = height * 0.5;
  if (hw <= 0 || hh <= 0) return {};
  return {.left = (hw - left) / hw,
          .right = ((right + 1) - hw) / hw,
          .bottom = (hh - firstLine) / hh,
          .top = ((lastLine + 1) - hh) / hh};
}

// The stage records keep their old corners; they count only once their bit in `startedStages_` is
// set again.
void PolygonClipper::BeginPolygon() {
  startedStages_ = 0;
  output_.started = false;
  heldCount_ = 0;
  holding_ = true;
}

std::span<const ClipStage> PolygonClipper::ActiveStages() const { return StagesOf(settings_); }

bool PolygonClipper::InsideEveryStage(Vec3 p) const { return IsInsideEveryStage(settings_, p); }

// The inside tests here must give the same answers as `IsInside`, because `CornerInsideEveryStage`
// takes the code in its place. A point can be neither inside nor claimed as beyond: at (-2.00001,
// 0, 2) the left value is about -0.00001, within the margin of 0.00008, while (-3, 0, 2) is
// claimed.
VertexClipCode PolygonClipper::ClipCodeOf(const ClipSettings& settings, Vec3 p) {
  VertexClipCode code{.known = true, .insideEveryStage = true};
  // A corner made by clipping lies between two corners that reach the stage, in floats: within
  // 2^-23 of its size of the line between them, for each stage that it passes. A margin far
  // above that keeps it beyond a plane that both ends are beyond. The user plane's corners may
  // lie past either end, so only the stages before it claim.
  const double size = std::abs(double{p.x}) + std::abs(double{p.y}) + std::abs(double{p.z});
  const auto side = [&](ClipStage stage, double f, bool inside, bool claims) {
    if (inside) return;
    code.insideEveryStage = false;
    if (claims && std::abs(f) > 1e-5 * size * (1 + SlopeOf(settings, stage))) {
      code.beyond |= StageBit(stage);
    }
  };
  // The planes of `PlaneValueOf`, in the stages' order, each written out once per vertex.
  const ClipWindowSlopes& w = settings.window;
  const bool region = settings.regionRender;
  const double z = settings.perspective ? p.z : 1.0;
  const double left = p.x + z * (region ? w.left : 1.0);
  side(ClipStage::Left, left, left >= 0, true);
  if (settings.mirror && !IsInside(settings, ClipStage::UserPlane, p)) {
    code.insideEveryStage = false;
  }
  const bool claims = !settings.mirror;
  const double top = p.y - z * (region ? w.top : 1.0);
  side(ClipStage::Top, top, top <= 0, claims);
  const double right = p.x - z * (region ? w.right : 1.0);
  side(ClipStage::Right, right, right <= 0, claims);
  const double bottom = p.y + z * (region ? w.bottom : 1.0);
  side(ClipStage::Bottom, bottom, bottom >= 0, claims);
  if (settings.nearTesting) {
    const double nearSide = p.z - settings.nearLimit;
    side(ClipStage::Near, nearSide, nearSide >= 0, claims);
  }
  return code;
}

// Tries the vertex's clip code, then the answer kept for that vertex, and only then the planes. A
// kept answer counts only for the position it was made from, so an index that comes with other
// coordinates is worked out again.
bool PolygonClipper::CornerInsideEveryStage(const ClipCorner& corner) {
  if (corner.vertex < 0) return InsideEveryStage(corner.position);
  const auto vertex = static_cast<size_t>(corner.vertex);
  if (vertex < vertices_.size() && vertices_[vertex].clip.known) {
    return vertices_[vertex].clip.insideEveryStage;
  }
  if (vertex >= vertexInside_.size()) {
    try {
      vertexInside_.resize(std::max(vertex + 1, vertices_.size()));
    } catch (const std::bad_alloc&) {
      // Without memory for the kept answers the result is the same, only worked out each time.
      return InsideEveryStage(corner.position);
    }
  }
  VertexInside& known = vertexInside_[vertex];
  if (!known.known || !(known.position == corner.position)) {
    known = {
        .position = corner.position, .known = true, .inside = InsideEveryStage(corner.position)};
  }
  return known.inside;
}

void PolygonClipper::OutputInside(std::span<const ClipCorner> corners) {
  // Each stage would have passed them all on, but its first corner last, so the output sees them
  // turned by one place per stage.
  const size_t count = corners.size();
  if (count == 0) return;
  // One stage turns A B C D into B C D A, so five stages also start at B and four start at A
  // again.
  const size_t turn = InsideTurn(count, false);
  for (size_t i = 0; i < count && !sink_.OutOfMemory(); ++i) Output(corners[(turn + i) % count]);
  if (output_.started && !sink_.OutOfMemory()) Output(ClipCorner(output_.first));
  output_.started = false;
}

// Sends the held corners through the stages in their order, as if they had never been held.
// `holding_` goes off first, so that the rest of the polygon follows them directly.
void PolygonClipper::FlushHeld() {
  holding_ = false;
  for (size_t i = 0; i < heldCount_ && !sink_.OutOfMemory(); ++i) Step(ClipStage::Left, held_[i]);
  heldCount_ = 0;
}

// `insideView` must be the same for all corners of a polygon and for its `ClosePolygon`, since it
// decides whether the stages are used at all. Otherwise corners are held while they are inside;
// the first one outside, or a full buffer, starts the real clipping.
void PolygonClipper::AddCorner(const ClipCorner& corner, bool insideView) {
  if (sink_.OutOfMemory()) return;
  if (insideView) {
    Output(corner);
    return;
  }
  if (holding_) {
    if (heldCount_ < held_.size() && CornerInsideEveryStage(corner)) {
      held_[heldCount_++] = corner;
      return;
    }
    FlushHeld();
    if (sink_.OutOfMemory()) return;
  }
  Step(ClipStage::Left, corner);
}

void PolygonClipper::ClosePolygon(bool insideView) {
  // Corners still held mean that none was outside, as `FlushHeld` would have emptied the buffer.
  if (!insideView && holding_ && heldCount_ > 0) {
    OutputInside(std::span(held_).first(heldCount_));
    heldCount_ = 0;
    return;
  }
  if (!insideView) {
    // Each stage's first corner goes through it again, which closes that stage's outline.
    constexpr ClipStage kOrder[] = {ClipStage::Left,  ClipStage::UserPlane, ClipStage::Top,
                                    ClipStage::Right, ClipStage::Bottom,    ClipStage::Near};
    // Closing a stage can send corners on and even start a later stage, so each is closed before
    // the next and its bit is tested only when its turn comes. A polygon wholly outside one plane
    // never starts the stages after it.
    for (ClipStage stage : kOrder) {
      if (sink_.OutOfMemory()) return;
      if (startedStages_ & StageBit(stage)) {
        Step(stage, ClipCorner(stages_[static_cast<size_t>(stage)].first));
      }
    }
  }
  if (output_.started && !sink_.OutOfMemory()) Output(ClipCorner(output_.first));
}

ClipStage PolygonClipper::Next(ClipStage stage) const {
  switch (stage) {
    case ClipStage::Left:
      return settings_.mirror ? ClipStage::UserPlane : ClipStage::Top;
    case ClipStage::UserPlane:
      return ClipStage::Top;
    case ClipStage::Top:
      return ClipStage::Right;
    case ClipStage::Right:
      return ClipStage::Bottom;
    case ClipStage::Bottom:
      return settings_.nearTesting ? ClipStage::Near : ClipStage::Output;
    case ClipStage::Near:
    case ClipStage::Output:
      break;
  }
  return ClipStage::Output;
}

// One step can pass on two corners, and the first may exhaust the sink, so the check stands here
// too.
void PolygonClipper::Pass(ClipStage stage, const ClipCorner& corner) {
  if (sink_.OutOfMemory()) return;
  if (stage == ClipStage::Output) {
    Output(corner);
  } else {
    Step(stage, corner);
  }
}

double PolygonClipper::PlaneValue(ClipStage stage, Vec3 p) const {
  return PlaneValueOf(settings_, stage, p);
}

bool PolygonClipper::Inside(ClipStage stage, Vec3 p) const { return IsInside(settings_, stage, p); }

// Walks both lists in step and stops at the end of the shorter, so records are paired by their
// place. When both lists have a record, null can only mean that memory ran out, and the records
// already taken are then given back.
const AttributeRecord* PolygonClipper::InterpolateAttributes(const AttributeRecord* from,
                                                             const AttributeRecord* to,
                                                             double inSpace, double onScreen) {
  AttributeRecord* list = nullptr;
  AttributeRecord** tail = &list;
  for (; from && to; from = from->next, to = to->next) {
    // Between the two ends for t in 0..1; a t past them stops at the 32-bit range.
    const bool screenLinear = from->layer && from->layer->flags.Has(LayerFlag::ScreenProjected);
    const double t = screenLinear ? onScreen : inSpace;
    const auto between = [t](int32_t a, int32_t b) {
      const double span = (static_cast<double>(b) - a) * t;
      // The first clamp keeps the product within what a 64-bit integer can hold. 2^33 is wider
      // than the whole 32-bit range, so a clamped step still ends at the right limit.
      const int64_t step = Truncate<int64_t>(std::clamp(span, -0x1p33, 0x1p33));
      return static_cast<int32_t>(std::clamp<int64_t>(a + step, INT32_MIN, INT32_MAX));
    };
    AttributeRecord* record = arena_->Take<AttributeRecord>();
    if (!record) {
      ReleaseAttributes(*arena_, list);
      return nullptr;
    }
    *tail = record;
    tail = &record->next;
    record->layer = from->layer;
    record->s.value = between(from->s.value, to->s.value);
    record->t.value = between(from->t.value, to->t.value);
    record->w.value = between(from->w.value, to->w.value);
  }
  try {
    // From here the clipper owns the list; if it cannot be noted, it is released at once.
    if (list) madeAttributes_.push_back(list);
  } catch (const std::bad_alloc&) {
    ReleaseAttributes(*arena_, list);
    return nullptr;
  }
  return list;
}

// One fraction serves for all layers, so screen-projected ones get no correction for depth here.
// The caller must not release the list.
const AttributeRecord* PolygonClipper::AttributesBetween(const AttributeRecord* from,
                                                         const AttributeRecord* to, double t) {
  if (!arena_ || !from || !to) return nullptr;
  const AttributeRecord* list = InterpolateAttributes(from, to, t, t);
  if (!list) arena_->RaiseOutOfMemory();
  return list;
}

// Corners and edges hold only pointers to these lists, so this must wait until nothing reads them
// any more.
void PolygonClipper::ReleaseMadeAttributes() {
  if (arena_) {
    for (AttributeRecord* list : madeAttributes_) ReleaseAttributes(*arena_, list);
  }
  madeAttributes_.clear();
}

const AttributeRecord* PolygonClipper::MadeCornerAttributes(const ClipCorner& v,
                                                            const ClipCorner& p, double t,
                                                            double depth) {
  if (!arena_ || !v.attributes || !p.attributes) return nullptr;
  // Coordinates that follow the screen are affine in the projected position, which moves along
  // the edge's projection by t p.z / z of the new corner, also when an end lies behind the eye
  // (its coordinates were then made from its projection through the negative depth).
  const double onScreen = settings_.perspective ? t * p.position.z / AwayFromZero(depth) : t;
  const AttributeRecord* list = InterpolateAttributes(v.attributes, p.attributes, t, onScreen);
  if (!list) arena_->RaiseOutOfMemory();
  return list;
}

// `t` runs from `v` to `p`: plane values of -1 and 3 give 0.25. The two lie on different sides, so
// for the view's planes it stays between 0 and 1. The user plane's tolerance can split two points
// on the same side, such as 0.0002 and 0.00005, where t becomes 1.33.
ClipCorner PolygonClipper::Intersect(ClipStage stage, const ClipCorner& v, const ClipCorner& p) {
  const double fv = PlaneValue(stage, v.position), fp = PlaneValue(stage, p.position);
  double t;
  if (stage == ClipStage::UserPlane) {
    t = std::abs(fv - fp) <= kTiny ? 0.0 : std::abs(fv / (fv - fp));
  } else {
    t = fv / AwayFromZero(fv - fp);
  }
  ClipCorner result;
  result.position =
      (v.position.As<double>() + (p.position.As<double>() - v.position.As<double>()) * t)
          .As<float>();
  if (settings_.fullQuality) {
    const int32_t t16 = FractionToU16(t);
    result.colour = Lerp(v.colour, p.colour, t16);
    result.highlight = Lerp(v.highlight, p.highlight, t16);
  } else {
    // Away from full quality the new corner takes the colours of `v` as they are, without
    // blending.
    result.colour = v.colour;
    result.highlight = v.highlight;
  }
  result.attributes = MadeCornerAttributes(v, p, t, result.position.z);
  if (pixelSteps_) result.pixelSteps = pixelSteps_->At(result.position, result.colour);
  return result;
}

// For a triangle with A and C inside and B outside, A is only stored, B gives the crossing on AB,
// C gives the crossing on BC and then C, and closing with A gives A. The crossing goes before the
// corner, which keeps the outline in order. Corners pass only to later stages, so `record` does
// not change meanwhile.
void PolygonClipper::Step(ClipStage stage, const ClipCorner& corner) {
  Stage& record = stages_[static_cast<size_t>(stage)];
  const bool inside = Inside(stage, corner.position);
  if (!(startedStages_ & StageBit(stage))) {
    // The first corner goes on only when the polygon closes, after the last.
    startedStages_ |= StageBit(stage);
    record.first = corner;
  } else {
    if (inside != record.previousInside) {
      Pass(Next(stage), Intersect(stage, corner, record.previous));
    }
    if (inside) Pass(Next(stage), corner);
  }
  record.previous = corner;
  record.previousInside = inside;
}

// Full quality keeps the fraction of the position; otherwise the vertex stands on its whole pixel.
std::array<Fixed16, 2> PolygonClipper::FixedScreenPosition(const ClipSettings& settings,
                                                           const ProjectedScreenPoint& point) {
  if (settings.fullQuality) return {SnapToFixed16(point.x), SnapToFixed16(point.y)};
  return {IntToFixed16(point.screenX), IntToFixed16(point.screenY)};
}

void SetEdgeEnd(EdgeVertex& end, const ScreenCorner& corner) {
  end.x = corner.x;
  end.y = corner.y;
  end.eyeDepth = corner.depth;
  end.colour = corner.colour;
  // The 16 bits are taken as signed here, so 0xFFFF becomes -1.
  end.normal = {static_cast<int16_t>(corner.highlight[0]),
                static_cast<int16_t>(corner.highlight[1]),
                static_cast<int16_t>(corner.highlight[2])};
  end.attributes = corner.attributes;
  end.vectorA = corner.pixelSteps[0];
  end.vectorB = corner.pixelSteps[1];
  end.depthCode = corner.depthCode;
}

ScreenCorner PolygonClipper::ToScreen(const ClipCorner& corner) const {
  // A vertex of the model uses its stored projection, so polygons that share it meet in exactly
  // the same place.
  if (corner.vertex != ClipCorner::kMadeByClipping &&
      static_cast<size_t>(corner.vertex) < vertices_.size()) {
    const ProjectedScreenPoint& point = vertices_[static_cast<size_t>(corner.vertex)];
    ScreenCorner result{.depth = point.depth,
                        .colour = corner.colour,
                        .highlight = corner.highlight,
                        .attributes = corner.attributes,
                        .pixelSteps = corner.pixelSteps};
    PlaceAtVertex(result, point);
    return result;
  }
  // A corner that clipping made.
  const ScreenMapping& screen = settings_.screen;
  ScreenCorner result{.colour = corner.colour,
                      .highlight = corner.highlight,
                      .attributes = corner.attributes,
                      .pixelSteps = corner.pixelSteps};
  Vec3d p = corner.position.As<double>();
  double x, y;
  if (settings_.perspective) {
    // A corner at the eye's depth would divide by zero. The adjusted depth is also the one that
    // the result carries.
    p.z = AwayFromZero(p.z);
    x = p.x / p.z * screen.scaleX + screen.centreX;
    y = p.y / p.z * screen.scaleY + screen.centreY;
    if (y + 0.5 < settings_.firstLine) ReportEngineWarning(EngineWarning::PointOffScreen);
  } else {
    x = p.x * screen.scaleX + screen.centreX;
    y = p.y * screen.scaleY + screen.centreY;
  }
  // Rounding can put a corner slightly before the first column or line, so it is moved back onto
  // them.
  x = std::max<double>(x, settings_.firstColumn);
  y = std::max<double>(y, settings_.firstLine);
  // Depth codes measure the scaled depth itself.
  result.depth = p.z;
  if (settings_.fullQuality) {
    result.x = SnapToFixed16(x);
    result.y = SnapToFixed16(y);
  } else {
    result.x = IntToFixed16(ToShortOr8000(x + 0.5));
    result.y = IntToFixed16(ToShortOr8000(y + 0.5));
  }
  return result;
}

// Every corner after the first gives an edge back to the one before, so a closed triangle gives
// three, the last when its first corner comes again. `first` is kept unprojected and goes through
// `ToScreen` again at the close, which gives the same place.
void PolygonClipper::Output(const ClipCorner& corner) {
  const ScreenCorner screen = ToScreen(corner);
  if (!output_.started) {
    output_.started = true;
    output_.first = corner;
  } else {
    sink_.AddEdge(screen, output_.previous);
  }
  output_.previous = screen;
}

}  // namespace loomcast
