// Whether the Direct3D device should take over the display because the desktop does not suit it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/device/direct3d/drivers.h"

namespace loomcast {

/// What came of making a screen's buffers on trial.
enum class ProbeResult { Fits, Failed, OutOfVideoMemory };

using BufferProbe = std::function<ProbeResult(PixelSize, const D3DDriverRecord&)>;

struct FullScreenChoice {
  const D3DDriverRecord* driver;
  /// Nothing when no listed mode suggests itself; `kStandardMode` then has to do.
  std::optional<DisplayModeRecord> mode;
};

/// Nothing to stay on the desktop, where `windowDriver` draws. The reasons to leave it are too
/// little video memory for buffers of its size, and a depth at which the hardware cannot draw.
std::optional<FullScreenChoice> ChooseFullScreenMode(const DisplayInfo& display,
                                                     const D3DDriverRecord& windowDriver,
                                                     int64_t videoMemory, int64_t reserveBytes,
                                                     const BufferProbe& probe);

}  // namespace loomcast
