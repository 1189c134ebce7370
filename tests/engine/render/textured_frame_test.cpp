// Textured materials in whole frames: a panel holding a picture, drawn by the frame control on both
// of the software renderer's paths, must show that picture as it is.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "engine/image/image_registry.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/raster/texture_pictures.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

/// A picture of this size on a panel of the same size in units shows one texel per pixel.
constexpr PixelSize kPictureSize{64, 48};

/// Distinct neighbours in both directions, and no level repeated along a row or a column.
uint8_t Pattern(int x, int y) { return static_cast<uint8_t>(37 + 3 * x + 5 * y); }

void TurnOnTextures() {
  RenderSettings().flags.Set(SceneRenderFlag::Materials);
  RenderSettings().flags.Set(SceneRenderFlag::Textures);
}

/// A panel centred in the frame, one unit per texel, holding `picture`.
ObjectId AddPicturePanel(ImageHandle picture, PixelSize size) {
  const Vec2 half{size.width * 0.5f, size.height * 0.5f};
  const ObjectId panel = AddPanels({{-half, half, ToSceneColour(kWhite), picture}});
  // The A-buffer path draws texture layers in its per-pixel shader.
  ObjectRecord& record = GetSceneObject(panel);
  record.shadingMode = ShadingMode::PerPixel;
  // The whole picture, as a scene file gives it.
  for (const MaterialSlot slot : ModelMesh(record.Model()).slots) {
    MaterialRecordAt(slot)->tileWindow = {0, 0, 0xFFFF, 0xFFFF};
  }
  return panel;
}

struct TypeCase {
  RenderType type;
  const char* name;
};
constexpr TypeCase kTypes[] = {{RenderType::Shaded, "plain"},
                               {RenderType::FullQuality, "A-buffer"}};

class TexturedFrame : public DeviceTest {};

TEST_F(TexturedFrame, AFacingPanelShowsItsPictureTexelForTexel) {
  struct FormatCase {
    PixelCode code;
    const char* name;
  };
  for (const FormatCase format :
       {FormatCase{PixelCode::Grey8, "grey"}, FormatCase{PixelCode::Indexed8, "indexed"},
        FormatCase{PixelCode::Argb32, "ARGB"}}) {
    SetUpStage();
    TurnOnTextures();
    const ImageHandle picture =
        GetImageRegistry().RegisterImage(MakeGreyPicture(format.code, kPictureSize, Pattern));
    AddPicturePanel(picture, kPictureSize);
    const int left = (kTargetSize.width - kPictureSize.width) / 2;
    const int top = (kTargetSize.height - kPictureSize.height) / 2;
    for (const TypeCase type : kTypes) {
      const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, type.type);
      ASSERT_EQ(frame.redraw, RedrawResult::Done);
      int wrong = 0;
      std::string first;
      for (int y = 0; y < kPictureSize.height; ++y) {
        for (int x = 0; x < kPictureSize.width; ++x) {
          const uint8_t level = Pattern(x, y);
          const Pixel seen = frame.picture.At(left + x, top + y);
          if (ColourDistance(seen, Pixel::FromRgb(level, level, level)) <= 1) continue;
          if (wrong++ == 0) {
            first = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                    std::to_string(level) + ", the pixel shows " + std::to_string(seen.red) + " " +
                    std::to_string(seen.green) + " " + std::to_string(seen.blue);
          }
        }
      }
      EXPECT_EQ(wrong, 0) << format.name << " on the " << type.name << " path: " << first;
      // Around the panel only the backdrop.
      EXPECT_THAT(frame.picture.At(left - 2, top + 10), IsColour(kBackdropColour));
      EXPECT_THAT(frame.picture.At(left + kPictureSize.width + 1, top + 10),
                  IsColour(kBackdropColour));
    }
  }
}

}  // namespace
}  // namespace loomcast
