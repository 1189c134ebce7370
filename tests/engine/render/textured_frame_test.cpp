// Textured materials in whole frames: a panel holding a picture, drawn by the frame control on both
// of the software renderer's paths, must show that picture as it is.
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/raster/ramp_source.h"
#include "tests/support/raster/texture_pictures.h"
#include "tests/support/render/chequerboard.h"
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
ObjectId AddPicturePanel(ImageHandle picture, PixelSize size,
                         ShadingMode shading = ShadingMode::PerPixel) {
  const Vec2 half{size.width * 0.5f, size.height * 0.5f};
  const ObjectId panel = AddPanels({{-half, half, ToSceneColour(kWhite), picture}});
  // On the A-buffer path panels shaded per pixel go to the span shader, the others to the
  // vertex-colour shader.
  ObjectRecord& record = GetSceneObject(panel);
  record.shadingMode = shading;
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

struct ShadingCase {
  ShadingMode mode;
  const char* name;
};
constexpr ShadingCase kShadings[] = {{ShadingMode::PerPixel, "per-pixel"},
                                     {ShadingMode::Flat, "flat"},
                                     {ShadingMode::PerVertex, "per-vertex"}};

class TexturedFrame : public DeviceTest {};

TEST_F(TexturedFrame, AFacingPanelShowsItsPictureTexelForTexel) {
  struct FormatCase {
    PixelCode code;
    const char* name;
  };
  for (const FormatCase format :
       {FormatCase{PixelCode::Grey8, "grey"}, FormatCase{PixelCode::Indexed8, "indexed"},
        FormatCase{PixelCode::Argb32, "ARGB"}}) {
    for (const ShadingCase shading : kShadings) {
      SetUpStage();
      TurnOnTextures();
      const ImageHandle picture =
          GetImageRegistry().RegisterImage(MakeGreyPicture(format.code, kPictureSize, Pattern));
      AddPicturePanel(picture, kPictureSize, shading.mode);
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
                      std::to_string(level) + ", the pixel shows " + std::to_string(seen.red) +
                      " " + std::to_string(seen.green) + " " + std::to_string(seen.blue);
            }
          }
        }
        EXPECT_EQ(wrong, 0) << format.name << ", " << shading.name << ", on the " << type.name
                            << " path: " << first;
        // Around the panel only the backdrop.
        EXPECT_THAT(frame.picture.At(left - 2, top + 10), IsColour(kBackdropColour));
        EXPECT_THAT(frame.picture.At(left + kPictureSize.width + 1, top + 10),
                    IsColour(kBackdropColour));
      }
    }
  }
}

// A live source's texels are computed where the panel's pixels sample it: a ramp of u and v in
// half texels, mapped by the size the source reports. Filtered, each pixel averages the halves of
// its footprint, which a linear ramp keeps within a level of its centre.
TEST_F(TexturedFrame, AFacingPanelShowsTheRampThatALiveSourceComputes) {
  RampSource ramp;
  struct Case {
    RenderType type;
    bool filtered;
    const char* name;
  };
  for (const Case c :
       {Case{RenderType::Shaded, false, "plain"}, Case{RenderType::FullQuality, false, "A-buffer"},
        Case{RenderType::FullQuality, true, "A-buffer, filtered"}}) {
    for (const ShadingCase shading : kShadings) {
      SetUpStage();
      TurnOnTextures();
      RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures, c.filtered);
      AddPicturePanel(
          GetImageRegistry().RegisterImage(std::make_unique<LivePicture>(kPictureSize, &ramp)),
          kPictureSize, shading.mode);
      const int left = (kTargetSize.width - kPictureSize.width) / 2;
      const int top = (kTargetSize.height - kPictureSize.height) / 2;
      const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, c.type);
      ASSERT_EQ(frame.redraw, RedrawResult::Done);
      // The pixel's centre in texels, the picture's last column and row at the panel's far edges,
      // moved half a texel as every sample is; texel rows count upwards.
      const auto halfTexels = [](double pixel, int size) {
        return static_cast<int>(std::floor(2 * ((pixel + 0.5) * (size - 1) / size + 0.5)));
      };
      int wrong = 0;
      std::string first;
      for (int y = 0; y < kPictureSize.height; ++y) {
        for (int x = 0; x < kPictureSize.width; ++x) {
          const Pixel expected =
              Pixel::FromRgb(halfTexels(x, kPictureSize.width),
                             halfTexels(kPictureSize.height - 1 - y, kPictureSize.height), 0);
          const Pixel seen = frame.picture.At(left + x, top + y);
          if (ColourDistance(seen, expected) <= 1) continue;
          if (wrong++ == 0) {
            first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                    testing::PrintToString(seen) + ", not " + testing::PrintToString(expected);
          }
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << ", " << shading.name << ": " << first;
      EXPECT_FALSE(ramp.points.empty());
      ramp.points.clear();
    }
  }
}

