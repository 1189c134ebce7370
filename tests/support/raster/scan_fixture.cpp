/*
 * Sets up a scanline frame over its own line buffers, turns lists of corners into scan polygons
 * with edges and a depth plane, and scans them line by line. Polygons have to be added before
 * rendering, which activates their edges as it reaches each line. The A-buffer switch, fixed at
 * construction, decides both the units of the edges and the path that the lines take. The line
 * buffers are used again for every line, so each finished line is copied into the picture.
 */
#include "tests/support/raster/scan_fixture.h"

#include <cmath>

#include "engine/raster/abuffer.h"
#include "engine/raster/coverage.h"

namespace loomcast::test {

namespace {

/// Room past the last pixel that the coverage buffer's run ends may touch.
constexpr size_t kLineMargin = 8;

}  // namespace

ScanFixture::ScanFixture(int32_t width, int32_t height, bool aBuffer)
    : width_(width), height_(height) {
  // The line buffers have the greatest line width whatever the frame's width is; only the picture
  // is sized to the frame.
  const size_t line = kMaxLineWidth + kLineMargin;
  colour_.resize(line);
  background_.resize(line);
  depth_.resize(line, kDepthCodeEmpty);
  owner_.resize(line, 0xFFFF);
  coverage_.resize(line);
  fragments_.resize(line);
  edgeBuckets_.resize(kMaxLines);
  picture_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));

  frame.switches.aBuffer = aBuffer;
  frame.view.perspective = false;
  // The viewport's last column and row are inclusive, hence the minus one.
  frame.view.viewport = {0, 0, width - 1, height - 1};
  frame.renderRect = frame.view.viewport;
  frame.depth = {
      .nearDepth = 0, .farDepth = 1, .depthScale = 2 * 1.000015259254738, .perspective = false};
  frame.depthBias = 16;
  // The frame works directly in these vectors: rendering resets them and reads the finished
  // colours from them.
  frame.lines = {.colour = colour_,
                 .depth = depth_,
                 .owner = owner_,
                 .coverage = coverage_,
                 .background = background_,
                 .fragments = fragments_};
  frame.edgeBuckets = edgeBuckets_;
}

ScanPolygon* ScanFixture::AddPolygon(const std::vector<Corner>& corners, PolygonStyle style) {
  return AddTexturedPolygon(corners, nullptr, {}, style);
}

