/*
 * Feeds scene files held in memory to the engine's reader, and prepares the camera, lights and
 * pictures that such files need. Described scenes are encoded to bytes first, so they take the
 * same path as raw files. The two functions for hostile bytes wrap that path in
 * RequireWholeOrNothing, which compares the scene before and after and ends the process when a
 * rule is broken.
 */
#include "tests/support/scene_file/scene_loading.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/image/image_system.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/engine_options.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene_file/scene_state.h"

namespace loomcast {
namespace {

bool RequireWholeOrNothing(auto load) {
  // The copy must be made before `load` runs, as it is what a refused file is measured against.
  const SceneState before;
  const bool loaded = load();
  // Soundness is required after success and failure alike, and comes first because the comparison
  // walks the scene's meshes again.
  RequireSoundScene();
  if (const std::string change = loaded ? "" : before.FindChange(); !change.empty()) {
    std::fprintf(stderr, "A refused file changed %s\n", change.c_str());
    std::abort();
  }
  return loaded;
}

}  // namespace

void StartNewScene() {
  ResetWholeScene();
  // Set after the reset, which would put the option back to its default.
  Options().engine.usePlaceholderPictures = true;
  if (!ResetCamera() || !CreateDefaultLights()) std::abort();
}

bool OpenScene(std::span<const uint8_t> file) {
  MemoryStream stream(file);
  return OpenSceneFromStream(stream);
}

bool OpenScene(const scene_writer::Scene& scene, scene_writer::Format format) {
  return OpenScene(Encode(scene, format));
}

bool MergeScene(std::span<const uint8_t> file, MergePictures pictures) {
  MemoryStream stream(file);
  return MergeSceneFile(stream, pictures);
}

ImageHandle RegisterPictureNamed(std::string_view fileName, PixelCode format) {
  std::unique_ptr<Bitmap> bitmap =
      GetImageSystem().CreateBitmapFromType(fileName, {.code = ImageFileTypeCode::NameOnly});
  if (bitmap->ReallocateBitmap({2, 2}, format) != ImageStatus::Done) std::abort();
  // The registry takes ownership of the bitmap, and from here on it is reached through the handle.
  return GetImageRegistry().RegisterImage(std::move(bitmap));
}

ImageHandle RegisterPaintedPicture(std::string_view fileName, PixelSize size,
                                   const std::function<Pixel(int column, int row)>& texel) {
  const ImageHandle picture = RegisterPictureNamed(fileName);
  // The picture starts as the small blank one and is then given its real size, under the same
  // handle.
  auto* bitmap = dynamic_cast<Bitmap*>(ResolveImageHandle(picture));
  if (!bitmap || bitmap->ReallocateBitmap(size, PixelCode::Argb32, 1.0, FitMode::Stretch) !=
                     ImageStatus::Done) {
    return EmptyImageHandle();
  }
  // One row buffer serves for the whole picture, so each row must be written before the next is
  // computed.
  std::vector<Pixel> pixels(static_cast<size_t>(size.width));
  for (int row = 0; row < size.height; ++row) {
    for (int column = 0; column < size.width; ++column) pixels[column] = texel(column, row);
    bitmap->WriteRow(row, AsRowView(pixels), PixelCode::Argb32);
  }
  return picture;
}

bool OpenHostileScene(std::span<const uint8_t> file) {
  StartNewScene();
  // The pictures have to come after StartNewScene, which clears all images, and before the copy of
  // the scene, or they would count as a change.
  RegisterPictureNamed("WOOD.TGA");
  RegisterPictureNamed("SKY.TGA");
  return RequireWholeOrNothing([file] { return OpenScene(file); });
}

bool MergeHostileScene(std::span<const uint8_t> file) {
  // There is no reset here, so a merge can follow an open or another merge and meets whatever they
  // left.
  return RequireWholeOrNothing([file] { return MergeScene(file); });
}

}  // namespace loomcast
