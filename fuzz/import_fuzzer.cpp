// Any bytes as the elements of a PostScript picture: polygons on a coarse grid, so that they share
// vertices and edges, in a few colours, some with holes. Joining, splitting and nesting them must
// leave a sound scene and a free model builder.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/core/stop_flag.h"
#include "engine/scene/geometry/builder_lock.h"
#include "filters/import/picture_import_model.h"
#include "filters/import/polygon_nester.h"
#include "filters/import/raster_import.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/scene_invariants.h"

namespace loomcast {
namespace {

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Empty() const { return bytes_.empty(); }
  uint8_t Next() {
    if (bytes_.empty()) return 0;
    const uint8_t byte = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return byte;
  }

 private:
  std::span<const uint8_t> bytes_;
};

std::vector<Vec3d> ReadPoints(Bytes& bytes) {
  const int count = bytes.Next() % 24;
  std::vector<Vec3d> points;
  for (int i = 0; i < count; ++i) {
    const uint8_t cell = bytes.Next();
    points.push_back({double(cell % 16), double(cell / 16), 0});
  }
  return points;
}

void Fuzz(std::span<const uint8_t> data) {
  ResetWholeScene();
  if (!ResetCamera()) std::abort();
  ResetSimplifyThreshold();
  Bytes bytes(data);

  PictureImportModel model(ImportKind::PostScript);
  auto picture = std::make_unique<PictureImportElement>();
  const uint8_t extent = bytes.Next();
  picture->SetExtent(std::make_unique<ExtentImportElement>(
      Vec3d{0, 0, 0}, Vec3d{double(extent % 16), double(extent / 16), 0}));
  for (int polygons = 0; polygons < 12 && !bytes.Empty(); ++polygons) {
    auto polygon = std::make_unique<PolygonImportElement>(model);
    const uint8_t kind = bytes.Next();
    polygon->SetColour({uint8_t(kind % 3), 0, 0});
    polygon->SetPoints(ReadPoints(bytes));
    if (kind & 0x80) polygon->SetHole(ReadPoints(bytes));
    picture->AddChild(std::move(polygon));
  }
  model.AddElement(std::move(picture));
  BuildPictureImport(model);

  // The simplifier on what was read, as one more contour set.
  PolygonNester nester;
  static_cast<void>(nester.BeginContour());
  for (uint8_t byte : data.first(std::min<size_t>(data.size(), 200))) {
    static_cast<void>(nester.AddPoint({float(byte % 16), float(byte / 16), 0}));
  }
  static_cast<void>(nester.SimplifyAll());

  if (IsBuilderLocked() || EngineStopFlag::IsRaised()) std::abort();
  RequireSoundScene();
}

}  // namespace
}  // namespace loomcast

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loomcast::Fuzz({data, size});
  return 0;
}
