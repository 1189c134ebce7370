// A host that writes down what the engine tells it. It is installed while it lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/host.h"

namespace loomcast {

class RecordingHost : public Host, public HostMessageSink {
 public:
  RecordingHost() : previous_(SetHost(this)) {}
  ~RecordingHost() override { SetHost(previous_); }

  HostMessageSink* GetMessageSink() override { return this; }
  void ShowDebugMessage(std::string_view text) override { debugMessages.emplace_back(text); }
  void OnEngineWarning(EngineWarning warning) override { warnings.push_back(warning); }
  void ShowStatus(const HostStatusMessage& message) override { statuses.push_back(message); }
  void ShowProgress(const HostProgressMessage& message) override {
    progress.push_back(message);
    if (onProgress) onProgress(message);
  }
  int Ask(const HostQuestion& question) override {
    questions.push_back(question.code);
    return answer ? answer(question) : 0;
  }

  /// Without one, every answer is 0.
  std::function<int(const HostQuestion&)> answer;

  /// Called after each progress message is written down, as a host's cancel button would be.
  std::function<void(const HostProgressMessage&)> onProgress;

  std::vector<HostQuestionCode> questions;
  std::vector<HostStatusMessage> statuses;
  std::vector<HostProgressMessage> progress;
  std::vector<std::string> debugMessages;
  std::vector<EngineWarning> warnings;

 private:
  Host* previous_;
};

}  // namespace loomcast
