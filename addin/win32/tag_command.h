// The add-in's main command: choosing the 3D transition of the selected slides.
#pragma once

namespace loomcast {

/// Reads the slides' tags, runs the transition dialog, and writes them if it is confirmed. A
/// cancelled dialog also gives true; false means that PowerPoint is not running, or that the dialog
/// is open already. Throws when PowerPoint refuses a call.
[[nodiscard]] bool RunTagCommand();

}  // namespace loomcast
