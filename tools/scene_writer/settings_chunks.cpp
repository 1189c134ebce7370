// The scene's settings and the renderer's.

#include <algorithm>

#include "tools/scene_writer/output.h"
#include "tools/scene_writer/plan.h"

namespace loomcast::scene_writer {
namespace {

/// The kinds of background that the settings chunk names; 0 is the colour.
constexpr uint8_t kPictureBackground = 1;
constexpr uint8_t kBlackBackground = 2;

// Takes the first match in the plan's order and gives its object number, or kNone if no camera has
// that `special` value.
int FirstCamera(const Plan& plan, bool special) {
  for (const PlannedObject* object : plan.With(&Node::camera)) {
    if (object->node->camera->special == special) return object->number;
  }
  return kNone;
}

/// The middle of the fractions that the reader truncates to this byte.
double Fraction(uint8_t channel) { return (channel + 0.5) / 255; }

Bytes EncodeOldSettings(const Plan& plan) {
  const Settings& settings = plan.scene.settings;
  // A default camera fills the view fields; the scene's own cameras appear here only as object
  // numbers.
  const Camera camera;
  Output out;
  out.F32(camera.lens).Matrix(camera.placement).Vector({}).Vector(camera.eye);
  // A channel of 38 is stored as 38.5 / 255, so rounding in the float cannot drop it to 37 when
  // the reader truncates. A channel of 255 gives slightly more than 1.
  out.F32(Fraction(settings.ambient.red), Fraction(settings.ambient.green),
          Fraction(settings.ambient.blue));
  out.U16(FirstCamera(plan, false));
  out.U16(settings.lengthUnit).F32(settings.unitsPerSceneUnit).U16(settings.lengthStep);
  out.U16(FirstCamera(plan, true), kOldExtentWidth, kOldExtentHeight).U8(0);
  return out.Take();
}

}  // namespace

Bytes EncodeSettings(const Plan& plan) {
  // Digits below 8 use a different field order, with the ambient colour as floats and no
  // background or matte fields.
  if (plan.format.digit < 8) return EncodeOldSettings(plan);
  const Settings& settings = plan.scene.settings;
  const std::vector<Picture>& pictures = plan.scene.pictures;
  Output out;
  out.U16(FirstCamera(plan, false), FirstCamera(plan, true)).Rgbt(settings.ambient);
  out.U16(settings.lengthUnit).F32(settings.unitsPerSceneUnit).U16(settings.lengthStep);
  out.U16(0, 0, 0).Zeros(2);  // None of the three optional groups.
  const bool picture = std::ranges::any_of(pictures, &Picture::background);
  // A background picture wins over `blackBackground`, which in turn wins over the plain colour.
  out.U8(picture ? kPictureBackground : settings.blackBackground ? kBlackBackground : 0).Zeros(2);
  out.U16(/*views-drawn notice*/ 0, /*view mode*/ 0, /*viewed light*/ kNone).Zeros(4);
  // Bit 0 shows the foreground; bits 1, 2 and 3 choose its matte.
  constexpr uint8_t kMatteBits[] = {0, 1 << 1, 1 << 2, 1 << 3};
  // The matte bits are written even if no picture is marked as the foreground. With one marked and
  // Matte::Alpha, the byte is 1 | 4 = 5.
  out.U8(AtBit(0, std::ranges::any_of(pictures, &Picture::foreground)) |
         kMatteBits[static_cast<int>(settings.foregroundMatte)]);
  return out.Take();
}

Bytes EncodeBackgroundColour(const Plan& plan) {
  const Colour colour = plan.scene.settings.background;
  // Each channel goes in the high byte of a 16-bit value, leaving the low byte zero: 38 becomes
  // 9728, or 0x2600.
  return Output()
      .U16(colour.red * 256, colour.green * 256, colour.blue * 256, colour.transparency * 256)
      .Take();
}

Bytes EncodeFog(const Plan& plan) {
  const Settings::Fog& fog = plan.scene.settings.fog;
  // The distances and density are written even when fog is off, so the chunk keeps its size.
  return Output().Zeros(2).U8(fog.enabled).F32(fog.start, fog.end, fog.density).Take();
}

Bytes EncodeRenderSettings(const Plan& plan) {
  const Settings& settings = plan.scene.settings;
  const Settings::Shadows& shadows = settings.shadows;
  const Settings::Flares& flares = settings.flares;
  const bool shortForm = plan.format.digit < 8;

  Output out;
  out.U16(shadows.mapSizeBits, shadows.sampleExponent, shadows.softnessExponent);
  out.F32(shadows.depthBias, 0).U8(AtBit(1, shadows.enabled));
  // The short form has two more bytes at this point, which move every later field along.
  if (shortForm) out.Zeros(2);
  out.U8(settings.edgeOptions).U16(settings.depthTolerance).U8(settings.specularMode);
  out.U16(flares.size, flares.angle, flares.intensity, flares.count).U8(flares.enabled);
  out.U8(settings.blackout, settings.perPixelPointLights).U16(flares.threshold);
  // The short form ends with the reach after one zero byte, so the soft edge spread and the
  // settings below it are not stored.
  if (shortForm) return out.Zeros(1).F32(settings.environmentReach).Take();

  out.F32(settings.environmentReach).U16(settings.softEdgeSpread);
  out.U8(settings.sceneReflections, settings.textures, 0, settings.outputSizedPasses);
  out.U8(settings.showBackground, settings.keepAlpha, settings.fields, settings.filteredTextures);
  out.Zeros(5).U16(settings.antiAliasKernelKind, settings.antiAliasKernelSize);
  return out.Take();
}

}  // namespace loomcast::scene_writer
