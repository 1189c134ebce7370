/*
 * Holds the one settings record that all callers share and change.
 */
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

ViewSettings& GetViewSettings() {
  static ViewSettings settings;
  return settings;
}

}  // namespace loomcast
