/*
 * Turns the scene's light records into the render lights that shading loops over, in one pass over
 * the lights. Each visible light is converted to view space, gets its shadow maps if it casts, and
 * enters the table only when both steps succeed. The table is then cut to its filled part, and
 * only after that come the attenuation tables and the switches, since both go by the final
 * entries. A raised stop flag or a memory shortage ends the pass early, and `SetLightSwitches` is
 * then not run.
 */
#include "engine/shading/light/frame_lights.h"

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/shadow/shadow_map.h"

namespace loomcast {

namespace {

std::array<uint8_t, 4> ColourBytes(const SceneColour& colour) {
  return {colour.red, colour.green, colour.blue, colour.transparency};
}

/// Spot lights always, and point lights lit per pixel, need the eye point of every pixel.
void SetLightSwitches(ScanlineFrame& frame) {
  const SceneRenderSettings& settings = RenderSettings();
  FrameSwitches& switches = frame.switches;
  switches.eyePositionsNeeded = false;
  // Shadows can be active with no casting light at all; the loop below only raises this.
  switches.shadowsActive = settings.shadows.alwaysPrepared;
  switches.perPixelPointLights = settings.perPixelPointLights;
  for (const RenderLight& light : frame.lights) {
    if (!light.enabled || light.type == RenderLightType::Ambient) continue;
    if (light.type != RenderLightType::Distant &&
        (light.type == RenderLightType::Spot || settings.perPixelPointLights)) {
      switches.eyePositionsNeeded = true;
    }
    if (light.castsShadow && settings.shadows.enabled) {
      switches.shadowsActive = true;
      switches.eyePositionsNeeded = true;
    }
  }
}

/// Shadows fall only where something can receive them: on every object when the scene says so,
/// else on the shadow wall and floor.
bool CastsShadow(const LightRecord& record) {
  const SceneRenderSettings& settings = RenderSettings();
  return record.flags.Has(LightFlag::CastsShadow) && settings.shadows.enabled &&
         (settings.shadows.everyObjectReceives || settings.shadowPlanes.wallOn ||
          settings.shadowPlanes.floorOn);
}

/// The light's maps: every caster, then the catchers alone when there are any. False when the
/// light must be left out of the frame (a failed or aborted build).
bool BuildShadowMaps(ScanlineFrame& frame, RenderLight& light) {
  const ShadowBuild all = BuildShadowMap(frame, light, ShadowMapIndex::AllCasters);
  // A light dropped here does not by itself end the frame: the caller's loop goes on unless the
  // stop flag or a memory shortage stops it.
  if (all.result != ShadowBuildResult::Done || PollAbortRequest()) return false;
  if (!frame.shadow.secondMapsAllowed || !all.wantsCatcherMap) return true;
  return BuildShadowMap(frame, light, ShadowMapIndex::Catchers).result == ShadowBuildResult::Done;
}

/// One table of `kAttenuationSteps` entries per light after the ambient entry.
void BuildAttenuationTables(ScanlineFrame& frame) {
  frame.attenuationTable = {};
  // Entry 0 never gets a table, so fewer than two entries need none, and the subtraction below
  // cannot wrap for an empty light table. If the ambient object is hidden, entry 0 is an ordinary
  // light, and lookups use the formula for it.
  if (!frame.switches.someLightAttenuates || frame.lights.size() < 2) return;
  const std::span<float> table =
      frame.arena.TakeArray<float>((frame.lights.size() - 1) * kAttenuationSteps);
  // Without the tables every lookup uses the formula; a frame does not fail for them.
  if (table.empty()) {
    // Lowered again because `BuildFrameLights` tests for a memory shortage after this call.
    frame.arena.ClearOutOfMemory();
    return;
  }
  for (size_t i = 1; i < frame.lights.size(); ++i) {
    // Entry 1 owns values 0 to 253, entry 2 owns 254 to 507; `AttenuationStepAt` relies on the
    // same layout.
    FillAttenuationTable(frame.lights[i],
                         table.subspan((i - 1) * kAttenuationSteps).first<kAttenuationSteps>());
  }
  frame.attenuationTable = table;
}

}  // namespace

RenderLight MakeAmbientRenderLight(const std::array<uint8_t, 4>& colour) {
  RenderLight light;
  light.type = RenderLightType::Ambient;
  light.colour = colour;
  light.lightObject = 0;
  return light;
}

std::optional<RenderLight> MakeRenderLight(const LightRecord& record, uint16_t lightObject,
                                           const std::array<uint8_t, 4>& colour,
                                           const Matrix4& worldToView) {
  RenderLight light;
  switch (record.kind) {
    case LightKind::Bulb:
      light.type = RenderLightType::Point;
      break;
    case LightKind::Distant:
      light.type = RenderLightType::Distant;
      break;
    case LightKind::Spot:
      light.type = RenderLightType::Spot;
      break;
    default:
      return std::nullopt;
  }
  light.lightObject = lightObject;
  light.colour = colour;
  light.position = worldToView.TransformPoint(record.worldPosition);
  light.attenuates =
      record.flags.Has(LightFlag::Attenuates) && light.type != RenderLightType::Distant;
  light.noDiffuse = record.flags.Has(LightFlag::NoDiffuse);
  light.noSpecular = record.flags.Has(LightFlag::NoSpecular);
  // Only the low two bits count, so the result is 1 to 4: a stored 5 gives 5 & 3 = 1, plus 1 = 2.
  light.repeatCount = (record.extraRepeats & 3) + 1;
  light.highlightSize = Truncate<int16_t>(record.highlightSize * 9.0);
  light.attenuationDistance = record.attenuationDistance;
  light.castsShadow = CastsShadow(record);
  if (light.type != RenderLightType::Point) {
    const Vec3 target = worldToView.TransformPoint(record.worldTarget);
    light.axis = Normalized(target - light.position);
    light.axis16 = ToVector16(light.axis.x, light.axis.y, light.axis.z);
    if (light.type == RenderLightType::Distant) {
      light.distantDirection = light.axis;
      // The same for every pixel, so it is set once here and the pixel loop reuses it.
      light.pixelDirection = light.axis16;
    } else {
      SetupSpotCone(record, light);
      // Needs the cosine that `SetupSpotCone` has just set; 0.5, a 60 degree half-angle, gives a
      // squared tangent of 3.
      const double tangent = std::tan(std::acos(std::clamp(double{light.outerCosine}, -1.0, 1.0)));
      light.coneTanSquared = static_cast<float>(tangent * tangent);
    }
  }
  // An attenuating light with distance 0 gets coefficient 0, which lookups turn into step 0, so it
  // lights nothing.
  if (light.attenuates) {
    light.attenuationCoefficient =
        static_cast<float>(AttenuationCoefficient(record.attenuationDistance));
  }
  return light;
}

RenderResult BuildFrameLights(ScanlineFrame& frame) {
  UpdateLightPositions();
  const std::span<RenderLight> room = frame.lights;
  size_t count = 0;
  frame.switches.someLightAttenuates = false;

  const ObjectRecord& ambient = GetSceneObject(kAmbientObject);
  if (ambient.IsVisible() && count < room.size()) {
    room[count++] = MakeAmbientRenderLight(ColourBytes(ambient.colour));
  }
  bool complete = true;
  for (int i = 0; i < LightCount(); ++i) {
    const ObjectId object = FindLightObject(LightId(i));
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    const std::optional<LightRecord> light = ReadLight(LightId(i));
    if (!record || !light) {
      // Makes the result `Aborted` below instead of a frame that lacks a light.
      EngineStopFlag::Raise();
      complete = false;
      break;
    }
    if (record->IsVisible() && count < room.size()) {
      if (std::optional<RenderLight> entry = MakeRenderLight(
              *light, object.Index(), ColourBytes(record->colour), frame.view.worldToView)) {
        frame.switches.someLightAttenuates |= entry->attenuates;
        // Copied only after the maps are built, since the build takes the entry by reference and
        // may change it.
        if (!entry->castsShadow || BuildShadowMaps(frame, *entry)) room[count++] = *entry;
      }
    }
    if (frame.OutOfMemory() || EngineStopFlag::IsRaised()) {
      complete = false;
      break;
    }
  }
  frame.lights = room.first(count);
  if (complete) BuildAttenuationTables(frame);

  // The stop flag wins when memory has also run out.
  if (EngineStopFlag::IsRaised()) return RenderResult::Aborted;
  if (frame.OutOfMemory()) return RenderResult::OutOfMemory;
  SetLightSwitches(frame);
  return RenderResult::Done;
}

}  // namespace loomcast
