// Materials and references to picture files as files store them. See record_format.h for what all
// codecs share.

#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/byte_stream.h"
#include "engine/core/file_path.h"
#include "engine/core/flags.h"
#include "engine/image/fit.h"
#include "engine/image/pixel_format.h"
#include "engine/scene/material/material_record.h"
#include "engine/scene_file/records/record_format.h"

namespace loomcast {

/// Older files do not say how a sphere of surroundings is looked up. This settles it: in the
/// picture, and by rays too if the material refracts.
void SettleReflectionFlags(MaterialRecord& material);

/// 254 bytes, or 258 with a refraction index. The picture itself is not stored, only its number.
MaterialRecord DecodeMaterialRecord(ByteStream& stream, RecordFormat format);
/// The use count saturates at 255.
void EncodeMaterialRecord(ByteStream& stream, const MaterialRecord& material);

enum class ImageFileKind : int16_t {
  Tga = 14,
  Gif = 21,
  Tiff = 22,
  Pcx = 41,
  Procedure = 43,
};

enum class ImageFileFlag : uint8_t {
  PreparedDataStale = 1 << 0,
  PlaceholderAllowed = 1 << 1,  ///< A media source or the host supplies the pixels.
  DeferPixels = 1 << 2,         ///< Only the file's header is read.
  Placeholder = 1 << 3,         ///< There is no file: the renderer draws the picture.
  Background = 1 << 4,
  Foreground = 1 << 5,
};

struct ImageFileRecord {
  /// In `formatWord`: the record has no aspect or fit mode, and its picture takes no flags from it.
  static constexpr uint16_t kShortForm = 1 << 10;

  FilePath path;
  ImageFileKind kind = ImageFileKind::Tga;
  int pictureNumber = -1;
  uint16_t formatWord = 0;  ///< A `PixelCode`.
  Flags<ImageFileFlag> flags;
  float pixelAspect = 1;
  FitMode fitMode = FitMode::Stretch;
  bool resident = false;  ///< The pixels were in memory when the record was written.

  bool IsShortForm() const { return (formatWord & kShortForm) != 0; }
  bool operator==(const ImageFileRecord&) const = default;
};

/// Old files store no folder or extension: this gives the record those of its kind.
void SetImageFileFolder(ImageFileRecord& record);

/// Nothing for a stream error or a length that is out of range.
std::optional<ImageFileRecord> DecodeImageFileRecord(ByteStream& stream);
void EncodeImageFileRecord(ByteStream& stream, const ImageFileRecord& record);

}  // namespace loomcast
