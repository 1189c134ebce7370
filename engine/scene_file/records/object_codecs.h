// Objects, lights and cameras as files store them. See record_format.h for what all codecs share.

#pragma once

#include "engine/core/byte_stream.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_record.h"
#include "engine/scene_file/records/record_format.h"

namespace loomcast {

/// 161 bytes, or 175 in the old layout. The object comes out visible whatever the file says.
ObjectRecord DecodeObjectRecord(ByteStream& stream, RecordFormat format);
/// Stores the first 9 bytes of the name, and not the selection.
void EncodeObjectRecord(ByteStream& stream, const ObjectRecord& object);

/// 156 bytes, or 152 in the old layout.
CameraRecord DecodeCameraRecord(ByteStream& stream, RecordFormat format);

/// 72 bytes.
LightRecord DecodeLightRecord(ByteStream& stream);

}  // namespace loomcast