ScanPolygon* ScanFixture::AddTexturedPolygon(
    const std::vector<Corner>& corners, SpanRecord* layers,
    const std::vector<std::vector<CornerTexture>>& textures, PolygonStyle style) {
  ScanPolygon* polygon = arena.Take<ScanPolygon>();
  if (!polygon) return nullptr;
  polygon->layers = layers;
  for (const SpanRecord* layer = layers; layer; layer = layer->next) ++polygon->layerCount;
  // Each corner's coordinates as the clipper hands them over: one record per layer, chained.
  std::vector<std::vector<AttributeRecord>> records(corners.size());
  for (size_t i = 0; i < corners.size() && i < textures.size(); ++i) {
    const SpanRecord* layer = layers;
    for (const CornerTexture& t : textures[i]) {
      AttributeRecord r;
      r.s.value = t.s;
      r.t.value = t.t;
      r.w.value = t.w;
      r.layer = layer;
      records[i].push_back(r);
      layer = layer ? layer->next : nullptr;
    }
    // Linked only once the corner's list is complete, because a growing vector moves its records
    // and would leave earlier links dangling.
    for (size_t k = 0; k + 1 < records[i].size(); ++k) records[i][k].next = &records[i][k + 1];
  }
  polygon->flags = style.flags;
  polygon->flags.Set(ScanPolygonFlag::NoPixelYet);
  polygon->ownerId = style.ownerId;
  polygon->firstEdge = true;
  // The A-buffer path takes edges in quarter pixels and keeps the fraction, so x = 2.5 becomes 10.
  // The plain path rounds to whole pixels first.
  const double unit = frame.switches.aBuffer ? 4.0 : 1.0;
  const auto vertex = [&](const Corner& c) {
    EdgeVertex v;
    v.x = frame.switches.aBuffer ? ToFixed16(c.x * unit) : IntToFixed16(Round(c.x));
    v.y = frame.switches.aBuffer ? ToFixed16(c.y * unit) : IntToFixed16(Round(c.y));
    v.eyeDepth = c.depth;
    v.colour = c.colour;
    v.normal = c.normal;
    return v;
  };
  for (size_t i = 0; i < corners.size(); ++i) {
    // The last corner connects back to the first: three corners give the edges 0-1, 1-2 and 2-0.
    const size_t j = (i + 1) % corners.size();
    EdgeVertex a = vertex(corners[i]), b = vertex(corners[j]);
    if (!records[i].empty()) a.attributes = records[i].data();
    if (!records[j].empty()) b.attributes = records[j].data();
    CreateEdge(frame, *polygon, polygon->layerCount, a, b);
  }

  // The screen plane from the Newell sums, as the polygon pipeline makes it: x and y in quarter
  // pixels, z in depth codes, the normal's z not positive.
  Vec3d n = polygon->newellSums.As<double>();
  const double length = std::sqrt(Dot(n, n));
  // A polygon with almost no area, or without depth samples, is still returned with its edges, but
  // gets no plane from here.
  if (length * length < 0.0001 || polygon->planeSampleCount == 0) return polygon;
  n /= length;
  // Turning the normal over leaves the plane the same and gives the steps below one sign to rely
  // on.
  if (n.z > 0) n = -n;
  double distance = 0;
  for (uint8_t i = 0; i < polygon->planeSampleCount; ++i) {
    const PlaneSample& s = polygon->planeSamples[i];
    // Each sample gives its own distance along the normal; their mean, taken below, evens out
    // rounding in the samples.
    distance += s.x * n.x + s.y * n.y + s.depth * n.z;
  }
  polygon->planeNormal = n.As<float>();
  polygon->planeDistance = static_cast<float>(distance / polygon->planeSampleCount);
  // A plane seen nearly edge-on has no usable depth slope, and dividing by its tiny z would give
  // huge steps.
  if (n.z < -0.0001) {
    // On the plane, z changes by -n.x / n.z for each step in x. A normal in the direction (1, 0,
    // -2) gives half a depth code per quarter pixel, and so 2 for the four steps of `depthAt0`.
    polygon->depthStepX = static_cast<float>(-n.x / n.z);
    polygon->depthStepY = static_cast<float>(-n.y / n.z);
    polygon->depthAt0 = polygon->depthStepX * 4;
  }
  return polygon;
}

RenderResult ScanFixture::Render() {
  RenderResult result = RenderResult::Done;
  // When memory runs out the lines not reached keep what the picture held before, which is zeros
  // on a first pass.
  for (int32_t y = 0; y < height_ && !frame.OutOfMemory(); ++y) {
    frame.currentLine = y;
    for (int32_t x = 0; x < width_; ++x) {
      const auto at = static_cast<size_t>(x);
      colour_[at] = background_[at] = background;
      depth_[at] = kDepthCodeEmpty;
      owner_[at] = 0xFFFF;
    }
    frame.touched.Reset(frame.renderRect);
    if (frame.switches.aBuffer) {
      ActivateEdgesOnLine(frame, y);
      const RenderResult line = ScanActivePolygons(frame);
      // The first failure is kept, but later lines are still scanned.
      if (result == RenderResult::Done) result = line;
      // Fragments have to be resolved before the line is copied out below.
      ResolveFragmentsOnLine(frame);
    } else {
      ActivatePlainEdgesOnLine(frame, y);
      StepEdgesPlainPath(frame);
    }
    std::copy_n(colour_.begin(), width_, picture_.begin() + static_cast<ptrdiff_t>(y) * width_);
  }
  return result;
}

// One of 16 samples is worth about 15.9 levels, and rounding absorbs the error of 8-bit colour:
// 128 gives 8.03, so 8.
int SamplesOf(uint8_t channel) { return static_cast<int>(std::lround(channel * 16.0 / 255.0)); }

}  // namespace loomcast::test
