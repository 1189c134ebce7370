// A device attached to a real target, over a scene with the default camera and no light.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "engine/device/device_factory.h"
#include "engine/image/bitmap.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/light/light.h"
#include "tests/support/device/test_window.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {

/// At this size one unit of the plane z = 0 is one pixel.
inline constexpr PixelSize kTargetSize{200, 150};
inline constexpr Pixel kBackdropColour = Pixel::FromRgb(40, 60, 80);

struct DeviceTarget {
  const char* name;
  DeviceType type;
  bool window;
};
inline void PrintTo(const DeviceTarget& target, std::ostream* out) { *out << target.name; }

inline constexpr DeviceTarget kOpenGLBitmap{"OpenGLBitmap", DeviceType::OpenGL, false};
inline constexpr DeviceTarget kOpenGLWindow{"OpenGLWindow", DeviceType::OpenGL, true};
inline constexpr DeviceTarget kDirect3DWindow{"Direct3DWindow", DeviceType::Direct3D, true};

/// The host's device for as long as it lives.
class AttachedDevice {
 public:
  explicit AttachedDevice(const DeviceTarget& target, DeviceFeatureFlags features = {},
                          Guides guides = Guides::Off, PixelSize size = kTargetSize);

  RenderDevice* operator->() const { return device_.get(); }
  RenderDevice& operator*() const { return *device_; }
  std::optional<TestWindow>& Window() { return window_; }

  void Attach();
  void ChangeOptions(auto change) {
    DeviceOptions options = device_->GetOptions();
    change(options);
    device_->SetOptions(options);
  }

  /// A frame of the objects as last built.
  Frame Paint();
  Frame BuildAndPaint();

 private:
  Guides guides_;
  std::optional<TestWindow> window_;
  Bitmap bitmap_;
  std::unique_ptr<RenderDevice> device_;
};

/// An empty stage as in a show: the default camera, `kBackdropColour`, and a black ambient light.
void SetUpStage();

class DeviceTest : public SceneTest {
 protected:
  DeviceTest() { SetUpStage(); }
};

/// Top left, top right, bottom left, bottom right.
using Quarters = std::array<Pixel, 4>;
inline constexpr Quarters kFourColours{kRed, kGreen, kBlue, kYellow};

ImageHandle AddPicture(const Quarters& colours = kFourColours, PixelSize size = {16, 16});
/// Paints the picture anew and raises its version.
void RepaintPicture(ImageHandle picture, const Quarters& colours);
/// The colours that far from the centre, along the diagonals.
Quarters QuartersOf(const Frame& frame, int right, int up);
MATCHER_P(AreQuarters, expected, "") {
  return std::ranges::equal(arg, expected,
                            [](Pixel a, Pixel b) { return ColourDistance(a, b) <= 3; });
}

/// A flat rectangle in the plane z = 0 that faces the viewer and holds a whole picture.
struct Panel {
  Vec2 lowerLeft, upperRight;
  SceneColour colour = {};
  ImageHandle picture = {};
  bool hole = false;  ///< In the panel before it.
};
/// One unlit object of that colour. With more than one panel, each has its own colour and picture.
ObjectId AddPanels(const std::vector<Panel>& panels, Pixel colour = kWhite);

/// Makes a mesh white, flat-shaded and lit, without highlights.
ObjectId MakeMatte(ObjectId object);
ObjectId AddLight(const LightRecord& light, Pixel colour = kWhite);

constexpr SceneColour ToSceneColour(Pixel colour, uint8_t transparency = 0) {
  return {colour.red, colour.green, colour.blue, transparency};
}

}  // namespace loomcast
