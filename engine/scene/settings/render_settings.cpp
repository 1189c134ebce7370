#include "engine/scene/settings/render_settings.h"

namespace loomcast {

SceneRenderSettings& RenderSettings() {
  static SceneRenderSettings settings;
  return settings;
}

void RestoreRenderSettings(const SceneRenderSettings& saved) {
  SetBackgroundPicture(saved.background.picture);
  SetForegroundPicture(saved.foreground.picture);
  RenderSettings() = saved;
}

void ResetSceneRenderSettings() {
  SceneRenderSettings& settings = RenderSettings();
  settings.background.colour = {0xFF00, 0xFF00, 0xFF00};
  settings.shadows.enabled = true;
  settings.shadows.everyObjectReceives = false;
  settings.fog.enabled = false;
  ResetRenderOptions();
}

void ResetRenderOptions() {
  // The high bits of the second word and all but the low three of the last belong to whoever set
  // them, not to the scene: a reset keeps them.
  constexpr uint32_t kKeptOfSecond = 0xF8000000;
  constexpr uint32_t kKeptOfLast = ~uint32_t{7};
  SceneOptionWords& words = RenderSettings().optionWords;
  words = {37 | 121 << 16, (0x007B9015 & ~kKeptOfSecond) | (words[1] & kKeptOfSecond), 0x0032AC5A,
           words[3] & kKeptOfLast};
}

bool SetFlareParameters(const FlareParameters& flares) {
  if (flares.angle < 0 || flares.angle > 180) return false;
  if (flares.intensity < 0 || flares.intensity > 100) return false;
  if (flares.count < 2 || flares.count > 100) return false;
  RenderSettings().flares = flares;
  return true;
}

int FlareQualityPercent(int level) { return level >= 0 && level <= 2 ? 25 * (level + 1) : level; }

}  // namespace loomcast
