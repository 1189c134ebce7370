#include "engine/render/frame/scanline_frame.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/render/environment/reflection_coordinates.h"
#include "engine/render/frame/anti_alias_filter.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/environment_lookup.h"
#include "engine/shading/fog.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/light/frame_lights.h"
#include "engine/shading/material/material_records.h"
#include "engine/shading/shadow/shadow_map.h"

namespace loomcast {

namespace {

constexpr uint16_t kNoOwner = 0xFFFF;
/// Degrees; a wider soft edge would only average zeros.
constexpr int kMaxSoftEdgeSpread = 90;
/// The largest depth bias, in depth codes.
constexpr uint16_t kMaxDepthBias = 0x3E00;

/// The lighting code's units and the quarter projection that turns pixels back into eye space.
void SetupProjectionFactors(ScanlineFrame& frame) {
  const View& view = frame.view;
  const double units = 1 << view.screen.subpixelShift;
  frame.quarter = {.centreX = static_cast<float>(view.screen.centreX / units),
                   .centreY = static_cast<float>(view.screen.centreY / units),
                   .scaleX = static_cast<float>(view.screen.scaleX / units),
                   .scaleY = static_cast<float>(view.screen.scaleY / units),
                   .zFactor = static_cast<float>(view.projectionDistance),
                   .extraFactor = 1};
  // Depth codes measure scaled depth (view z / distance), and screen points come back in scaled
  // clip space: the factors undo the projection's scaling, so that lit points are in view space,
  // where the lights are.
  frame.lighting = {.factorX = (view.windowXMax - view.windowXMin) * 0.5,
                    .factorY = (view.windowYMax - view.windowYMin) * 0.5,
                    .factorZ = view.projectionDistance,
                    .distance = view.projectionDistance,
                    .windowLeft = view.windowXMin,
                    .windowRight = view.windowXMax,
                    .windowYAtFirstLine = view.windowYMin,
                    .windowYAtLastLine = view.windowYMax};
  frame.viewRow = {};
}

void SetupFog(ScanlineFrame& frame) {
  const SceneRenderSettings& scene = RenderSettings();
  frame.fog = {};
  if (!frame.switches.fog) return;
  frame.fog = MakeFogRamp(scene.fog, scene.background.colour,
                          {.nearDepth = frame.depth.nearDepth,
                           .farDepth = frame.depth.farDepth,
                           .perspective = frame.depth.perspective,
                           // Depth codes measure view z / distance; fog distances are view z.
                           .zFactor = frame.view.projectionDistance});
}

/// Pushes `value` into the bucket of `line`, never above the line being scanned, so that it is
/// drained in this pass or a later one.
bool PushToBucket(ScanlineFrame& frame, int32_t line, uint32_t value) {
  const int32_t last = static_cast<int32_t>(frame.objectBuckets.size()) - 1;
  if (last < 0) return false;
  const int32_t index = std::clamp(line, std::min(frame.currentLine, last), last);
  return frame.objectBuckets[static_cast<size_t>(index)].Push(frame.arena, value);
}

/// Renders the objects whose first line this is, and distributes the groups that start here.
void DrainObjectBucket(ScanlineFrame& frame, ObjectRenderer& renderer) {
  if (frame.currentLine < 0 ||
      static_cast<size_t>(frame.currentLine) >= frame.objectBuckets.size()) {
    return;
  }
  ValueList& bucket = frame.objectBuckets[static_cast<size_t>(frame.currentLine)];
  while (!bucket.IsEmpty()) {
    const uint32_t value = bucket.Pop(frame.arena);
    const ObjectId object(value & 0xFFFF);
    if ((value & kSubtreeEntry) == 0) {
      renderer.RenderObject(object);
      if (frame.OutOfMemory()) return;
      continue;
    }
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    if (!record) continue;
    const auto range = [&frame](ObjectId id) -> const ObjectLineRange* {
      return id.Index() < frame.objectLines.size() ? &frame.objectLines[id.Index()] : nullptr;
    };
    const ObjectLineRange* own = range(object);
    if (own && record->IsVisible() && record->type == ObjectType::Mesh && own->ownLast != -1) {
      if (!PushToBucket(frame, own->ownFirst, object.Index())) return;
    }
    for (const ObjectId child : Children(object)) {
      const ObjectLineRange* below = range(child);
      if (!below || below->subtreeLast == -1) continue;
      if (!PushToBucket(frame, below->subtreeFirst, child.Index() | kSubtreeEntry)) return;
    }
  }
}

void FogLine(ScanlineFrame& frame) {
  const LineRect& rect = frame.renderRect;
  LineBuffers& lines = frame.lines;
  frame.touched = {rect.left, rect.right};
  for (int32_t x = std::max(rect.left, 0);
       x <= rect.right && static_cast<size_t>(x) < lines.colour.size(); ++x) {
    const DepthCode code = lines.depth[static_cast<size_t>(x)];
    if (code == kDepthCodeEmpty) continue;
    FogPixels(frame.fog, lines.colour.subspan(static_cast<size_t>(x), 1), FogDepth(code));
  }
}

/// The line's content: the rasteriser's spans, fog and the resolved fragments.
bool BuildLine(ScanlineFrame& frame, ScanConverter& converter, bool doubled) {
  const int32_t line = frame.currentLine;
  const size_t index = static_cast<size_t>(line);
  if (frame.switches.aBuffer) {
    if (index < frame.edgeBuckets.size() && frame.edgeBuckets[index]) {
      converter.ActivateEdgesOnLine(frame, line);
      if (frame.OutOfMemory()) return false;
    }
    const RenderResult spans = converter.ScanActivePolygons(frame);
    if (spans != RenderResult::Done) frame.result = spans;
  } else {
    converter.ActivatePlainEdgesOnLine(frame, line);
    converter.StepEdgesPlainPath(frame);
  }
  if (frame.OutOfMemory()) return false;
  if (doubled) frame.touched = {frame.renderRect.left, frame.renderRect.right};
  if (frame.switches.fog) FogLine(frame);
  if (frame.switches.aBuffer) converter.ResolveFragmentsOnLine(frame);
  frame.touched.last = std::min(frame.touched.last, frame.renderRect.right);
  return true;
}

bool HasContent(const ScanlineFrame& frame) {
  const size_t index = static_cast<size_t>(frame.currentLine);
  return frame.activePolygons || (index < frame.edgeBuckets.size() && frame.edgeBuckets[index]) ||
         frame.switches.fog;
}

}  // namespace

void SetupDepthMapping(ScanlineFrame& frame, double lens, uint16_t depthTolerance) {
  DepthMapping& depth = frame.depth;
  depth.perspective = frame.view.perspective;
  const double widening = std::max((depth.farDepth - depth.nearDepth) * 0.25, 1.0);
  depth.nearDepth -= widening;
  depth.farDepth += widening;
  if (depth.perspective) {
    depth.farDepth = std::min(depth.farDepth, -0.0001);
  } else {
    depth.nearDepth = std::max(depth.nearDepth, 0.0001);
  }
  const double scale = (depth.farDepth - depth.nearDepth) * 1.000015259254738 * 2.0;
  depth.depthScale = scale != 0 ? scale : 1.0;
  if (lens == 0) {
    frame.depthBias = 32;
  } else {
    const double bias = depthTolerance / (lens * depth.depthScale);
    frame.depthBias = static_cast<uint16_t>(std::clamp(bias, 0.0, double{kMaxDepthBias}));
  }
}

namespace {

/// The lines of one frame, with or without 2x2 supersampling. Under supersampling the render
/// rectangle and the lines are in doubled units, and every pair of lines makes one output line of
/// half the width.
class LineLoop {
 public:
  LineLoop(ScanlineFrame& frame, ScanConverter& converter, LineFillMode fill)
      : frame_(frame),
        converter_(converter),
        doubled_(frame.supersample.active),
        fill_(fill),
        left_(doubled_ ? frame.renderRect.left >> 1 : frame.renderRect.left),
        right_(doubled_ ? frame.renderRect.right >> 1 : frame.renderRect.right) {}

