/*
 * Sets and clears the background and foreground in the shared render settings. Each picture role
 * holds a handle, and the picture's texture cache carries a flag for that role; `Recast` changes
 * the two together. The background's kind follows its picture, except where `SetBackground` then
 * assigns the kind its caller asked for.
 */
#include "engine/scene/settings/background.h"

#include <algorithm>

#include "engine/image/image_registry.h"
#include "engine/scene/scene.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {
namespace {

/// Puts `picture` in a role, and moves the role's mark to it from the picture before.
void Recast(ImageHandle& role, ImageHandle picture, TextureCacheFlag mark) {
  // Clearing comes before setting, so the mark stays on when both handles name the same picture. A
  // handle that does not resolve is passed over.
  if (ImageBase* before = ResolveImageHandle(role)) before->TextureCache().flags.Clear(mark);
  if (ImageBase* after = ResolveImageHandle(picture)) after->TextureCache().flags.Set(mark);
  role = picture;
}

}  // namespace

bool SetBackground(BackgroundKind kind, BackgroundColour colour, std::string_view pictureFile,
                   BackgroundExtras extras) {
  Background& background = RenderSettings().background;
  if (!pictureFile.empty()) {
    const ImageBase* current = ResolveImageHandle(background.picture);
    // The file already in use is not looked up again.
    if (!current || current->GetSourceFileName() != pictureFile) {
      const ImageHandle picture = GetImageRegistry().FindOrLoadImage(pictureFile).handle;
      if (!picture) return false;
      SetBackgroundPicture(picture);
    }
  } else if (kind != BackgroundKind::Picture) {
    SetBackgroundPicture({});
  }

  // Must follow the picture change, which sets a kind of its own. A file given with
  // `BackgroundKind::Colour` thus stays as the picture while the kind is `Colour`.
  background.kind = kind;
  // The transparency passed in is ignored and the stored one kept.
  background.colour = {colour.red, colour.green, colour.blue, background.colour.transparency};
  if (kind == BackgroundKind::Black) background.extras = extras;
  MarkSceneModified();
  return true;
}

void SetBackgroundPicture(ImageHandle picture) {
  Background& background = RenderSettings().background;
  // The kind is left alone here, so passing the empty handle to a black background without a
  // picture keeps it black.
  if (picture == background.picture) return;
  const bool exists = ResolveImageHandle(picture) != nullptr;
  // A handle that no longer resolves is stored as the empty one.
  Recast(background.picture, exists ? picture : ImageHandle(), TextureCacheFlag::Background);
  background.kind = exists ? BackgroundKind::Picture : BackgroundKind::Colour;
}

void SetForegroundPicture(ImageHandle picture) {
  Recast(RenderSettings().foreground.picture, picture, TextureCacheFlag::Foreground);
}

MatteKind ForegroundMatte(Flags<ForegroundFlag> flags) {
  if (flags.Has(ForegroundFlag::LuminanceMatte)) return MatteKind::Luminance;
  if (flags.Has(ForegroundFlag::AlphaMatte)) return MatteKind::PictureAlpha;
  return MatteKind::Luminance;  // Whether by the key matte or by default.
}

bool PrepareForegroundBlending(BlendingSurface& blending, const PixelRect& output) {
  const Foreground& foreground = RenderSettings().foreground;
  return blending.PrepareBlendingSurface(output, ResolveImageHandle(foreground.picture),
                                         ForegroundMatte(foreground.flags));
}

void ClearBackgroundAndForeground() {
  Background& background = RenderSettings().background;
  Recast(background.picture, {}, TextureCacheFlag::Background);
  // `SetBackgroundPicture` would turn a black background into a coloured one when it drops a
  // picture; here only the `Picture` kind changes.
  if (background.kind == BackgroundKind::Picture) background.kind = BackgroundKind::Colour;
  SetForegroundPicture({});
  RenderSettings().foreground.flags.Clear(ForegroundFlag::Shown);
}

SceneColour GetContrastColourForBackground() {
  const BackgroundColour& colour = RenderSettings().background.colour;
  const auto [darkest, lightest] = std::minmax({colour.red, colour.green, colour.blue});
  // Compares the middle of the darkest and lightest channels with half of the 16-bit range; the
  // sum is made in int and cannot overflow. Pure red, 0xFF00 with two zeros, gives 32640, below
  // 32767, so white is returned.
  return (darkest + lightest) / 2 < 0x7FFF ? SceneColour{255, 255, 255} : SceneColour{};
}

}  // namespace loomcast
