#include "engine/core/stop_flag.h"

#include "engine/core/host.h"

namespace loomcast {

void ReportOutOfMemory() {
  AskHost(HostQuestionCode::OutOfMemory);
  EngineStopFlag::Raise();
}

}  // namespace loomcast
