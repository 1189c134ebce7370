// The engine's connection to the X server.
#pragma once

struct _XDisplay;

namespace loomcast {

/// Opened on first use, from `DISPLAY`. Null when there is no server.
_XDisplay* GetXDisplay();

}  // namespace loomcast
