/*
 * Material slots become a sorted chain of arena records here, and each corner of the face becomes
 * a list of attribute records that runs parallel to that chain. `BuildFaceLayers` comes first, as
 * the corner lists point at its layers. `MakeCornerAttributes` then reads a corner's coordinates
 * and, on the A-buffer path, widens the layers' boxes as it goes; `WidenTexelBoxes` does the same
 * for corners that already have a list. `FinishLayerTexelRange` must wait until the last corner
 * has been counted, since it turns the finished box into shifts. Layers and attribute lists both
 * belong to the frame's arena and are given back by separate calls.
 */
#include "engine/render/pipeline/face_layers.h"

#include <algorithm>
#include <bit>

#include "engine/core/geometry.h"
#include "engine/scene/material/material_record.h"
#include "engine/shading/material_render_record.h"

namespace loomcast {

namespace {

// Stands in a box's minimum until the first point arrives; `WidenTexelBox` looks for it.
constexpr int32_t kBoxUnset = 0x7FFFFFFF;
constexpr uint32_t kTextureKindSolid = static_cast<uint32_t>(TextureKind::Solid);
constexpr uint32_t kTextureKindScreen = static_cast<uint32_t>(TextureKind::ScreenProjected);
/// Material bits that make a layer under the scene's textures on the A-buffer path: the alpha
/// parts, alpha sources and the specular and mask sources.
constexpr uint32_t kTexturedBits = 0x1E000CC;
/// Material bits of the bump kind: a layer of its own on faces lit per pixel.
constexpr uint32_t kBumpBits = 0x30;

uint32_t Field(const MaterialRenderRecord& material, MaterialFlagField field) {
  return ExtractBits(material.flags.Bits(), field.shift, field.width);
}

// On the plain path an alpha mode is the one way in; the A-buffer path also admits other texture
// sources and the reflecting mapping kinds, each behind its scene switch.
bool Keeps(const MaterialRenderRecord& m, const PolygonRecord& polygon,
           const FaceLayerSettings& s) {
  const auto mapping = static_cast<MappingKind>(Field(m, kMappingKindField));
  bool kept = s.textures && Field(m, kAlphaModeField) != 0;
  if (s.aBuffer) {
    const uint32_t textured = kTexturedBits | (s.pixelShading ? kBumpBits : 0);
    kept = kept || (s.textures && (m.flags.Bits() & textured) != 0) ||
           ((mapping == MappingKind::RenderedEnvironment || mapping == MappingKind::FlatMirror) &&
            s.sceneReflections) ||
           (mapping == MappingKind::EnvironmentSphere && s.sphereMaps);
  }
  // These two exclusions overrule every reason to keep the layer, an alpha mode included.
  return kept &&
         !(mapping == MappingKind::EnvironmentSphere &&
           polygon.flags.Has(PolygonFlag::RenderedMapped)) &&
         !(mapping == MappingKind::FlatMirror && s.preparingEnvironmentMaps);
}

/// The layer flags and the face's accumulators for a kept layer of material `m`.
void DescribeLayer(SpanRecord& layer, const MaterialRenderRecord& m, const FaceLayerSettings& s,
                   FaceLayers& face, uint32_t& bits) {
  const uint32_t mappingBits = Field(m, kMappingKindField);
  const auto mapping = static_cast<MappingKind>(mappingBits);
  const uint32_t kind = Field(m, kTextureKindField);
  LayerFlags& flags = layer.flags;
  flags.Set(LayerFlag::ScreenProjected,
            kind == kTextureKindScreen || mapping == MappingKind::FlatMirror);
  flags.Set(LayerFlag::FlatMirrorMapping, mapping == MappingKind::FlatMirror);
  flags.Set(LayerFlag::AlphaSource, Field(m, kAlphaSourceField) != 0);
  flags.Set(LayerFlag::SpecularMapSource, Field(m, kSpecularSourceField) != 0);
  flags.Set(LayerFlag::MaskSource, Field(m, kMaskSourceField) != 0);
  flags.Set(LayerFlag::Shaded, Field(m, kAlphaModeField) != 0);
  flags.Set(LayerFlag::ThreeCoordinates,
            kind == kTextureKindSolid || m.flags.Has(MaterialRenderFlag::WindowInFractions));
  // This is recorded on both paths, so a projected layer alone is enough to stop `BuildFaceLayers`
  // from dropping the face's layers.
  if (flags.Has(LayerFlag::ScreenProjected)) {
    face.textureFlags.Set(FaceTextureFlag::ScreenProjectedLayer);
  }
  const uint32_t word = m.flags.Bits();
  bits |= word & 0x3;
  if (s.aBuffer) {
    bits |= word & 0xC0;
    if (s.pixelShading) bits |= word & kBumpBits;
    bits |= mappingBits << 8;
    // Material bits 21 and 22 move to bits 10 and 11, and bits 23 and 24 below to 12 and 13. The
    // masks 0xC00 and 0x3000 in `BuildFaceLayers` rely on these places.
    bits |= ((word >> 21) & 0x3) << 10;
    bits |= ((word >> 23) & 0x3) << 12;
    const bool mappedOrReflected =
        mapping == MappingKind::EnvironmentSphere || mapping == MappingKind::RenderedEnvironment;
    flags.Set(LayerFlag::ReflectionMapped, s.pixelShading && mappedOrReflected);
    if (mappedOrReflected) flags.Set(LayerFlag::MappedOrNegative);
  } else {
    // The plain path scales coordinates by the picture's size in `MakeCornerAttributes`, so the
    // size must be in the layer before any corner is made.
    layer.pictureWidth = m.textureWidth;
    layer.pictureHeight = m.textureHeight;
  }
}

// Layers with reflection vectors or three coordinates keep no box, and a flat mirror's layer has
// one only while a mirror's view renders.
bool BoxFollowsCorners(const SpanRecord& layer, bool mirrorRender) {
  if (layer.flags.HasAny(LayerFlag::ReflectionMapped, LayerFlag::ThreeCoordinates)) return false;
  return mirrorRender || !layer.flags.Has(LayerFlag::FlatMirrorMapping);
}

/// Stable descending priority: after every layer of greater or equal priority.
void InsertByPriority(SpanRecord*& chain, SpanRecord* layer) {
  // Walking the links rather than the records lets the head be replaced like any other link. With
  // priorities 5, 3 in the chain, a new 3 goes last, so equal layers stay in slot order.
  SpanRecord** at = &chain;
  while (*at && (*at)->priority >= layer->priority) at = &(*at)->next;
  layer->next = *at;
  *at = layer;
}

}  // namespace

FaceLayers BuildFaceLayers(ScanlineFrame& frame, const MeshView& mesh, const PolygonRecord& polygon,
                           const FaceLayerSettings& settings) {
  FaceLayers face;
  if (!settings.materials) return face;
  uint32_t bits = 0;
  for (uint16_t i = 0; i < polygon.slotCount; ++i) {
    const size_t slotIndex = size_t{polygon.firstSlot} + i;
    if (slotIndex >= mesh.slots.size()) break;
    const MaterialSlot slot = mesh.slots[slotIndex];
    // Passing this test also makes the later lookup of `frame.materials` by `materialIndex` valid.
    if (!slot || slot.Index() >= frame.materials.size()) continue;
    const MaterialRenderRecord& material = frame.materials[slot.Index()];
    if (!Keeps(material, polygon, settings)) continue;
    SpanRecord* layer = frame.arena.Take<SpanRecord>();
    // Layers taken so far stay in the chain; the caller learns of the shortage from the arena's
    // flag.
    if (!layer) break;
    layer->materialIndex = slot.Index();
    // The slot's own position, counting skipped slots, because a corner's texture coordinates are
    // stored per slot. If slot 0 is skipped, the layer of slot 1 still reads the second record.
    layer->ordinal = i;
    layer->priority = material.priority;
    layer->texelMinS = layer->texelMinT = kBoxUnset;
    DescribeLayer(*layer, material, settings, face, bits);
    InsertByPriority(face.chain, layer);
    ++face.count;
  }

  // Partners: the first layer of the face drawn from the named material.
  for (SpanRecord* layer = face.chain; layer; layer = layer->next) {
    // Partners are sought only once the chain is complete, as the named material may sit in a
    // later slot. If it made no layer here, the partner is left unset.
    const uint16_t partner = frame.materials[layer->materialIndex].partnerMaterial;
    if (partner == 0xFFFF) continue;
    for (SpanRecord* other = face.chain; other; other = other->next) {
      if (other->materialIndex == partner) {
        layer->partner = other;
        break;
      }
    }
  }

  FaceTextureFlags& flags = face.textureFlags;
  face.shadingLayer = (bits & 0x3) != 0;
  flags.Set(FaceTextureFlag::ShadedLayer, face.shadingLayer);
  if (settings.aBuffer) {
    flags.Set(FaceTextureFlag::AlphaLayer, (bits & 0xC0) != 0);
    flags.Set(FaceTextureFlag::SpecularMapLayer, (bits & 0xC00) != 0);
    flags.Set(FaceTextureFlag::MaskLayer, (bits & 0x3000) != 0);
    flags.Set(FaceTextureFlag::MappedLayer, (bits & 0x300) != 0);
    flags.Set(FaceTextureFlag::BumpVectors, (bits & kBumpBits) != 0);
  }
  face.layerBits = LayerBits(static_cast<LayerBit>(bits));
  // A layer can be kept and still raise no flag, for instance when material bits 2 or 3 alone
  // admitted it.
  if (flags.Bits() == 0) {
    ReleaseFaceLayers(frame.arena, face);
    face.layerBits = {};
  }
  return face;
}

// `layerBits` is left alone, as are copies of the chain pointer: a caller that stored the chain in
// a polygon must clear it there.
void ReleaseFaceLayers(FrameArena& arena, FaceLayers& layers) {
  while (SpanRecord* layer = layers.chain) {
    layers.chain = layer->next;
    arena.Give(layer);
  }
  layers.count = 0;
  layers.shadingLayer = false;
  layers.textureFlags = {};
}

void WidenTexelBox(SpanRecord& layer, int32_t s, int32_t t) {
  // The first point sets both ends. For s of -300 and then -100 the box is -300 to -100; plain
  // widening would leave the maximum at its initial 0.
  if (layer.texelMinS == kBoxUnset && layer.texelMaxS == 0) {
    layer.texelMinS = layer.texelMaxS = s;
    layer.texelMinT = layer.texelMaxT = t;
    return;
  }
  layer.texelMinS = std::min(layer.texelMinS, s);
  layer.texelMinT = std::min(layer.texelMinT, t);
  layer.texelMaxS = std::max(layer.texelMaxS, s);
  layer.texelMaxT = std::max(layer.texelMaxT, t);
}

// Layer and record advance together, so the list must hold a record even for layers whose box is
// not widened.
void WidenTexelBoxes(const FaceLayers& layers, const AttributeRecord* corner, bool mirrorRender) {
  for (SpanRecord* layer = layers.chain; layer && corner;
       layer = layer->next, corner = corner->next) {
    if (BoxFollowsCorners(*layer, mirrorRender)) {
      WidenTexelBox(*layer, corner->s.value, corner->t.value);
    }
  }
}

void FinishLayerTexelRange(SpanRecord& layer) {
  if (layer.flags.Has(LayerFlag::ReflectionMapped)) return;
  const auto shiftFor = [](int32_t low, int32_t high) {
    // Unsigned subtraction keeps a wide box from overflowing. An extent of 65536 has 15 leading
    // zeros and gives shift 11, which takes it to 2^27; an extent of 0 is held at 27, and one of
    // 2^28 or more gets 0.
    const uint32_t extent = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    return static_cast<uint8_t>(std::clamp(std::countl_zero(extent) - 4, 0, 27));
  };
  layer.shiftS = shiftFor(layer.texelMinS, layer.texelMaxS);
  layer.shiftT = shiftFor(layer.texelMinT, layer.texelMaxT);
}

AttributeRecord* MakeCornerAttributes(ScanlineFrame& frame, const FaceLayers& layers,
                                      const MeshView& mesh, size_t corner, bool aBuffer,
                                      bool widenBox) {
  AttributeRecord* list = nullptr;
  AttributeRecord** tail = &list;
  const uint32_t first = corner < mesh.corners.size() ? mesh.corners[corner].firstTextureCoord : 0;
  for (SpanRecord* layer = layers.chain; layer; layer = layer->next) {
    AttributeRecord* record = frame.arena.Take<AttributeRecord>();
    // A partial list would fall out of step with the chain, so it is given back whole.
    if (!record) {
      ReleaseAttributes(frame.arena, list);
      return nullptr;
    }
    record->layer = layer;
    *tail = record;
    tail = &record->next;
    // The record is already linked, with no coordinates filled in, which keeps the list in step
    // with the chain.
    if (layer->flags.Has(LayerFlag::ReflectionMapped)) continue;
    const size_t index = size_t{first} + static_cast<size_t>(layer->ordinal);
    // A corner without a stored record for this slot gets default coordinates instead of reading
    // past the end.
    const TextureCoordRecord coords =
        index < mesh.textureCoords.size() ? mesh.textureCoords[index] : TextureCoordRecord{};
    int32_t s = SignExtend31(coords.u), t = SignExtend31(coords.v);
    if (layer->flags.Has(LayerFlag::ThreeCoordinates)) {
      record->w.value = SignExtend31(coords.w);
    } else {
      // A negative s makes a picture laid on the surface repeat; a picture projected from the
      // screen, or a mirror's, lies where the view puts it, and a corner outside the view or
      // left of the picture is no call to repeat it.
      if (s < 0 && !layer->flags.Has(LayerFlag::ScreenProjected)) {
        layer->flags.Set(LayerFlag::MappedOrNegative);
      }
      if (aBuffer) {
        if (widenBox && BoxFollowsCorners(*layer, frame.switches.mirrorRender)) {
          WidenTexelBox(*layer, s, t);
        }
      } else {
        // Quarter texels: a whole picture of 65536 becomes four times its size.
        s = static_cast<int32_t>((static_cast<int64_t>(s >> 2) * layer->pictureWidth) >> 12);
        // For a height of 256, t = 65536 gives 16384 * 256 >> 12 = 1024. The product is taken in
        // 64 bits because repeated coordinates on large pictures can exceed 32.
        t = static_cast<int32_t>((static_cast<int64_t>(t >> 2) * layer->pictureHeight) >> 12);
      }
    }
    record->s.value = s;
    record->t.value = t;
  }
  return list;
}

void ReleaseAttributes(FrameArena& arena, AttributeRecord* list) {
  while (list) {
    // The link is read before the record goes back, since the arena may reuse it from then on.
    AttributeRecord* next = list->next;
    arena.Give(list);
    list = next;
  }
}

}  // namespace loomcast
