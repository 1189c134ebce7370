/*
 * Matches the place where a caller wants to draw with what the display's drivers can do.
 * `ChooseDriverAndMode` turns the place into a set of depths, has `PickDriver` find a driver that
 * shares one of them, and then settles the place. An empty set of depths stands for a place where
 * nothing can draw. The driver pointers handed out point into the caller's records, which must
 * outlive them.
 */
#include "engine/device/direct3d/drivers.h"

namespace loomcast {
namespace {

// Between two of the same kind, RGB colour wins and a tie keeps the earlier choice. Hardware
// displaces software only if it has both a Z-buffer and perspective textures, and software does
// not displace hardware.
bool IsBetterDriver(const D3DDriverRecord& candidate, const D3DDriverRecord& choice) {
  if (candidate.hardware == choice.hardware) {
    return candidate.rgbColourModel && !choice.rgbColourModel;
  }
  return candidate.hardware && candidate.UsesZBuffer() && candidate.perspectiveTextures;
}

Depths WindowDepth(const DisplayInfo& display) {
  return display.isPrimary ? DepthToDDBD(display.format.bitsPerPixel) : Depths();
}

Depths DepthsOf(const RenderPlace& place, const DisplayInfo& display) {
  if (place.kind == RenderPlace::Kind::FullScreen) return DepthToDDBD(place.mode.bitsPerPixel);
  if (place.kind == RenderPlace::Kind::Window) return WindowDepth(display);
  return WindowDepth(display) | display.modes.AllDepths();
}

std::string DescribeMissingDriver(RenderPlace::Kind kind) {
  const std::string start = "Cannot find a D3D device driver which is compatible with the ";
  if (kind == RenderPlace::Kind::FullScreen) return start + "specified fullscreen mode.\n";
  if (kind == RenderPlace::Kind::Window) return start + "current display depth.\n";
  return start + "current display depth or any supported fullscreen mode.\n";
}

}  // namespace

int D3DDriverRecord::ZBufferDepth() const {
  for (const int bits : {32, 24, 16, 8}) {
    if (HasDepth(zBufferDepths, bits)) return bits;
  }
  return 0;
}

const D3DDriverRecord* PickDriver(std::span<const D3DDriverRecord> drivers, Depths depths) {
  const D3DDriverRecord* choice = nullptr;
  for (const D3DDriverRecord& driver : drivers) {
    if ((driver.renderDepths & depths).IsEmpty()) continue;
    if (!choice || IsBetterDriver(driver, *choice)) choice = &driver;
  }
  return choice;
}

std::optional<DriverAndMode> ChooseDriverAndMode(const DisplayInfo& display, RenderPlace wanted,
                                                 D3DErrorLog& errors,
                                                 const D3DDriverRecord* driver) {
  using Kind = RenderPlace::Kind;
  if (wanted.kind == Kind::Window && !display.isPrimary) {
    errors.ReportD3DError(
        "Cannot render to a window when the DirectDraw device is not the primary.\n");
    return std::nullopt;
  }

  // The driver.
  if (!driver) {
    driver = PickDriver(display.drivers, DepthsOf(wanted, display));
    if (!driver) {
      errors.ReportD3DError(DescribeMissingDriver(wanted.kind));
      return std::nullopt;
    }
    // This tells the host but is no failure: the software driver is still used.
    if (wanted.kind == Kind::Window && !driver->hardware) {
      errors.ReportAndAsk("Could only find a s/w driver.\n", HostQuestionCode::OnlySoftwareDriver);
    }
  }

  // The place.
  const auto canDraw = [&](Depths depths) { return !(driver->renderDepths & depths).IsEmpty(); };
  // A driver picked above passes this test, having been picked by the same depths, but a given one
  // may not. `Anywhere` skips it because the result must name a real place.
  if (wanted.kind != Kind::Anywhere && canDraw(DepthsOf(wanted, display))) {
    return DriverAndMode{driver, wanted};
  }
  if (canDraw(WindowDepth(display))) return DriverAndMode{driver, {Kind::Window}};
  // A driver that draws only at 16 bits, on a 32-bit desktop, gets here and takes 640 x 480 at 16
  // bits if that is listed.
  if (const auto mode = display.modes.FindCompatibleMode(driver->renderDepths)) {
    return DriverAndMode{driver, {Kind::FullScreen, *mode}};
  }
  errors.ReportD3DError(
      "The selected D3D device driver is not compatible with the current display depth or any "
      "supported fullscreen modes.\n");
  return std::nullopt;
}

}  // namespace loomcast
