// The polygons and corners of old files, which hold colours and texture positions in odd places.
// These functions sort them out into a model's records and its `OldModelPictures`.

#pragma once

#include "engine/core/byte_stream.h"
#include "engine/scene_file/loader/file_contents.h"

namespace loomcast {

/// Reads as many old polygons as the model's record announces. False for a stream error.
[[nodiscard]] bool ConvertOldPolygons(ByteStream& stream, FileModel& model);

/// The stored texture position of a picture's far corner.
Vec2 OldTextureUnits(const FileContents& contents);

/// Reads the corners of those polygons. False for a stream error, and when there are more than the
/// model's record announces.
[[nodiscard]] bool ConvertOldCorners(ByteStream& stream, Vec2 textureUnits, FileModel& model);

/// For a model in the current layout whose file has no materials. Its polygons hold a picture
/// number in place of a slot count; its slots, which name nothing, are dropped.
void ExtractOldPictures(FileModel& model);

}  // namespace loomcast
