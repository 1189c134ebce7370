// What lies behind the scene, and the picture that may be laid over it.
//
// Both are part of `RenderSettings()`. Set their pictures through the functions here, which keep
// the pictures marked as in use.

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/flags.h"
#include "engine/image/filter/blending_surface.h"
#include "engine/image/image_handle.h"
#include "engine/scene/colour.h"

namespace loomcast {

enum class BackgroundKind : uint8_t {
  Colour = 0,
  Picture = 1,
  Black = 2,  ///< For laying the frame over video.
};

enum class BackgroundPlacement {
  Letterbox = 0,
  Crop = 1,
  Stretch = 2,
  Tile = 3,
};

/// Each channel is an 8-bit value times 256.
struct BackgroundColour {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t transparency = 0;

  constexpr SceneColour ToSceneColour() const {
    const auto high = [](uint16_t channel) { return static_cast<uint8_t>(channel >> 8); };
    return {high(red), high(green), high(blue), high(transparency)};
  }

  bool operator==(const BackgroundColour&) const = default;
};

/// Kept for a black background; nothing reads them.
using BackgroundExtras = std::array<int32_t, 2>;

struct Background {
  BackgroundKind kind = BackgroundKind::Colour;
  BackgroundColour colour;  ///< Also the colour of fog and of the shadow planes.
  ImageHandle picture;
  BackgroundPlacement placement = BackgroundPlacement::Crop;
  BackgroundExtras extras{};

  bool operator==(const Background&) const = default;
};

/// Of the mattes, the first that is set counts.
enum class ForegroundFlag : uint8_t {
  Shown = 1u << 0,
  LuminanceMatte = 1u << 1,
  AlphaMatte = 1u << 2,  ///< The picture's own alpha, with premultiplied colours.
  KeyMatte = 1u << 3,    ///< Also by luminance.
};

struct Foreground {
  ImageHandle picture;
  Flags<ForegroundFlag> flags;

  bool operator==(const Foreground&) const = default;
};

/// Sets the kind, the colour's red, green and blue, and the picture of that file, which is loaded
/// if need be. An empty name keeps the picture for `BackgroundKind::Picture` and drops it
/// otherwise. Marks the scene modified. False, with nothing changed, when the file cannot be
/// loaded.
[[nodiscard]] bool SetBackground(BackgroundKind kind, BackgroundColour colour,
                                 std::string_view pictureFile = {}, BackgroundExtras extras = {});

/// A change of picture also sets the kind: to `Picture`, or to `Colour` for the empty handle.
void SetBackgroundPicture(ImageHandle picture);

void SetForegroundPicture(ImageHandle picture);

/// The matte of the first matte flag that is set; a luminance matte without any.
MatteKind ForegroundMatte(Flags<ForegroundFlag> flags);

/// Readies `blending` to lay the scene's foreground picture over `output`, with the matte that the
/// flags choose. False when there is no foreground picture with pixels. Whether the foreground is
/// shown is the caller's to decide.
bool PrepareForegroundBlending(BlendingSurface& blending, const PixelRect& output);

/// Drops both pictures and stops showing them.
void ClearBackgroundAndForeground();

/// Black or white, whichever shows better on the background colour.
SceneColour GetContrastColourForBackground();

}  // namespace loomcast
