/*
 * Fills the frame's material render records from the scene's materials, where one index names both
 * the material and its record. For each material in use, the flag word is packed first, because
 * the mapping kind and the window units are read back from it. The picture is then acquired, and
 * its size turns the material's windows into pixels. ReleaseMaterialPictures gives the pictures
 * and texture slots back.
 */
#include "engine/shading/material/material_records.h"

#include <algorithm>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/image/image_base.h"
#include "engine/image/image_handle.h"
#include "engine/scene/material/material_record.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/texture/material_picture.h"

namespace loomcast {

namespace {

// Bits of the value above the field's width are dropped, so an oversized value cannot spill into a
// neighbouring field. With width 3 and shift 4, a value of 9 is cut to 1 and stored as 16.
uint32_t Field(uint32_t value, const MaterialFlagField& field) {
  return (value & ((1u << field.width) - 1)) << field.shift;
}

uint32_t FieldOf(MaterialRenderFlags flags, const MaterialFlagField& field) {
  return (flags.Bits() >> field.shift) & ((1u << field.width) - 1);
}

/// The flag word of the material's kinds and maps, as the texture layers read them.
MaterialRenderFlags RenderFlagsOf(const MaterialRecord& material,
                                  Flags<SceneRenderFlag> sceneFlags) {
  const auto mapping = static_cast<uint32_t>(material.mappingKind);
  // Mapping kind 1 is always kept, but kinds 2 and 3 need scene reflections. Otherwise 0 is
  // packed, and BuildRecord then treats the material as having no mapping.
  const bool keepMapping = mapping == 1 || ((mapping == 2 || mapping == 3) &&
                                            sceneFlags.Has(SceneRenderFlag::SceneReflections));
  uint32_t word = Field(static_cast<uint32_t>(material.colourMap), kAlphaModeField) |
                  Field(static_cast<uint32_t>(material.maskMap), kAlphaPartField) |
                  Field(static_cast<uint32_t>(material.opacityMap), kAlphaSourceField) |
                  Field(keepMapping ? mapping : 0, kMappingKindField) |
                  Field(static_cast<uint32_t>(material.textureKind), kTextureKindField) |
                  Field(static_cast<uint32_t>(material.specularMap), kSpecularSourceField) |
                  Field(static_cast<uint32_t>(material.glowMap), kMaskSourceField);
  if (sceneFlags.Has(SceneRenderFlag::BumpMaps)) {
    word |= Field(static_cast<uint32_t>(material.bumpMap), kBumpKindField);
  }
  // FromBits supplies the whole word, so the single flags have to be set after it.
  MaterialRenderFlags flags = MaterialRenderFlags::FromBits(word);
  const bool tiled = material.flags.Has(MaterialFlag::Tiled);
  flags.Set(MaterialRenderFlag::Tiled, tiled);
  flags.Set(MaterialRenderFlag::WrapInWindow, tiled);
  flags.Set(MaterialRenderFlag::TextureInUse);
  flags.Set(MaterialRenderFlag::WindowInFractions,
            material.flags.Has(MaterialFlag::TextureTransform));
  return flags;
}

/// One record; false when its texture transform cannot be had.
bool BuildRecord(ScanlineFrame& frame, const MaterialRecord& material, MaterialRenderRecord& r) {
  const Flags<SceneRenderFlag> sceneFlags = RenderSettings().flags;
  r.flags = RenderFlagsOf(material, sceneFlags);
  // Read from the packed flags and not from the material, so that a reflection mapping dropped for
  // this scene counts as 0 in all the choices below.
  const uint32_t mapping = FieldOf(r.flags, kMappingKindField);
  const bool fractions = r.flags.Has(MaterialRenderFlag::WindowInFractions);

  r.texturePicture = ResolveImageHandle(material.picture);
  r.textureWindow = {material.tileWindow[0], material.tileWindow[1], material.tileWindow[2],
                     material.tileWindow[3]};
  for (size_t i = 0; i < r.originAndExtent.size(); ++i) {
    r.originAndExtent[i] = SignExtend31(material.textureRange[i]);
  }
  // 0xFFFF stands for a material without a mask.
  r.partnerMaterial = material.mask ? material.mask.Index() : 0xFFFF;
  r.scale = material.refractionIndex;
  r.value819 = material.unusedValue;
  r.value817 = material.ownIndex;
  // The division drops the remainder: an amount of 250 becomes 2.
  r.bumpStrength = static_cast<int16_t>(material.amount / 100);
  r.byte828 = material.filterKind;
  r.samplingDepth = material.samplingDepth;
  r.blur = material.blur;
  r.priority = material.ownIndex;
  if (mapping == 1 || mapping == 3) {
    r.secondFlags.Set(MaterialSecondFlag::RayTraced, material.flags.Has(MaterialFlag::RayTraced));
    r.secondFlags.Set(MaterialSecondFlag::EnvironmentLayer,
                      material.flags.Has(MaterialFlag::EnvironmentLayer));
  }
  // Mode bits in the high byte of the layer order.
  if (material.colourMap != ColourMap::None) {
    // The index was assigned afresh above, so mode bits do not pile up from frame to frame. A
    // model-wide material owned by a group gets none of them. The priority was copied earlier and
    // stays the bare index.
    if (!material.flags.Has(MaterialFlag::ModelWide)) {
      r.value817 |= 0x4000;
    } else if (!material.flags.Has(MaterialFlag::OwnedByGroup)) {
      r.value817 |= material.flags.Has(MaterialFlag::SharedByObjects) ? 0x1000 : 0x2000;
    }
  }

  // How the picture is served this frame, its size, and the part of it that repeats.
  r.mipPyramidRequested = material.filterKind != 0;
  // The record itself is passed along, so the fields assigned above are already in place for the
  // call. An unresolved picture gives a size of 0 by 0.
  PixelSize size = r.texturePicture ? AcquireMaterialPicture(
                                          frame.textureSlots, material.picture, r,
                                          AccessFor(*r.texturePicture, frame.switches.aBuffer))
                                    : PixelSize{};
  // A live source stores no size for the frame; its layers map by the size that it reports.
  if (r.pictureSource == PictureSourceKind::LiveSource) size = r.texturePicture->GetSize();
  if (mapping != 0) {
    r.textureRectangle = {0, 0, size.width, size.height};
  } else {
    // The window holds fractions of the picture: 0.25 of a width of 256 becomes 64.
    const auto& w = material.textureWindow;
    r.textureRectangle = {Truncate(size.width * double{w[0]}), Truncate(size.height * double{w[1]}),
                          Truncate(size.width * double{w[4]}),
                          Truncate(size.height * double{w[5]})};
  }
  if (fractions && mapping != 0) {
    TextureTransformRecord* transform = frame.arena.Take<TextureTransformRecord>();
    // An exhausted arena is the one failure of this function. It leaves the record partly filled,
    // with the texture size and pixel window not yet written.
    if (!transform) return false;
    *transform = {nullptr, material.transformVectorA, material.transformVectorB,
                  material.transformVectorC, material.transformScalar};
    r.textureTransform = transform;
  }

  // The stored size is capped at 65535, while the window calculations below go on using the full
  // size.
  r.textureWidth = Saturate<uint16_t>(size.width);
  r.textureHeight = Saturate<uint16_t>(size.height);
  r.flags.Set(MaterialRenderFlag::SampleLayer);
  r.flags.Clear(MaterialRenderFlag::FullPictureSize);
  // Selects the whole picture. In WindowInPixels, -1 masks to 65535 and so becomes the last pixel,
  // which is why this comes before the conversion.
  if (mapping == 2 || mapping == 3) r.textureWindow = {0, 0, -1, -1};
  if (!fractions) r.textureWindow = WindowInPixels(r.textureWindow, size.width, size.height);
  if (mapping == 1 && !fractions) {
    TexelWindow& w = r.textureWindow;
    // The converted window no longer tells a reversed range, so the order is taken from the
    // material. A window of 0..255 with a reversed range becomes 255..0, giving origin 65280 and
    // extent -255.
    if (SignExtend31(material.textureRange[2]) < SignExtend31(material.textureRange[0])) {
      std::swap(w.x0, w.x1);
    }
    if (SignExtend31(material.textureRange[3]) < SignExtend31(material.textureRange[1])) {
      std::swap(w.y0, w.y1);
    }
    // Replaces the range copied earlier. The origin is scaled by 256, but the extent stays in
    // whole pixels and is negative for a reversed axis.
    r.originAndExtent = {w.x0 * 256, w.y0 * 256, w.x1 - w.x0, w.y1 - w.y0};
  }
  return true;
}

}  // namespace

// Maps the low 16 bits of each edge, 0..65535, to pixels 0..size - 1, rounded to nearest. For size
// 256, 32768 gives (255 * 32768 + 32767) / 65535 = 128. The 64-bit product avoids overflow, and a
// size of 0 yields 0 because the division truncates toward zero.
TexelWindow WindowInPixels(const TexelWindow& window, int32_t width, int32_t height) {
  const auto scale = [](int32_t value, int32_t size) {
    return static_cast<int32_t>((int64_t{size - 1} * (value & 0xFFFF) + 32767) / 65535);
  };
  return {scale(window.x0, width), scale(window.y0, height), scale(window.x1, width),
          scale(window.y1, height)};
}

// Runs over all records, including those that were skipped when building, and releases the slots
// only after the pictures.
void ReleaseMaterialPictures(ScanlineFrame& frame) {
  for (MaterialRenderRecord& record : frame.materials) ReleaseMaterialPicture(record);
  frame.textureSlots.ReleaseTextureSlots();
}

bool BuildMaterialRenderRecords(ScanlineFrame& frame) {
  // Bounded by both counts; records past the last material are not touched.
  const size_t count =
      std::min<size_t>(frame.materials.size(), static_cast<size_t>(MaterialCount()));
  for (size_t i = 0; i < count; ++i) {
    MaterialRenderRecord& record = frame.materials[i];
    // Cleared before the skip below, so that a record left with old contents is no longer marked
    // as in use.
    record.secondFlags.Clear(MaterialSecondFlag::FramePictureMade);
    record.flags.Clear(MaterialRenderFlag::TextureInUse);
    const MaterialRecord* material = MaterialRecordAt(MaterialId(i));
    // A material without a picture in use leaves its record as it was.
    if (!material || !material->flags.Has(MaterialFlag::InUse) || !material->picture) continue;
    // Stops at the first failure. Records after this one have not been visited and still carry
    // their earlier flags.
    if (!BuildRecord(frame, *material, record)) return false;
  }
  return true;
}

}  // namespace loomcast
