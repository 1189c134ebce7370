// Any bytes as a scene file and as an object file. A file is either refused without a trace, or
// gives a scene that can be saved, tessellated and made into a device's triangles and textures.

#include <cstdint>
#include <cstdlib>
#include <ranges>
#include <span>

#include "engine/core/memory_stream.h"
#include "engine/device/opengl/opengl_device.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene/spline/tessellation.h"
#include "engine/scene_file/object_file.h"
#include "fuzz/windowed_mutation.h"
#include "tests/support/scene/scene_invariants.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

ShapeLoadStatus ReadShape(std::span<const uint8_t> objectFile) {
  MemoryStream stream(objectFile);
  const std::optional<RecordFormat> format = ReadObjectFileHeader(stream);
  if (!format || !BeginSplineShapeBuild()) return ShapeLoadStatus::Damaged;
  const ShapeLoadStatus status = LoadObjectFileShape(stream, *format, kScratchShape);
  EndSplineShapeBuild();
  return status;
}

/// The file of an object gives its shape back.
void SaveAndTessellate(ObjectId object) {
  const ShapeId shape = GetSceneObject(object).splineShape;
  MemoryStream file;
  if (WriteObjectFile(file, object) &&
      ReadShape(file.WrittenBytes()) !=
          (shape ? ShapeLoadStatus::Done : ShapeLoadStatus::NoShape)) {
    std::abort();
  }
  TessellateSplineShape(shape);
}

/// All that a device does before it calls its graphics library.
void BuildDeviceData() {
  static const std::unique_ptr<Tessellator> tessellator = Tessellator::Create();
  OpenGLDevice device;
  DeviceTextures().Synchronise(device);
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (record.type != ObjectType::Mesh) continue;
    const DeviceMesh mesh = BuildDeviceMesh(record, *tessellator);
    for (const MeshPart& batch : mesh.batches) {
      if (batch.vertexCount % 3 != 0 ||
          batch.firstVertex + batch.vertexCount > mesh.vertices.size()) {
        std::abort();
      }
      FindPartTexture(record, batch.style, device.GetOptions());
    }
  }
}

void Fuzz(std::span<const uint8_t> bytes) {
  OpenHostileScene(bytes);
  MergeHostileScene(bytes);
  ReadShape(bytes);

  for (const ObjectId object : ObjectsInUse() | std::views::take(12)) SaveAndTessellate(object);
  BuildDeviceData();
  RequireSoundScene();
}

}  // namespace
}  // namespace loomcast

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
  return loomcast::MutateInWindow(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loomcast::Fuzz({data, size});
  return 0;
}
