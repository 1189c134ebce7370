/*
 * Answers a device's questions about an object's look from the scene's tables and settings,
 * without changing them. The material questions all go through `Summarise`, once for a whole model
 * and once for the slots of a single part.
 */
#include "engine/device/object_look.h"

#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

MaterialSummary Summarise(std::span<const MaterialSlot> slots, const DeviceOptions& options) {
  MaterialSummary summary;
  for (const MaterialSlot slot : slots) {
    const MaterialRecord* material = MaterialRecordAt(slot);
    // A slot without a record adds nothing.
    if (!material) continue;
    // Comes before the texture test because `ColourScale` needs it even when textures are off.
    summary.reflectsSphere |= material->textureKind == TextureKind::SphereReflection;
    if (!options.textures) continue;
    summary.repeats |= material->flags.Has(MaterialFlag::Tiled);
    // The first material with a colour map decides, even if its picture turns out to be empty.
    if (!summary.textured && material->colourMap != ColourMap::None) {
      summary.textured = true;
      summary.picture = material->picture;
    }
  }
  return summary;
}

}  // namespace

Matrix4 ObjectToViewMatrix(ObjectId object) { return GetViewMatrix() * GetWorldMatrix(object); }

MaterialSummary SummariseMaterials(const ObjectRecord& object, const DeviceOptions& options) {
  return Summarise(ModelMaterialSlots(object.Model()), options);
}

ImageHandle FindPartTexture(const ObjectRecord& object, const PartStyle& style,
                            const DeviceOptions& options) {
  const std::span<const MaterialSlot> slots = ModelMaterialSlots(object.Model());
  // A part whose slots run past the model's list gets no picture, as `subspan` must stay within
  // bounds. The sum is made in `size_t` so that it cannot wrap in a narrower type.
  if (size_t{style.firstSlot} + style.slotCount > slots.size()) return {};
  return Summarise(slots.subspan(style.firstSlot, style.slotCount), options).picture;
}

double ColourScale(const ObjectRecord& object, const MaterialSummary& materials) {
  return object.shadingMode == ShadingMode::AngleTable && !materials.reflectsSphere ? 0.3 : 1.0;
}

float ShininessExponent(double highlightSize) {
  // Equals 100h - 3.6h²: 0.5 gives 49.1 and 1 gives 96.4, while 2 gives 185.6 and is cut to 128,
  // the most OpenGL accepts. Above about 27.8 it turns negative and becomes 0.
  const double exponent = highlightSize * (10 + 90 * (1 - 0.04 * highlightSize));
  return exponent > 0 ? static_cast<float>(std::min(exponent, 128.0)) : 0;
}

bool CullsBackFaces(const ObjectRecord& object, CullingMode mode) {
  // In a closed solid the front faces hide the back ones, so dropping them goes unseen. An open
  // model would show holes, and only `All` culls it.
  return mode == CullingMode::All ||
         (mode != CullingMode::None && GetModel(object.Model()).IsClosedSolid());
}

bool IsShiningObject(ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  // The ambient object must be in use and visible too.
  return record.IsInUse() && record.IsVisible() &&
         (record.type == ObjectType::Light || object == kAmbientObject);
}

ImageBase* VisibleBackgroundPicture(const DeviceOptions& options) {
  const Background& background = RenderSettings().background;
  const bool shown = options.backgroundPicture && background.kind == BackgroundKind::Picture &&
                     !GetViewState().oneThirdZoom && !GetViewSettings().authoringView;
  return shown ? ResolveImageHandle(background.picture) : nullptr;
}

}  // namespace loomcast
