// Death tests of writes that must fault.
#pragma once

namespace loomcast {

/// From here on a fault ends the process at once, as on Linux. Under Wine it would otherwise start
/// the debugger, whose report marks the whole test run as crashed. Call it inside the statement of
/// a death test, which runs in a process of its own.
void EndQuietlyOnFault();

}  // namespace loomcast
