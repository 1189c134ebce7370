// The texture layers of one face: one `SpanRecord` per material slot that the frame draws, in
// descending priority, with the texture flags and layer bits that they add up to, and the
// attribute records that carry each corner's texture coordinates into the clipper and the edges.
//
// Coordinates come from the model's `TextureCoordRecord`s (16.16, 65536 = the whole picture). On
// the A-buffer path they stay so, and each layer keeps the box of its face's coordinates, from
// which edge activation makes its origin and shift. On the plain path they are scaled at once to
// quarter texels of the layer's picture.
#pragma once

#include <cstdint>

#include "engine/scene/geometry/geometry_records.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

struct FaceLayerSettings {
  bool aBuffer = false;
  bool pixelShading = false;
  /// The scene's render flags: materials, textures, sphere maps, scene reflections.
  bool materials = false;
  bool textures = false;
  bool sphereMaps = false;
  bool sceneReflections = false;
  /// The environment maps are being prepared: mirrors, whose pictures show the frame's own view,
  /// have nothing to show in them yet.
  bool preparingEnvironmentMaps = false;
};

struct FaceLayers {
  SpanRecord* chain = nullptr;
  uint16_t count = 0;
  FaceTextureFlags textureFlags;
  LayerBits layerBits;
  /// Some layer has an alpha mode: the face is lit as white and the layers give its colour.
  bool shadingLayer = false;
};

/// The layers of `polygon`'s material slots, taken from the frame's arena. A face whose layers add
/// up to no texture flag keeps none. On a failing take the arena's flag is raised.
FaceLayers BuildFaceLayers(ScanlineFrame& frame, const MeshView& mesh, const PolygonRecord& polygon,
                           const FaceLayerSettings& settings);

/// Gives the layers back, for a face that made no edges.
void ReleaseFaceLayers(FrameArena& arena, FaceLayers& layers);

/// One record per layer, in chain order, holding `corner`'s coordinates; null when the face has
/// no layers or the arena ran out. `widenBox` grows the A-buffer layers' coordinate boxes (the
/// corners of a face, not of its holes).
AttributeRecord* MakeCornerAttributes(ScanlineFrame& frame, const FaceLayers& layers,
                                      const MeshView& mesh, size_t corner, bool aBuffer,
                                      bool widenBox);

/// Widens the layer's coordinate box to hold (s, t); the first point of a face starts it.
void WidenTexelBox(SpanRecord& layer, int32_t s, int32_t t);

/// Widens the boxes of the face's A-buffer layers with one corner's list (one record per layer,
/// in chain order). Edge creation tracks the boxes of mapping-kind-2 layers outside a mirror's
/// view.
void WidenTexelBoxes(const FaceLayers& layers, const AttributeRecord* corner, bool mirrorRender);

/// Turns the layer's coordinate box into the shifts that keep its extent within 28 bits.
void FinishLayerTexelRange(SpanRecord& layer);

/// Gives back an attribute list made by `MakeCornerAttributes` or the clipper.
void ReleaseAttributes(FrameArena& arena, AttributeRecord* list);

}  // namespace loomcast