/// Where a point of the object lands in the frame, in pixels from the top left (the screen's y
/// grows upwards).
Vec2d FramePosition(ObjectId object, Vec3 point) {
  const Vec2 screen = ProjectViewPointToScreenFloat(
      WorldToCameraPoint(GetWorldMatrix(object).TransformPoint(point)));
  return {screen.x, kTargetSize.height - screen.y};
}

// The A-buffer path interpolates the coordinates in perspective; the plain path steps them linearly
// across the screen, so only the first can follow the homography. The larger board runs out of
// the frame on every side, so its visible corners are all made by clipping.
TEST_F(TexturedFrame, ATiltedBoardFollowsTheHomographyOfItsCorners) {
  constexpr PixelSize kBoard{64, 64};
  struct BoardCase {
    int half;  ///< Units from the middle to a side.
    double tiltX, turnY;
    const char* name;
  };
  for (const BoardCase c : {BoardCase{60, -50, 25, "whole"}, BoardCase{220, -40, 15, "clipped"}}) {
    for (const ShadingCase shading : kShadings) {
      SetUpStage();
      TurnOnTextures();
      const ObjectId panel =
          AddPicturePanel(AddChequerboard(kBoard), {2 * c.half, 2 * c.half}, shading.mode);
      ObjectRecord& record = GetSceneObject(panel);
      record.matrix.RotateX(c.tiltX);
      record.matrix.RotateY(c.turnY);
      const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
      ASSERT_EQ(frame.redraw, RedrawResult::Done);

      // The panel's corners and the picture's: its lower left holds the picture's last row.
      const auto a = static_cast<float>(c.half);
      const std::array<Vec2d, 4> screen{
          FramePosition(panel, {-a, -a, 0}), FramePosition(panel, {a, -a, 0}),
          FramePosition(panel, {a, a, 0}), FramePosition(panel, {-a, a, 0})};
      const double w = kBoard.width, h = kBoard.height;
      const Homography toTexels(screen, {Vec2d{0, h}, Vec2d{w, h}, Vec2d{w, 0}, Vec2d{0, 0}});

      int checked = 0, wrong = 0;
      std::string first;
      for (int y = 0; y < kTargetSize.height; ++y) {
        for (int x = 0; x < kTargetSize.width; ++x) {
          const Vec2d centre{x + 0.5, y + 0.5};
          const Vec2d texel = toTexels(centre);
          // The pixel's footprint in the picture, and a texel for the sampler's rounding.
          const Vec2d across = toTexels({centre.x + 1, centre.y}) - texel;
          const Vec2d down = toTexels({centre.x, centre.y + 1}) - texel;
          const double reach =
              std::abs(across.x) + std::abs(down.x) + std::abs(across.y) + std::abs(down.y) + 1.0;
          if (texel.x < reach || texel.y < reach || texel.x > w - reach || texel.y > h - reach) {
            continue;
          }
          bool light = ChequerLightAt(texel.x, texel.y), mixed = false;
          for (const double dx : {-reach, reach}) {
            for (const double dy : {-reach, reach}) {
              mixed = mixed || ChequerLightAt(texel.x + dx, texel.y + dy) != light;
            }
          }
          if (mixed) continue;
          ++checked;
          const Pixel seen = frame.picture.At(x, y);
          if (ColourDistance(seen, light ? kChequerLight : kChequerDark) <= 2) continue;
          if (wrong++ == 0) {
            first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") at texel (" +
                    std::to_string(texel.x) + ", " + std::to_string(texel.y) + ")";
          }
        }
      }
      EXPECT_GT(checked, 1000) << c.name;
      EXPECT_EQ(wrong, 0) << c.name << " " << shading.name << " board: " << wrong << " of "
                          << checked << ", first " << first;
    }
  }
}

