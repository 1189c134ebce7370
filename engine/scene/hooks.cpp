/*
 * Looks up the installed services on every call, so a newly installed one takes effect at once,
 * and callers never meet a null.
 */
#include "engine/scene/hooks.h"

namespace loomcast {
namespace {

template <class Interface>
Interface& InstalledOrIdle(Interface* installed) {
  // Each interface gets its own idle instance, shared by all callers.
  static Interface idle;
  return installed ? *installed : idle;
}

}  // namespace

SceneHooks& InstalledHooks() {
  static SceneHooks hooks;
  return hooks;
}

SceneObserver& Observer() { return InstalledOrIdle(InstalledHooks().observer); }
ViewRedraw& Views() { return InstalledOrIdle(InstalledHooks().views); }
AuthoringServices& Authoring() { return InstalledOrIdle(InstalledHooks().authoring); }
DeviceServices& Device() { return InstalledOrIdle(InstalledHooks().device); }

}  // namespace loomcast
