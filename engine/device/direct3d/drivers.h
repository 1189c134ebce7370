// What a display and its Direct3D drivers can do, and which driver to draw with.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/core/text.h"
#include "engine/device/direct3d/display_modes.h"
#include "engine/device/direct3d/errors.h"
#include "engine/device/direct3d/surface_format.h"

namespace loomcast {

struct D3DDriverRecord {
  FixedText<30> name;
  FixedText<50> description;
  std::array<uint8_t, 16> guid{};

  bool hardware = false;
  bool rgbColourModel = false;
  Depths renderDepths;
  Depths zBufferDepths;

  bool perspectiveTextures = false;
  bool squareTexturesOnly = false;
  bool texturesInVideoMemory = false;
  bool texturesInSystemMemory = false;
  bool texturesInNonLocalMemory = false;
  PixelSize smallestTexture;  ///< A side of 0 is no limit, here and below.
  PixelSize largestTexture;

  bool UsesZBuffer() const { return !zBufferDepths.IsEmpty(); }
  bool RendersAt(int bitsPerPixel) const { return HasDepth(renderDepths, bitsPerPixel); }
  /// The deepest it has, in bits; 0 when none is of any use.
  int ZBufferDepth() const;
};

/// What a DirectDraw object reports of itself.
struct DisplayInfo {
  static constexpr size_t kMaxDrivers = 5;

  /// It drives the desktop. A separate 3D card does not, and cannot draw in a window.
  bool isPrimary = true;
  bool powerVR = false;

  // The mode that it is in.
  PixelSize size;
  int pitch = 0;
  SurfaceFormat format;

  DisplayModeTable modes;
  std::vector<D3DDriverRecord> drivers;
};

/// The best of the drivers that render at one of the depths, or null.
const D3DDriverRecord* PickDriver(std::span<const D3DDriverRecord> drivers, Depths depths);

/// Where to draw.
struct RenderPlace {
  enum class Kind { Anywhere, Window, FullScreen };

  Kind kind = Kind::Anywhere;
  DisplayModeRecord mode;  ///< For `FullScreen`.

  bool operator==(const RenderPlace&) const = default;
};

struct DriverAndMode {
  const D3DDriverRecord* driver;
  RenderPlace place;  ///< Never `Anywhere`.
};

/// Chooses the driver unless one is given, and a place unless the driver can draw in the wanted
/// one. The reason for a failure goes to `errors`, as does settling for software in a window.
std::optional<DriverAndMode> ChooseDriverAndMode(const DisplayInfo& display, RenderPlace wanted,
                                                 D3DErrorLog& errors,
                                                 const D3DDriverRecord* driver = nullptr);

}  // namespace loomcast
