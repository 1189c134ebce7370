// The chunks of the scene's settings and the renderer's.

#include <span>

#include "engine/core/numeric.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene_file/loader/chunk_reader.h"
#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

bool ReadSwitch(ByteStream& stream) { return stream.ReadByte() != 0; }
// Looks at bit 0 alone, so a stored 2 is off here but on for `ReadSwitch`.
bool ReadLowBit(ByteStream& stream) { return (stream.ReadByte() & 1) != 0; }

// Reads its three fields even when the unit is unknown, and then reports failure. The unit is used
// as an index into `kLengthUnits`, so it must be below that table's size.
bool ReadLengthUnit(ByteStream& stream, LengthUnitSettings& settings) {
  const size_t unit = stream.ReadUInt16();
  settings.unit = static_cast<LengthUnit>(unit);
  settings.unitsPerSceneUnit = stream.ReadFloat();
  settings.step = stream.ReadInt16();
  return unit < kLengthUnits.size();
}

bool ReadSceneSettingsOld(ChunkReader& reader) {
  ByteStream& stream = reader.stream;
  FileSettings& settings = reader.contents.settings;

  // The lens, matrix, target and eye of a camera that is not used.
  stream.ReadFloat();
  DecodeMatrix(stream);
  stream.ReadVector();
  stream.ReadVector();

  // Channels are stored as floats here, with 1.0 becoming 255. Newer files store the colour as
  // bytes.
  const auto readChannel = [&] { return Truncate<uint8_t>(stream.ReadFloat() * 255.0); };
  // Braces fix the order of evaluation from left to right, so the three reads take the channels in
  // file order.
  const SceneColour ambient{readChannel(), readChannel(), readChannel()};
  // Past the ambient colour, a chunk cut short by the end of the file reads as zeros.
  if (stream.Error()) return false;
  settings.ambient = ambient;
  settings.mainCamera = stream.ReadInt16();
  if (!ReadLengthUnit(stream, settings.lengthUnit)) return false;

  if (reader.BytesLeft() >= 2) stream.ReadInt16();  // A second camera, which is not used either.
  // The two sides take 2 bytes each and are read only if both are there. Otherwise
  // `oldTextureExtent` is left as it was.
  if (reader.BytesLeft() >= 4) {
    const auto readSide = [&] { return static_cast<float>(stream.ReadInt16()); };
    settings.oldTextureExtent = Vec2{readSide(), readSide()};
  }
  return true;
}

struct OptionField {
  int word;
  int shift;
  int width;
};

/// A switch, and the fields that follow it when it is on. Each takes 16 bits in the file.
void ReadOptionGroup(ByteStream& stream, SceneOptionWords& words, int switchBit,
                     std::initializer_list<OptionField> fields) {
  // Stores one 16-bit value in its bit field and gives back what the field now holds. A switch
  // thus counts by its lowest bit: a stored 2 gives 0 and leaves the group off.
  const auto read = [&](OptionField field) {
    uint32_t& word = words[field.word];
    word = InsertBits(word, field.shift, field.width, stream.ReadUInt16());
    return ExtractBits(word, field.shift, field.width);
  };
  // The fields of a group that is off are not in the file. Reading them anyway would take bytes
  // that belong to the next group.
  if (read({2, switchBit, 1}) == 0) return;
  for (const OptionField field : fields) read(field);
}

// The groups have to be read in this order, since the length of each depends on its switch: 16, 10
// and 4 bytes when on, 2 bytes when off. In word 2 the fields fill bits 0 to 28 and the three
// switches take bits 29 to 31, so nothing overlaps.
void ReadOptionWords(ByteStream& stream, SceneOptionWords& words) {
  ReadOptionGroup(
      stream, words, 30,
      {{0, 0, 16}, {0, 16, 16}, {1, 0, 6}, {1, 6, 6}, {1, 12, 6}, {1, 18, 6}, {2, 0, 9}});
  ReadOptionGroup(stream, words, 31, {{2, 9, 4}, {2, 13, 5}, {2, 18, 5}, {2, 23, 6}});
  ReadOptionGroup(stream, words, 29, {{3, 0, 3}});
}

// The end of the chunk comes in several lengths, so each part is read only if enough bytes are
// left. What is missing keeps the value it had.
void ReadViewSettings(ChunkReader& reader) {
  ByteStream& stream = reader.stream;
  FileSettings& settings = reader.contents.settings;

  if (reader.BytesLeft() >= 2) SkipBytes(stream, 2);
  // The block below takes 1 + 2 + 2 + 2 + 2 = 9 bytes and is read whole or not at all.
  if (reader.BytesLeft() < 9) return;
  settings.backgroundKind = static_cast<BackgroundKind>(stream.ReadByte());
  SkipBytes(stream, 2);
  settings.render.notifyViewsDrawn = stream.ReadInt16() != 0;
  const auto lookThrough = static_cast<LookThroughMode>(stream.ReadInt16());
  const int viewedLight = stream.ReadInt16();
  // The light index is in the file for the other modes as well, but it is kept only when the view
  // looks through a spotlight. It has to be read in either case to keep the stream in step.
  if (lookThrough == LookThroughMode::SpotLight) settings.viewedLight = viewedLight;

  if (reader.BytesLeft() >= 4) stream.ReadFloat();
  if (reader.BytesLeft() >= 1)
    settings.render.foreground.flags = Flags<ForegroundFlag>::FromBits(stream.ReadByte());
}