  /// The scene's anti-alias filter over the output lines; false when its rows cannot be had.
  [[nodiscard]] bool BeginFilter();
  /// False when the frame must stop.
  bool LineWithoutContent(int32_t line);
  bool LineWithContent(int32_t line);
  /// The line that stopped the frame shows its background.
  void Interrupted(int32_t line);
  /// Lets out the lines that the filter still holds.
  void FinishFilter();

 private:
  int32_t OutputLine(int32_t line) const { return doubled_ ? line >> 1 : line; }
  /// The output line's pixels in the line buffer; the frame's checks keep them inside it.
  std::span<uint32_t> OutputPixels() const {
    const std::span<uint32_t> colour = frame_.lines.colour;
    const size_t left = std::min(static_cast<size_t>(left_), colour.size());
    return colour.subspan(left,
                          std::min(static_cast<size_t>(right_ - left_ + 1), colour.size() - left));
  }
  LineFillMode DoubledFill() const { return fill_ | LineFillMode(LineFill::Doubled); }
  /// Averages the kept even line with this one over the touched span; false when the line waits
  /// for its pair. An odd line always makes its output line.
  bool Combine(int32_t line);
  /// Under supersampling the output line outside the averaged span is plain background.
  void FillAroundTouched(int32_t outputLine);
  /// A picture pass that cannot take the line fails the frame.
  bool Deliver(int32_t outputLine);
  /// Writes the filtered lines that are ready, through the line buffer.
  bool WriteFiltered();

