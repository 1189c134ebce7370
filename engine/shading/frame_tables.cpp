/*
 * Takes a frame's tables from its arena in one go and later hands the arena's memory back, with
 * the frame's views reset in step so that none outlives the memory it points to.
 */
#include "engine/shading/frame_tables.h"

namespace loomcast {

bool AllocFrameTables(ScanlineFrame& frame, const FrameTableSizes& sizes) {
  FrameArena& arena = frame.arena;
  arena.ClearOutOfMemory();
  constexpr size_t kLine = kMaxLineWidth + kLineMargin;
  frame.objectBuckets = arena.TakeArray<ValueList>(kMaxLines);
  frame.edgeBuckets = arena.TakeArray<ScanEdge*>(kMaxLines);
  frame.objectLines = arena.TakeArray<ObjectLineRange>(sizes.objects);
  frame.materials = arena.TakeArray<MaterialRenderRecord>(sizes.materials);
  frame.lines.fragments = arena.TakeArray<CoverageFragment*>(kLine);
  frame.lights = arena.TakeArray<RenderLight>(sizes.lights + 1);
  frame.lines.background = arena.TakeArray<uint32_t>(kLine);
  frame.lines.colour = arena.TakeArray<uint32_t>(kLine);
  frame.lines.depth = arena.TakeArray<DepthCode>(kLine);
  frame.lines.owner = arena.TakeArray<uint16_t>(kLine);
  frame.lines.coverage = arena.TakeArray<uint16_t>(kLine);
  frame.activePolygons = nullptr;
  // One test covers all the takes above, as the flag was cleared before the first.
  return !arena.OutOfMemory();
}

void ReleaseFrameTables(ScanlineFrame& frame) {
  frame.arena.Release();
  frame.objectBuckets = {};
  frame.edgeBuckets = {};
  frame.objectLines = {};
  frame.materials = {};
  frame.lights = {};
  // Taken from the same arena by `BuildFrameLights`, not by `AllocFrameTables`, but it goes with
  // the rest.
  frame.attenuationTable = {};
  frame.lines = {};
  frame.activePolygons = nullptr;
  frame.supersample = {};
}

}  // namespace loomcast