// Takes 15 bytes, which the chunk sizes in `ReadFlareSettings` count on.
void ReadShadowSettings(ByteStream& stream, SceneShadowSettings& shadows) {
  shadows.mapSizeBits = stream.ReadInt16();
  shadows.sampleExponent = stream.ReadInt16();
  shadows.softnessExponent = stream.ReadInt16();
  shadows.depthBias = stream.ReadFloat();
  shadows.spareBias = stream.ReadFloat();
  // Bit 1 switches the scene's shadows. Whether every object receives them is not stored.
  shadows.enabled = ExtractBits(stream.ReadByte(), 1, 1) != 0;
}

// Takes 14 bytes. `flares` gets a value only here, so its presence tells whether the chunk was
// long enough to have this group. The threshold stands after two switches that have nothing to do
// with flares, so the reads cannot be grouped by subject.
void ReadLightingSettings(ByteStream& stream, FileSettings& settings) {
  settings.render.specularMode = static_cast<SpecularMode>(stream.ReadByte());
  FlareParameters& flares = settings.flares.emplace();
  flares.size = FlareQualityPercent(stream.ReadInt16());
  flares.angle = stream.ReadInt16();
  flares.intensity = stream.ReadInt16();
  flares.count = stream.ReadInt16();
  flares.enabled = ReadSwitch(stream);
  settings.render.blackout = ReadSwitch(stream);
  settings.render.perPixelPointLights = ReadSwitch(stream);
  flares.threshold = stream.ReadInt16();
}

// Takes 15 bytes, the skipped ones included.
void ReadOutputSettings(ByteStream& stream, SceneRenderSettings& render) {
  render.softEdgeSpread = stream.ReadInt16();
  render.flags.Set(SceneRenderFlag::SceneReflections, ReadLowBit(stream));
  render.flags.Set(SceneRenderFlag::Textures, ReadLowBit(stream));
  SkipBytes(stream, 1);
  render.flags.Set(SceneRenderFlag::OutputSizedPasses, ReadLowBit(stream));
  render.showBackground = ReadSwitch(stream);
  render.keepAlpha = ReadSwitch(stream);
  render.fields = static_cast<FieldSelector>(stream.ReadByte());
  render.flags.Set(SceneRenderFlag::FilteredTextures, ReadLowBit(stream));
  SkipBytes(stream, 5);
}

}  // namespace

bool ReadSceneSettings(ChunkReader& reader) {
  // The older layout has a different order and different fields from its first byte on, so the
  // choice is made before anything is read.
  if (reader.contents.digit < 8) return ReadSceneSettingsOld(reader);
  ByteStream& stream = reader.stream;
  FileSettings& settings = reader.contents.settings;

  settings.mainCamera = stream.ReadInt16();
  settings.secondCamera = stream.ReadInt16();
  const SceneColour ambient = DecodeColourBytes(stream);
  // Past the ambient colour, a chunk cut short by the end of the file reads as zeros.
  if (stream.Error()) return false;
  settings.ambient = ambient;
  if (!ReadLengthUnit(stream, settings.lengthUnit)) return false;
  ReadOptionWords(stream, settings.render.optionWords);
  // Has to come last, because it decides by the bytes left in the chunk what there is to read.
  ReadViewSettings(reader);
  return true;
}

bool ReadBackgroundColour(ChunkReader& reader) {
  const auto read = [&] { return reader.stream.ReadUInt16(); };
  // The order of the four reads is fixed by the braces. As arguments in parentheses they could run
  // in any order and swap the channels.
  reader.contents.settings.render.background.colour = {read(), read(), read(), read()};
  return true;
}

bool ReadDepthSettings(ChunkReader& reader) {
  ByteStream& stream = reader.stream;
  SkipBytes(stream, 2);
  // Designated initialisers run in the order written, so these reads follow the file: one byte,
  // then three floats.
  reader.contents.settings.render.fog = {.enabled = ReadSwitch(stream),
                                         .start = stream.ReadFloat(),
                                         .end = stream.ReadFloat(),
                                         .density = stream.ReadFloat()};
  return true;
}

// The size of the chunk tells its form. The shortest part is 15 bytes of shadows, 2 bytes found
// only below 51, and 3 for edges and depth: 20 in all. The 14 bytes of lighting make 34. At 51 the
// 2 bytes are gone, and 15 + 3 + 14 + 4 for the reach + 15 for output gives 51 again, for digits
// from 8 on.
bool ReadFlareSettings(ChunkReader& reader) {
  // The sizes at which the chunk gained its groups of fields.
  constexpr int kWithFlares = 34;
  constexpr int kWithOutput = 51;

  ByteStream& stream = reader.stream;
  FileSettings& settings = reader.contents.settings;
  SceneRenderSettings& render = settings.render;

  ReadShadowSettings(stream, render.shadows);
  // These two bytes are read only in the forms below 51 bytes. In the longer ones the edge options
  // follow the shadows directly.
  if (reader.Size() < kWithOutput) {
    SkipBytes(stream, 1);
    settings.filterOldTextures = ExtractBits(stream.ReadByte(), 1, 1) != 0;
  }
  render.edgeOptions = Flags<EdgeOption>::FromBits(stream.ReadByte());
  render.depthTolerance = stream.ReadUInt16();

  if (reader.Size() >= kWithFlares) ReadLightingSettings(stream, settings);
  if (reader.Size() > kWithFlares) {
    if (reader.contents.digit < 8) SkipBytes(stream, 1);
    if (reader.BytesLeft() >= 4) render.environmentReach = stream.ReadFloat();
  }
  if (reader.Size() >= kWithOutput) ReadOutputSettings(stream, render);
  if (reader.Size() > kWithOutput && reader.BytesLeft() >= 4)
    render.antiAlias = {stream.ReadUInt16(), stream.ReadUInt16()};
  // The shortest form, cut short by the end of the file, reads as zeros.
  return reader.Size() < kWithFlares || !stream.Error();
}

}  // namespace loomcast