  ScanlineFrame& frame_;
  ScanConverter& converter_;
  const bool doubled_;
  const LineFillMode fill_;
  const int32_t left_, right_;  ///< Of the output line.
  AntiAliasFilter filter_;
};

bool LineLoop::BeginFilter() {
  const std::optional<FilterKernel> kernel = AntiAliasKernel(RenderSettings().antiAlias);
  return !kernel || filter_.Begin(frame_.arena, *kernel, right_ - left_ + 1);
}

bool LineLoop::Deliver(int32_t outputLine) {
  if (!filter_.IsActive()) {
    if (WriteLine(frame_, left_, right_, outputLine)) return true;
    frame_.result = RenderResult::SetupFailed;
    return false;
  }
  FinishLinePixels(frame_, left_, right_);
  filter_.Push(outputLine, OutputPixels());
  return WriteFiltered();
}

bool LineLoop::WriteFiltered() {
  // The line is in the filter: its buffer takes the filtered lines out.
  while (const std::optional<int32_t> line = filter_.Pop(OutputPixels())) {
    if (WriteFinishedLine(frame_, left_, right_, *line)) continue;
    frame_.result = RenderResult::SetupFailed;
    return false;
  }
  return true;
}

void LineLoop::FinishFilter() {
  filter_.Finish();
  (void)WriteFiltered();
}

void LineLoop::FillAroundTouched(int32_t outputLine) {
  const TouchedSpan& touched = frame_.touched;
  if (frame_.output.picturePass || touched.IsEmpty()) return;
  if (touched.first > left_)
    FillLineBackground(frame_, left_, touched.first - 1, outputLine, fill_);
  if (touched.last < right_)
    FillLineBackground(frame_, touched.last + 1, right_, outputLine, fill_);
}

bool LineLoop::LineWithoutContent(int32_t line) {
  const LineRect& rect = frame_.renderRect;
  if (!doubled_) {
    FillLineBackground(frame_, rect.left, rect.right, line, fill_);
    return Deliver(line);
  }
  SupersampleState& ss = frame_.supersample;
  const int32_t outputLine = OutputLine(line);
  if (ss.evenLineSaved) {
    FillLineBackground(frame_, ss.savedSpan.first, ss.savedSpan.last, outputLine, DoubledFill());
    converter_.DownsampleRow2x2(frame_, ss.savedSpan.first, ss.savedSpan.last);
    ss.evenLineSaved = false;
    frame_.touched = {ss.savedSpan.first >> 1, ss.savedSpan.last >> 1};
    FillAroundTouched(outputLine);
    return Deliver(outputLine);
  }
  if ((line & 1) == 0) return true;  // The odd line after it writes the pair.
  FillLineBackground(frame_, left_, right_, outputLine, fill_);
  return Deliver(outputLine);
}

bool LineLoop::Combine(int32_t line) {
  SupersampleState& ss = frame_.supersample;
  TouchedSpan& touched = frame_.touched;
  if (touched.IsEmpty() && !ss.evenLineSaved) {
    if ((line & 1) == 0) return false;
    // Neither line of the pair touched a pixel: the output line is plain background.
    FillLineBackground(frame_, left_, right_, OutputLine(line), fill_);
    return true;
  }
  touched.first &= ~1;
  touched.last |= 1;
  const LineRect& rect = frame_.renderRect;
  if ((line & 1) == 0) {
    ss.savedSpan = touched;
    ss.evenLineSaved = true;
    converter_.SaveSupersampleRow(frame_, rect.left, rect.right);
    return false;
  }
  if (ss.evenLineSaved) {
    touched.first = std::min(touched.first, ss.savedSpan.first);
    touched.last = std::max(touched.last, ss.savedSpan.last);
  } else {
    // As if the even line had been empty: its average is the same.
    converter_.SaveSupersampleRow(frame_, touched.first, touched.last);
    FillLineBackground(frame_, rect.left, rect.right, OutputLine(line), DoubledFill());
  }
  converter_.DownsampleRow2x2(frame_, touched.first, touched.last);
  ss.evenLineSaved = false;
  touched = {touched.first >> 1, touched.last >> 1};
  return true;
}

bool LineLoop::LineWithContent(int32_t line) {
  const LineRect& rect = frame_.renderRect;
  const int32_t outputLine = OutputLine(line);
  FillLineBackground(frame_, rect.left, rect.right, outputLine, doubled_ ? DoubledFill() : fill_);
  LineBuffers& lines = frame_.lines;
  const size_t left = std::min(static_cast<size_t>(rect.left), lines.owner.size());
  const size_t count = std::min(static_cast<size_t>(rect.Width()), lines.owner.size() - left);
  std::fill_n(lines.owner.begin() + static_cast<std::ptrdiff_t>(left), count, kNoOwner);
  frame_.touched.Reset(rect);
  if (!BuildLine(frame_, converter_, doubled_)) return false;
  if (doubled_) {
    if (!Combine(line)) return true;
    FillAroundTouched(outputLine);
  }
  return Deliver(outputLine);
}

void LineLoop::Interrupted(int32_t line) {
  if (frame_.output.picturePass) return;
  const int32_t outputLine = OutputLine(line);
  FillLineBackground(frame_, left_, right_, outputLine, fill_);
  (void)Deliver(outputLine);
}

/// The three row blocks that keep an even line. They are indexed from the viewport's left edge, so
/// they span the viewport: a region's rectangle starts further in and would run past their end.
bool AllocSupersampleRows(ScanlineFrame& frame) {
  SupersampleState& ss = frame.supersample;
  const size_t width = static_cast<size_t>(frame.view.viewport.Width()) + 4;
  ss.savedColour = frame.arena.TakeArray<uint32_t>(width);
  ss.savedDepth = frame.arena.TakeArray<uint16_t>(width);
  ss.savedOwner = frame.arena.TakeArray<uint16_t>(width);
  ss.evenLineSaved = false;
  return !frame.OutOfMemory();
}

}  // namespace

RenderResult RenderScanlineFrame(ScanlineFrame& frame, ScanConverter& converter,
                                 const PipelineSettings& settings) {
  // Set-up.
  frame.statistics = 0;
  frame.activePolygons = nullptr;
  frame.result = RenderResult::Done;
  EngineStopFlag::Clear();
  const LineRect& rect = frame.renderRect;
  if (rect.right - rect.left + 1 > kMaxLineWidth ||
      rect.lastLine - rect.firstLine + 1 > kMaxLines || rect.left < 0 || rect.firstLine < 0 ||
      rect.right >= kMaxLineWidth || rect.lastLine >= kMaxLines) {
    return RenderResult::SetupFailed;
  }
  if (frame.output.targetWidth > kMaxLineWidth || frame.output.targetHeight > kMaxLines) {
    return RenderResult::SetupFailed;
  }
  // Every way out gives back what the frame made for its pictures.
  const ScopeGuard releasePictures([&] { ReleaseMaterialPictures(frame); });
  if (!BuildMaterialRenderRecords(frame)) return RenderResult::SetupFailed;
  PrepareShadowFrame(frame);
  const RenderResult lights = BuildFrameLights(frame);
  if (lights != RenderResult::Done) return lights;

  const SceneRenderSettings& scene = RenderSettings();
  SetupDepthMapping(frame, frame.view.lens, scene.depthTolerance);
  SetupProjectionFactors(frame);
  // Environment pictures are read turned as reflection coordinates and panoramas turn them.
  SetupEnvironmentFrame(frame, EnvironmentTurn(ReflectionSetting::ForView(frame.view.worldToView)));
  // The spread comes from the file as it was stored; beyond a right angle there is nothing to add.
  const int spread = std::clamp<int>(scene.softEdgeSpread, 0, kMaxSoftEdgeSpread);
  frame.softEdge = SoftEdgeTable(spread);
  SoftEdgeCache* const softEdgeCache = frame.softEdgeCache;
  const std::optional<SoftEdgeTable> keptSoftEdge =
      softEdgeCache ? softEdgeCache->Lend(spread) : std::nullopt;
  const ScopeGuard returnSoftEdge([&] {
    if (keptSoftEdge) softEdgeCache->Return();
  });
  if (keptSoftEdge) {
    frame.softEdge = *keptSoftEdge;
  } else if (const std::span<uint16_t> table =
                 frame.arena.TakeArray<uint16_t>(SoftEdgeTable::kEntries);
             !table.empty()) {
    frame.softEdge = SoftEdgeTable(table.first<SoftEdgeTable::kEntries>(), spread);
  } else {
    // Without the table each lookup computes its value; the frame goes on.
    frame.arena.ClearOutOfMemory();
  }
  SetupFog(frame);
  if (frame.supersample.active && !AllocSupersampleRows(frame)) {
    frame.supersample.active = false;
    return RenderResult::OutOfMemory;
  }
  const LineFillMode fill = frame.backgroundMode == BackgroundMode::Picture
                                ? LineFillMode(LineFill::PictureRow)
                                : LineFillMode();
  LineLoop lines(frame, converter, fill);
  if (!lines.BeginFilter()) return RenderResult::OutOfMemory;

  // The lines.
  ObjectRenderer renderer(frame, converter, settings);
  for (frame.currentLine = rect.firstLine; frame.currentLine <= rect.lastLine;
       ++frame.currentLine) {
    const int32_t line = frame.currentLine;
    if (line % 4 == 0 && PollAbortRequest()) break;
    if (EngineStopFlag::IsRaised() || frame.OutOfMemory()) break;
    DrainObjectBucket(frame, renderer);
    if (frame.OutOfMemory()) break;

    if (!(HasContent(frame) ? lines.LineWithContent(line) : lines.LineWithoutContent(line))) break;
  }
  if (frame.OutOfMemory() && frame.currentLine <= rect.lastLine)
    lines.Interrupted(frame.currentLine);
  lines.FinishFilter();
  return frame.result;
}

}  // namespace loomcast
