#include "engine/device/direct3d/full_screen.h"

namespace loomcast {
namespace {

/// For a front buffer, a back buffer and a Z-buffer.
int64_t BytesForBuffers(const DisplayModeRecord& mode, const D3DDriverRecord& driver,
                        int64_t reserveBytes) {
  const int64_t pixels = int64_t{mode.size.width} * mode.size.height;
  return 2 * (pixels * (mode.bitsPerPixel / 8) + reserveBytes) +
         pixels * (driver.ZBufferDepth() / 8);
}

/// The deepest listed depth above 8 bits at which a hardware driver draws. The search starts only
/// if some mode is as deep as the desktop, or deeper than 16 bits for a desktop of 256 colours.
std::optional<int> FindHardwareDepth(const DisplayInfo& display) {
  const int desktop = display.format.bitsPerPixel;
  const std::span<const DisplayModeRecord> modes = display.modes.Modes();
  if (modes.empty() || modes.front().bitsPerPixel < (desktop > 8 ? desktop : 17)) {
    return std::nullopt;
  }
  const auto mode = display.modes.FindFirst([&](const DisplayModeRecord& each) {
    const D3DDriverRecord* driver = PickDriver(display.drivers, DepthToDDBD(each.bitsPerPixel));
    return each.bitsPerPixel > 8 && driver && driver->hardware;
  });
  return mode ? std::optional(mode->bitsPerPixel) : std::nullopt;
}

}  // namespace

std::optional<FullScreenChoice> ChooseFullScreenMode(const DisplayInfo& display,
                                                     const D3DDriverRecord& windowDriver,
                                                     int64_t videoMemory, int64_t reserveBytes,
                                                     const BufferProbe& probe) {
  // The depth and the driver to draw with.
  DisplayModeRecord wanted{display.size, display.format.bitsPerPixel};
  const D3DDriverRecord* driver = &windowDriver;
  if (!windowDriver.hardware) {
    const std::optional<int> depth = FindHardwareDepth(display);
    if (!depth || videoMemory == 0) return std::nullopt;
    wanted.bitsPerPixel = *depth;
    driver = PickDriver(display.drivers, DepthToDDBD(*depth));
  }

  // Whether buffers of the desktop's size fit. At the largest size the estimate is put to the test.
  bool fits = BytesForBuffers(wanted, *driver, reserveBytes) <= videoMemory;
  if (!wanted.FitsIn(kLargestMode)) {
    wanted.size = kLargestMode;
    fits = false;
  }
  if (wanted.size.width == kLargestMode.width && probe(wanted.size, *driver) != ProbeResult::Fits) {
    wanted.size.width -= 2;
    fits = false;
  }
  if (fits) {
    if (windowDriver.hardware) return std::nullopt;
    return FullScreenChoice{driver, display.modes.FindFirst([&](const DisplayModeRecord& mode) {
                              return mode.bitsPerPixel == wanted.bitsPerPixel &&
                                     mode.FitsIn(wanted.size);
                            })};
  }

  // The largest 16-bit mode that does fit, once the desktop has given its memory back.
  const int64_t available = videoMemory + int64_t{display.pitch} * display.size.height;
  bool smallEnough = false;
  for (const DisplayModeRecord& mode : display.modes.Modes()) {
    if (mode.bitsPerPixel != 16) continue;
    smallEnough |= mode.FitsIn(wanted.size);
    if (smallEnough && BytesForBuffers(mode, *driver, reserveBytes) <= available) {
      return FullScreenChoice{driver, mode};
    }
  }
  return std::nullopt;
}

}  // namespace loomcast