// Repainting a picture in place raises its version; the next frame must show the new pixels, also
// where a filtered material samples the picture through the pyramid kept from the frame before.
TEST_F(TexturedFrame, ARepaintedPictureShowsInTheNextFrame) {
  constexpr Quarters kAfter{kYellow, kBlue, kGreen, kRed};
  struct Case {
    RenderType type;
    bool mip;
    const char* name;
  };
  for (const Case c :
       {Case{RenderType::Shaded, false, "plain"}, Case{RenderType::FullQuality, false, "A-buffer"},
        Case{RenderType::FullQuality, true, "A-buffer, through the pyramid"}}) {
    SetUpStage();
    TurnOnTextures();
    RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures, c.mip);
    // Larger than the panel, so that the filter minifies and reads a smaller level.
    const ImageHandle picture =
        AddPicture(kFourColours, c.mip ? PixelSize{256, 256} : PixelSize{16, 16});
    const ObjectId panel = AddPicturePanel(picture, {100, 100});
    for (const MaterialSlot slot : ModelMesh(GetSceneObject(panel).Model()).slots) {
      MaterialRecordAt(slot)->filterKind = c.mip ? 1 : 0;
    }
    EXPECT_THAT(QuartersOf(RenderSoftwareFrame(kTargetSize, c.type).picture, 20, 20),
                AreQuarters(kFourColours))
        << c.name;
    EXPECT_EQ(ResolveImageHandle(picture)->TextureCache().preparedData.empty(), !c.mip) << c.name;
    RepaintPicture(picture, kAfter);
    EXPECT_THAT(QuartersOf(RenderSoftwareFrame(kTargetSize, c.type).picture, 20, 20),
                AreQuarters(kAfter))
        << c.name;
  }
}

/// How many pixels of `ours` differ from `mesa` by more than `levels`, of those where Mesa's
/// 3 x 3 neighbourhood has one colour (edges and texel seams are left to each renderer).
std::pair<int, int> DifferingInterior(const Frame& mesa, const Frame& ours, int levels) {
  int interior = 0, differing = 0;
  for (int y = 1; y + 1 < mesa.size.height; ++y) {
    for (int x = 1; x + 1 < mesa.size.width; ++x) {
      bool flat = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          flat = flat && ColourDistance(mesa.At(x + dx, y + dy), mesa.At(x, y)) <= 1;
        }
      }
      if (!flat) continue;
      ++interior;
      if (ColourDistance(mesa.At(x, y), ours.At(x, y)) > levels) ++differing;
    }
  }
  return {interior, differing};
}

// Mesa through the OpenGL device samples the nearest texel, as both our paths do on a facing panel.
TEST_F(TexturedFrame, AFacingPanelAndATiltedBoardMatchMesa) {
  SetUpStage();
  TurnOnTextures();
  AddPicturePanel(AddPicture(kFourColours, {32, 32}), {128, 96});
  {
    AttachedDevice device(kOpenGLBitmap);
    const Frame mesa = device.BuildAndPaint();
    for (const TypeCase type : kTypes) {
      const auto [interior, differing] =
          DifferingInterior(mesa, RenderSoftwareFrame(kTargetSize, type.type).picture, 3);
      EXPECT_GT(interior, 10000) << type.name;
      EXPECT_EQ(differing, 0) << type.name << ": " << differing << " of " << interior;
    }
  }

  for (const ShadingCase shading : kShadings) {
    SetUpStage();
    TurnOnTextures();
    const ObjectId board = AddPicturePanel(AddChequerboard({64, 64}), {120, 120}, shading.mode);
    GetSceneObject(board).matrix.RotateX(-50);
    GetSceneObject(board).matrix.RotateY(25);
    AttachedDevice device(kOpenGLBitmap);
    const Frame mesa = device.BuildAndPaint();
    const auto [interior, differing] = DifferingInterior(
        mesa, RenderSoftwareFrame(kTargetSize, RenderType::FullQuality).picture, 3);
    EXPECT_GT(interior, 3000) << shading.name;
    EXPECT_EQ(differing, 0) << shading.name << ": " << differing << " of " << interior;
  }
}

