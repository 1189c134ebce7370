/*
 * Passes the engine's questions and notices to one process-wide host. Without a host, or without
 * its sink where one is needed, notices are dropped and questions come back empty.
 */
#include "engine/core/host.h"

#include <utility>

namespace loomcast {
namespace {

// Not owned: a host has to be replaced through `SetHost` before it is destroyed.
Host* installedHost = nullptr;

}  // namespace

// Returning the previous host lets a temporary one put it back afterwards.
Host* SetHost(Host* host) { return std::exchange(installedHost, host); }

HostMessageSink* GetHostMessageSink() {
  return installedHost ? installedHost->GetMessageSink() : nullptr;
}

std::string GetHostDefaultText() {
  return installedHost ? installedHost->GetDefaultText() : std::string();
}

void DebugMessage(std::string_view text) {
  if (installedHost) installedHost->ShowDebugMessage(text);
}

void NotifyHost(const SceneSettings& settings) {
  if (installedHost) installedHost->TakeSceneSettings(settings);
}

void ReportEngineWarning(EngineWarning warning) {
  if (installedHost) installedHost->OnEngineWarning(warning);
}

std::optional<int> AskHost(HostQuestionCode code, std::initializer_list<intptr_t> arguments) {
  HostMessageSink* sink = GetHostMessageSink();
  // Kept apart from the answer 0, which can be a decision: for `BuildDespiteShortMemory` it
  // declines.
  if (!sink) return std::nullopt;
  return sink->Ask({code, arguments});
}

void ShowHostStatus(HostStatusCode code, std::initializer_list<intptr_t> arguments) {
  if (HostMessageSink* sink = GetHostMessageSink()) sink->ShowStatus({code, arguments});
}

void ShowHostProgress(HostProgressCode code, std::initializer_list<intptr_t> arguments) {
  if (HostMessageSink* sink = GetHostMessageSink()) sink->ShowProgress({code, arguments});
}

}  // namespace loomcast
