// The rules that hold for every scene between operations. For tests and fuzzers alike.
#pragma once

#include <string>

namespace loomcast {

/// Describes the first broken rule; empty for a sound scene.
std::string FindSceneFault();

/// Prints the fault, if there is one, and aborts.
void RequireSoundScene();

}  // namespace loomcast