// A slide as the transitions lay it on: coordinates that came with the mesh, the whole picture as
// the window, and a mip pyramid, sampled plainly and filtered through the pyramid. A picture with a
// different colour in each quarter shows a flip or a turn; Mesa through the OpenGL device is the
// reference for which way up it goes. Filtering blurs the quarters' seams, so only the plain
// sampling is held to Mesa pixel for pixel.
TEST_F(TexturedFrame, ASlideWithAMipPyramidStandsAsMesaShowsIt) {
  for (const bool filtered : {false, true}) {
    SetUpStage();
    TurnOnTextures();
    RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures, filtered);
    const ObjectId panel = AddPicturePanel(AddPicture(kFourColours, {128, 128}), {128, 96});
    for (const MaterialSlot slot : ModelMesh(GetSceneObject(panel).Model()).slots) {
      MaterialRecord& material = *MaterialRecordAt(slot);
      material.textureKind = TextureKind::Explicit;
      material.tileWindow = {0, 0, -1, -1};
      material.textureWindow = {0, 0, 0, 1, 1, 1, 1, 0};
      material.filterKind = 1;
    }
    AttachedDevice device(kOpenGLBitmap);
    const Frame mesa = device.BuildAndPaint();
    ASSERT_THAT(QuartersOf(mesa, 30, 20), AreQuarters(kFourColours));
    for (const TypeCase type : kTypes) {
      const Frame ours = RenderSoftwareFrame(kTargetSize, type.type).picture;
      EXPECT_THAT(QuartersOf(ours, 30, 20), AreQuarters(kFourColours))
          << type.name << (filtered ? ", filtered" : "");
      if (filtered) continue;
      const auto [interior, differing] = DifferingInterior(mesa, ours, 3);
      EXPECT_GT(interior, 10000) << type.name;
      EXPECT_EQ(differing, 0) << type.name << ": " << differing << " of " << interior;
    }
  }
}

// A height ramp rising one grey level a texel towards the picture's right tilts the panel's normal
// to the left by the bump strength: n' = normalize(n - g x), with g = 2 x strength x rise / 8191
// (the gradient, 256 x rise, times strength / 128, in normals of unit 8191). A light on the left
// then finds the panel brighter than it is flat, one on the right darker. Either side of the
// 65-texel switch between the exact area samplers and the jittered samples the sign holds, and
// the magnitude within the samplers' rounding.
TEST_F(TexturedFrame, AHeightRampLightsAsItsPerturbedNormal) {
  constexpr PixelSize kRamp{256, 256};
  constexpr uint16_t kStrength = 655;
  constexpr double kGradient = 2.0 * kStrength / 8191;
  constexpr double kLightAngle = 60 * 3.14159265358979 / 180;
  struct ScaleCase {
    int texelsPerPixel;  ///< Boxes of up to 8 x 8 texels, and of 9 x 9 or more.
    bool exact;
  };
  for (const ScaleCase scale : {ScaleCase{6, true}, ScaleCase{8, false}}) {
    for (const double side : {-1.0, 1.0}) {
      // The lit intensity of the middle of the panel, flat and bumped.
      std::array<int, 2> seen{};
      for (const bool bumped : {false, true}) {
        SetUpStage();
        TurnOnTextures();
        RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures);
        RenderSettings().flags.Set(SceneRenderFlag::BumpMaps);
        const ImageHandle ramp = GetImageRegistry().RegisterImage(
            MakeGreyPicture(PixelCode::Grey8, kRamp, [](int x, int) { return x; }));
        const int pixels = kRamp.width / scale.texelsPerPixel;
        const ObjectId panel = MakeMatte(AddPicturePanel(ramp, {pixels, pixels}));
        for (const MaterialSlot slot : ModelMesh(GetSceneObject(panel).Model()).slots) {
          MaterialRecord& material = *MaterialRecordAt(slot);
          material.colourMap = ColourMap::None;
          material.bumpMap = bumped ? MapSource::Luminance : MapSource::None;
          material.amount = kStrength * 100;
        }
        (void)AddLight({.localPosition = {static_cast<float>(side * 600 * std::sin(kLightAngle)), 0,
                                          static_cast<float>(600 * std::cos(kLightAngle))},
                        .kind = LightKind::Distant});
        const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
        ASSERT_EQ(frame.redraw, RedrawResult::Done);
        seen[bumped] = frame.picture.At(kTargetSize.width / 2, kTargetSize.height / 2).red;
      }
      const char* light = side < 0 ? "light on the left" : "light on the right";
      const double flat = 255 * std::cos(kLightAngle);
      EXPECT_NEAR(seen[0], flat, 3) << light;
      const double tilted = 255 *
                            (std::cos(kLightAngle) - side * kGradient * std::sin(kLightAngle)) /
                            std::sqrt(1 + kGradient * kGradient);
      // The jittered samples measure the slope between neighbouring samples, which may lie more
      // than a texel apart: near the closed form, and always on its side of the flat panel.
      EXPECT_GT(side * (flat - seen[1]), 5) << light << ", " << scale.texelsPerPixel << " texels";
      EXPECT_NEAR(seen[1], tilted, scale.exact ? 3 : 8)
          << light << ", " << scale.texelsPerPixel << " texels";
    }
  }
}

}  // namespace
}  // namespace loomcast
