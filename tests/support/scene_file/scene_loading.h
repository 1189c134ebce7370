// Short ways to get a described scene into the engine.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "engine/image/image_handle.h"
#include "engine/image/pixel.h"
#include "engine/image/pixel_format.h"
#include "engine/image/surface.h"
#include "engine/scene_file/scene_file.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {

/// `ResetWholeScene`, then the camera and the light of a new scene, with the add-in's option that
/// makes host pictures work.
void StartNewScene();

[[nodiscard]] bool OpenScene(std::span<const uint8_t> file);
[[nodiscard]] bool OpenScene(const scene_writer::Scene& scene, scene_writer::Format format = {});
[[nodiscard]] bool MergeScene(std::span<const uint8_t> file,
                              MergePictures pictures = MergePictures::Load);

/// Registers a small blank picture, which then serves for every file of that name.
ImageHandle RegisterPictureNamed(std::string_view fileName, PixelCode format = PixelCode::Argb32);

/// Registers a picture of `size` for every file of that name, its pixel in row `row` (as the
/// picture stores its rows) and column `column` given by `texel`. Null when it has no memory.
ImageHandle RegisterPaintedPicture(std::string_view fileName, PixelSize size,
                                   const std::function<Pixel(int column, int row)>& texel);

/// For fuzzers: opens any bytes as a new scene, with "WOOD.TGA" and "SKY.TGA" at hand. Aborts
/// unless that gives a sound scene, or fails and changes nothing. After true the scene is there to
/// be used.
bool OpenHostileScene(std::span<const uint8_t> file);
/// The same for merging into the scene as it is.
bool MergeHostileScene(std::span<const uint8_t> file);

}  // namespace loomcast
