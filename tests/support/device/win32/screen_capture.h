// Reading what a window shows.
#pragma once

#include "platform/window.h"
#include "tests/support/device/frame.h"

namespace loomcast {

/// The client area as it stands on the screen, whoever drew it and however.
Frame CaptureWindow(WindowHandle window);

}  // namespace loomcast
