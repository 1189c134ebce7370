// One node of the scene: a mesh, a light, a camera or a group.

#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/core/matrix.h"
#include "engine/core/pixel_rect.h"
#include "engine/core/text.h"
#include "engine/core/vector.h"
#include "engine/scene/colour.h"
#include "engine/scene/ids.h"
#include "engine/scene/material/material_features.h"

namespace loomcast {

/// Names compare exactly, case included.
using ObjectName = FixedText<32>;

enum class ObjectType : uint8_t {
  Mesh = 0,
  Light = 1,
  Camera = 2,
  Group = 3,
  SpecialCamera = 4,  ///< One that the engine makes for itself, to look through a light, say.
  AmbientLight = 5,
};

enum class ShadingMode : uint8_t {
  Flat = 0,
  PerVertex = 1,
  PerPixel = 2,
  AngleTable = 3,  ///< Per pixel, with a metallic falloff by angle.
};

enum class NormalMode : uint8_t {
  Faceted = 0,
  Smooth = 1,
};

/// The gaps are where stored flag words keep the shading mode, the normal mode and the type.
enum class ObjectFlag : uint32_t {
  Visible = 1u << 0,
  CullBackFaces = 1u << 7,
  FlipFaces = 1u << 8,
  InUse = 1u << 13,
  Selected = 1u << 14,
  /// For the next purge. While a file loads it marks the objects that the load has added.
  MarkedForDeletion = 1u << 15,
  PolygonColours = 1u << 16,
  UnusedA = 1u << 17,  ///< The three unused flags pass through files, and nothing reads them.
  PolygonTransparencies = 1u << 18,
  PolygonMaterials = 1u << 19,  ///< Polygons have slot runs of their own.
  UsesSphereMap = 1u << 20,
  UsesEnvironmentMap = 1u << 21,
  UsesMirror = 1u << 22,
  BoxDisplay = 1u << 23,   ///< Wireframe views draw only the bounding box.
  ModelEdited = 1u << 24,  ///< Changed by the user while a script is active.
  ScriptStale = 1u << 25,  ///< The script has changed since it was normalised.
  UnusedB = 1u << 26,
  HasMotionPath = 1u << 27,
  UnusedC = 1u << 28,
  Unlit = 1u << 29,
  InRegion = 1u << 30,  ///< Takes part in the region that is being redrawn.
};

/// Stored option words keep the material features in the twelve bits below these.
enum class ObjectOption : uint16_t {
  /// Smooth across the edges flagged smooth, rather than across all that share a vertex.
  SmoothByEdgeFlags = 1u << 12,
  ScreenBoxValid = 1u << 14,
  Protected = 1u << 15,  ///< Survives the deletion of a selection, and is never dissolved.
};

struct ObjectRecord {
  static constexpr uint16_t kNoTypeIndex = 0xFFFF;

  ObjectName name;
  ObjectType type = ObjectType::Mesh;
  /// The model, light or camera slot, according to `type`.
  uint16_t typeIndex = 0;
  ShapeId splineShape;
  Flags<ObjectFlag> flags;
  Flags<ObjectOption> options;

  // Place in the tree.
  ObjectId backLink;  ///< The previous sibling, or the parent of a first child.
  ObjectId nextSibling;
  ObjectId firstChild;

  // Place in space.
  Matrix4 matrix;       ///< From the object's space to its parent's.
  Vec3 pivot;           ///< In the object's space; zero until someone needs it.
  PixelRect screenBox;  ///< Cached for picking; see `ObjectOption::ScreenBoxValid`.

  // Look.
  SceneColour colour;
  ShadingMode shadingMode = ShadingMode::Flat;
  NormalMode normalMode = NormalMode::Faceted;
  float highlightStrength = 0;  ///< 0 to 1.
  float highlightSize = 0;      ///< 0.1 to 25.
  /// What the materials of the model do, taken together.
  Flags<MaterialFeature> materialFeatures;

  // The object's motion script, and where playback stands in it. Motion records count from 1.
  MotionHandle firstMotionRecord;
  MotionHandle currentInterval;
  float elapsedDuration = 0;   ///< Sum of the interval durations, in percent of the time scale.
  int32_t intervalLength = 0;  ///< In frames.
  int32_t intervalEndFrame = 0;

  // Carried through files.
  Vec3 storedPosition;
  Vec3 storedDirection;
  float oldPictureNumbers = 0;  ///< Old files pack two picture numbers into its whole part.
  uint16_t spareIndex = 0;

  bool IsInUse() const { return flags.Has(ObjectFlag::InUse); }
  bool IsInUse(ObjectType wanted) const { return IsInUse() && type == wanted; }
  bool IsVisible() const { return flags.Has(ObjectFlag::Visible); }
  bool IsCamera() const { return type == ObjectType::Camera || type == ObjectType::SpecialCamera; }

  /// Each is none for an object of another type.
  ModelId Model() const { return type == ObjectType::Mesh ? ModelId(typeIndex) : ModelId(); }
  LightId Light() const { return type == ObjectType::Light ? LightId(typeIndex) : LightId(); }
  CameraId Camera() const { return IsCamera() ? CameraId(typeIndex) : CameraId(); }

  bool operator==(const ObjectRecord&) const = default;
};

}  // namespace loomcast
