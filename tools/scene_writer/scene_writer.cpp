/*
 * Turns a scene into typed chunks, then lays them out as one binary file. EncodeChunks builds one
 * plan and passes it to each chunk encoder, so they all work from the same view of the scene.
 * Offsets are worked out only in Join, so chunks can be edited, dropped or reordered between the
 * two steps.
 */
#include "tools/scene_writer/scene_writer.h"

#include <algorithm>
#include <stdexcept>

#include "tools/scene_writer/output.h"
#include "tools/scene_writer/plan.h"

namespace loomcast::scene_writer {

// The reference points into `chunks`, so adding or removing a chunk can leave it dangling.
Bytes& ChunkFile::Body(ChunkType type) {
  const auto found = std::ranges::find(chunks, type, &Chunk::type);
  if (found == chunks.end()) throw std::invalid_argument("No such chunk");
  return found->body;
}

// Removes every chunk of that type, and does nothing if there is none.
void ChunkFile::Remove(ChunkType type) {
  std::erase_if(chunks, [type](const Chunk& chunk) { return chunk.type == type; });
}

Bytes ChunkFile::Join() const {
  Output out;
  out.Text("Binary scene file  V ", 21).U8('0' + digit).Text("\n\x1A", 10);
  out.U16(marker, recordSizes.size());
  for (const uint16_t size : recordSizes) out.U16(size);

  out.U16(chunks.size());
  // The fixed 38 bytes are 21 + 1 + 10 of text and three 16-bit values. With 12 record sizes and
  // 12 chunks, the first body starts at 38 + 24 + 72 = 134.
  size_t offset = 38 + 2 * recordSizes.size() + 6 * chunks.size();
  for (const Chunk& chunk : chunks) {
    out.U16(chunk.type).U32(offset);
    offset += chunk.body.size();
  }
  for (const Chunk& chunk : chunks) out.Append(chunk.body);
  return out.Take();
}

ChunkFile EncodeChunks(const Scene& scene, Format format) {
  const Plan plan(scene, format);
  ChunkFile file;
  file.digit = format.digit;
  file.recordSizes = {
      static_cast<uint16_t>(plan.ObjectSize()), 64, 16, 20, 12, 76, 28, 156, 72, 12, 254, 2};
  const auto add = [&file](ChunkType type, Bytes body) {
    file.chunks.push_back({type, std::move(body)});
  };

  add(ChunkType::RecordCounts, EncodeRecordCounts(plan));
  add(ChunkType::Settings, EncodeSettings(plan));
  add(ChunkType::BackgroundColour, EncodeBackgroundColour(plan));
  add(ChunkType::Fog, EncodeFog(plan));
  add(ChunkType::RenderSettings, EncodeRenderSettings(plan));
  add(format.digit < 7 ? ChunkType::OldPictures : ChunkType::Pictures, EncodePictures(plan));
  // The objects follow the models inside one chunk here, and no materials are written.
  if (plan.OldPictures()) {
    add(ChunkType::Models, Output().Append(EncodeModels(plan)).Append(EncodeObjects(plan)).Take());
  } else {
    add(ChunkType::Materials, EncodeMaterials(plan));
    add(ChunkType::Models, EncodeModels(plan));
    add(ChunkType::Objects, EncodeObjects(plan));
  }
  add(ChunkType::Cameras, EncodeCameras(plan));
  add(ChunkType::Splines, EncodeSplines(plan));
  if (!plan.OldLayout()) add(ChunkType::Lights, EncodeLights(plan));
  return file;
}

Bytes Encode(const Scene& scene, Format format) { return EncodeChunks(scene, format).Join(); }

}  // namespace loomcast::scene_writer
