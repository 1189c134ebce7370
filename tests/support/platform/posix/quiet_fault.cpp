#include "tests/support/platform/quiet_fault.h"

namespace loomcast {

// A signal already ends the process without a word.
void EndQuietlyOnFault() {}

}  // namespace loomcast
