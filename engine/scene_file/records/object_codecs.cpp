/*
 * Turns objects into file bytes and back, and reads cameras and lights. `DecodeObjectRecord` picks
 * one of two object layouts, which differ in field order and in the meaning of the flag bits; both
 * end in the same `ObjectRecord`, and `EncodeObjectRecord` writes only the current one. Flags are
 * translated by a table for each layout, while small numbers such as the object type sit in the
 * gaps between them. A new flag therefore needs a bit that neither the table nor such a number
 * uses.
 */
#include "engine/scene_file/records/object_codecs.h"

#include "engine/scene_file/records/fields.h"

namespace loomcast {
namespace {

using enum ObjectFlag;

// The name takes this many bytes in both layouts, whatever its length, so changing it would shift
// all fields after the name.
constexpr size_t kStoredNameSize = 9;

/// A motion record as the file numbers it: from 1, with 0 for none.
MotionHandle ReadMotionNumber(ByteStream& stream) {
  // A stored 1 is the first record. `StoredRecordNumber` does the reverse when an object is
  // written.
  return RecordOfStoredNumber<MotionHandle>(stream.ReadUInt32());
}

// Both layouts have two 16-bit flag words, which these tables take as one, the first word low.
constexpr StoredFlag<ObjectFlag> kObjectFlags[] = {
    {0, Visible},
    {7, CullBackFaces},
    {8, FlipFaces},
    {13, InUse},
    {16, MarkedForDeletion},
    {17, PolygonColours},
    {18, UnusedA},
    {19, PolygonTransparencies},
    {20, PolygonMaterials},
    {21, BoxDisplay},
    {22, ModelEdited},
    {23, ScriptStale},
    {24, UnusedB},
    {25, HasMotionPath},
    {26, UnusedC},
    {27, Unlit},
    {28, UsesSphereMap},
    {29, UsesEnvironmentMap},
    {30, UsesMirror},
    {31, InRegion},
};

// The gaps are in use: bits 2 to 4, 14 and 26 describe the shading, 7 to 10 the type and 18 to 21
// the material features. Flags that have no entry, such as `Unlit`, stay clear for an object from
// an old file.
constexpr StoredFlag<ObjectFlag> kOldObjectFlags[] = {
    {0, Visible},  {5, CullBackFaces},          {6, FlipFaces},
    {12, InUse},   {13, MarkedForDeletion},     {15, PolygonColours},
    {16, UnusedA}, {17, PolygonTransparencies}, {22, BoxDisplay},
    {23, UnusedB}, {24, ModelEdited},           {25, ScriptStale},
};

constexpr StoredFlag<LightFlag> kLightFlags[] = {
    {2, LightFlag::CastsShadow}, {3, LightFlag::ShowCrown},  {4, LightFlag::Attenuates},
    {5, LightFlag::NoDiffuse},   {6, LightFlag::NoSpecular},
};

constexpr int kFeatureBits = 12;

ObjectRecord DecodeCurrentObject(ByteStream& stream) {
  ObjectRecord object;
  object.matrix = DecodeMatrix(stream);
  object.name = DecodeText(stream, kStoredNameSize);
  object.storedPosition = stream.ReadVector();
  object.storedDirection = stream.ReadVector();
  object.pivot = stream.ReadVector();
  object.highlightStrength = stream.ReadFloat();
  object.highlightSize = stream.ReadFloat();
  object.oldPictureNumbers = stream.ReadFloat();
  object.colour = DecodeColourBytes(stream);
  object.typeIndex = stream.ReadUInt16();
  object.splineShape = ShapeId(stream.ReadUInt16());
  object.backLink = ObjectId(stream.ReadUInt16());
  object.nextSibling = ObjectId(stream.ReadUInt16());
  object.firstChild = ObjectId(stream.ReadUInt16());
  object.spareIndex = stream.ReadUInt16();

  const uint32_t word = stream.ReadUInt32();
  // `Visible` and `HasMotionPath` are set whatever the file says. The old layout forces only
  // `Visible`.
  object.flags = UnpackFlags(word, kObjectFlags) | Flags{Visible, HasMotionPath};
  // Shading mode, normal mode and type fill bits 1 to 4, 5 to 6 and 9 to 12, which `kObjectFlags`
  // leaves free.
  object.shadingMode = static_cast<ShadingMode>(ExtractBits(word, 1, 4));
  object.normalMode = static_cast<NormalMode>(ExtractBits(word, 5, 2));
  object.type = static_cast<ObjectType>(ExtractBits(word, 9, 4));

  const uint16_t options = stream.ReadUInt16();
  // The low twelve bits are the material features. Of the options, the mask on the next line keeps
  // `SmoothByEdgeFlags` alone, so feature bits cannot pass for other options.
  object.materialFeatures = Flags<MaterialFeature>::FromBits(ExtractBits(options, 0, kFeatureBits));
  object.options = Flags<ObjectOption>::FromBits(options) & ObjectOption::SmoothByEdgeFlags;

  object.intervalEndFrame = stream.ReadUInt16();
  object.currentInterval = ReadMotionNumber(stream);
  object.elapsedDuration = stream.ReadFloat();
  object.firstMotionRecord = ReadMotionNumber(stream);
  object.intervalLength = stream.ReadUInt16();
  SkipBytes(stream, 2);
  return object;
}

/// Old files have one field for shading and smoothing, and two flags that refine it.
void ConvertOldShading(ObjectRecord& object, uint32_t word) {
  constexpr uint32_t kFlat = 0, kFaceted = 1, kSmooth = 2;
  const uint32_t kind = ExtractBits(word, 2, 3);
  const bool smoothIsPerPixel = ExtractBits(word, 14, 1) != 0;
  const bool metallic = ExtractBits(word, 26, 1) != 0;

  if (kind == kFlat) {
    // A flat object ignores both refining flags.
    object.shadingMode = ShadingMode::Flat;
  } else if (kind == kFaceted || (kind == kSmooth && !smoothIsPerPixel)) {
    // A faceted object lands here even with bit 14 set, since that bit counts only for smooth
    // ones.
    object.shadingMode = ShadingMode::PerVertex;
  } else {
    // Reached by kind 2 with bit 14 set, and by kinds 3 to 7. Only here does the metallic flag
    // matter: kind 2 with bits 14 and 26 gives `AngleTable` with smooth normals.
    object.shadingMode = metallic ? ShadingMode::AngleTable : ShadingMode::PerPixel;
  }
  // A flat object keeps the normal mode of a new object.
  object.normalMode = kind == kFlat || kind == kSmooth ? NormalMode::Smooth : NormalMode::Faceted;
}

ObjectRecord DecodeObjectRecordOld(ByteStream& stream) {
  ObjectRecord object;
  object.typeIndex = stream.ReadUInt16();
  object.name = DecodeText(stream, kStoredNameSize);
  object.nextSibling = ObjectId(stream.ReadUInt16());
  object.backLink = ObjectId(stream.ReadUInt16());
  object.matrix = DecodeMatrix(stream);
  // This value and the one after the highlight size have no field in `ObjectRecord`, but must be
  // read to keep the place in the stream.
  stream.ReadFloat();
  object.highlightStrength = stream.ReadFloat();
  object.highlightSize = stream.ReadFloat();
  stream.ReadFloat();
  object.colour = DecodeColourBytes(stream);
  object.storedPosition = stream.ReadVector();
  object.storedDirection = stream.ReadVector();
  // Only the low half of the flags. The high half comes five fields later, so nothing may be
  // unpacked from the word until then.
  uint32_t word = stream.ReadUInt16();
  object.firstChild = ObjectId(stream.ReadUInt16());
  object.oldPictureNumbers = stream.ReadFloat();
  object.currentInterval = ReadMotionNumber(stream);
  object.intervalEndFrame = stream.ReadUInt16();
  object.elapsedDuration = stream.ReadFloat();
  // Bit 6 of the second word becomes bit 22, `BoxDisplay` in the old table. The value is widened
  // before the shift, so its top bit cannot run into the sign of an int.
  word |= uint32_t{stream.ReadUInt16()} << 16;
  object.pivot = stream.ReadVector();
  object.intervalLength = stream.ReadUInt16();
  object.splineShape = ShapeId(stream.ReadUInt16());
  object.firstMotionRecord = ReadMotionNumber(stream);
  SkipBytes(stream, 12);

  // The old layout has no such index, so it is set to none explicitly.
  object.spareIndex = ObjectId::kNoneIndex;
  object.flags = UnpackFlags(word, kOldObjectFlags) | Visible;
  object.type = static_cast<ObjectType>(ExtractBits(word, 7, 4));
  // Bits 18 to 21 become the lowest four material features; the old word has no room for the
  // others.
  object.materialFeatures =
      Flags<MaterialFeature>::FromBits(static_cast<uint16_t>(ExtractBits(word, 18, 4)));
  // Needs both halves of the word, as the metallic flag is bit 26.
  ConvertOldShading(object, word);
  return object;
}

}  // namespace

ObjectRecord DecodeObjectRecord(ByteStream& stream, RecordFormat format) {
  return format.IsOld() ? DecodeObjectRecordOld(stream) : DecodeCurrentObject(stream);
}

void EncodeObjectRecord(ByteStream& stream, const ObjectRecord& object) {
  EncodeMatrix(stream, object.matrix);
  EncodeText(stream, object.name, kStoredNameSize);
  stream.WriteVector(object.storedPosition);
  stream.WriteVector(object.storedDirection);
  stream.WriteVector(object.pivot);
  stream.WriteFloat(object.highlightStrength);
  stream.WriteFloat(object.highlightSize);
  stream.WriteFloat(object.oldPictureNumbers);
  EncodeColourBytes(stream, object.colour);
  stream.WriteUInt16(object.typeIndex);
  stream.WriteUInt16(object.splineShape.Index());
  stream.WriteUInt16(object.backLink.Index());
  stream.WriteUInt16(object.nextSibling.Index());
  stream.WriteUInt16(object.firstChild.Index());
  stream.WriteUInt16(object.spareIndex);

  // The table fills its own bits first, then the three numbers go into the gaps. Each must fit its
  // width: a type of 3 adds 0x600, and the four bits hold nothing above 15.
  uint32_t word = PackFlags(object.flags, kObjectFlags);
  word = InsertBits(word, 1, 4, ToUnderlying(object.shadingMode));
  word = InsertBits(word, 5, 2, ToUnderlying(object.normalMode));
  word = InsertBits(word, 9, 4, ToUnderlying(object.type));
  stream.WriteUInt32(word);
  // The features replace bits 0 to 11, so the option must lie above them to survive. Other options
  // are masked out and not stored.
  stream.WriteUInt16(InsertBits((object.options & ObjectOption::SmoothByEdgeFlags).Bits(), 0,
                                kFeatureBits, object.materialFeatures.Bits()));

  // The end frame and the interval length have 16 bits in the file, so only values from 0 to 65535
  // come back unchanged.
  stream.WriteUInt16(static_cast<uint16_t>(object.intervalEndFrame));
  stream.WriteUInt32(StoredRecordNumber(object.currentInterval));
  stream.WriteFloat(object.elapsedDuration);
  stream.WriteUInt32(StoredRecordNumber(object.firstMotionRecord));
  stream.WriteUInt16(static_cast<uint16_t>(object.intervalLength));
  WriteZeros(stream, 2);
}

CameraRecord DecodeCameraRecord(ByteStream& stream, RecordFormat format) {
  CameraRecord camera;
  camera.object = ObjectId(stream.ReadUInt16());
  camera.placement = DecodeMatrix(stream);
  camera.orientation = DecodeMatrix(stream);
  camera.eye = stream.ReadVector();
  camera.targetDistance = stream.ReadFloat();
  camera.lens = stream.ReadFloat();
  camera.kind = static_cast<CameraKind>(stream.ReadInt16());
  // The old record ends before this field. Reading it there would take four bytes of whatever
  // follows.
  camera.iconScale = format.IsOld() ? 1 : stream.ReadFloat();
  return camera;
}

LightRecord DecodeLightRecord(ByteStream& stream) {
  LightRecord light;
  light.localPosition = stream.ReadVector();
  light.worldPosition = stream.ReadVector();
  light.localTarget = stream.ReadVector();
  light.worldTarget = stream.ReadVector();
  light.coneAngle = stream.ReadFloat();
  light.hotSpotFalloff = stream.ReadFloat();
  light.hotSpotSize = stream.ReadFloat();
  light.highlightSize = stream.ReadFloat();
  light.attenuationDistance = stream.ReadFloat();
  const uint16_t word = stream.ReadUInt16();
  // Flags and a small number share the word: 0x0184 has bit 2, which is `CastsShadow`, and bits 7
  // and 8, which give 3 extra repeats.
  light.flags = UnpackFlags(word, kLightFlags);
  light.extraRepeats = static_cast<uint8_t>(ExtractBits(word, 7, 2));
  light.kind = static_cast<LightKind>(stream.ReadByte());
  // A spare byte that brings the record to 72 bytes.
  SkipBytes(stream, 1);
  return light;
}

}  // namespace loomcast
