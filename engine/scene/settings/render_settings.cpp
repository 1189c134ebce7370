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
  RenderSettings().optionWords = {37 | 121 << 16, 0x007B9015, 0x0032AC5A, 0};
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
