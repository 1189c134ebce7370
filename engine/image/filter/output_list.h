// The surfaces that a filter or a fan-out surface passes its work on to. None of them is owned.
#pragma once

#include <vector>

#include "engine/image/surface.h"

namespace loomcast {

enum class OutputRole {
  Everything,
  /// Takes rows, rectangles, palettes and render brackets, but no drawing, notifications, update
  /// brackets or aborts.
  PictureOnly,
};

class OutputList {
 public:
  void Add(Surface& surface, OutputRole role) { outputs_.push_back({&surface, role}); }
  void RemoveLast() {
    if (!outputs_.empty()) outputs_.pop_back();
  }
  int Count() const { return static_cast<int>(outputs_.size()); }
  /// Null for a bad index.
  Surface* At(int index) const {
    return index >= 0 && index < Count() ? outputs_[index].surface : nullptr;
  }

  /// Calls an operation on every output, and drops the results.
  template <typename Operation, typename... Arguments>
  void SendToAll(Operation operation, const Arguments&... arguments) const {
    for (const Output& output : outputs_) (output.surface->*operation)(arguments...);
  }

  /// The same, but not for `PictureOnly` outputs.
  template <typename Operation, typename... Arguments>
  void SendDrawing(Operation operation, const Arguments&... arguments) const {
    for (const Output& output : outputs_) {
      if (output.role == OutputRole::Everything) (output.surface->*operation)(arguments...);
    }
  }

  /// Closes a bracket on every output. Returns the last one's answer.
  ImageStatus Finish(ImageStatus (Surface::*operation)()) const {
    ImageStatus status = ImageStatus::Done;
    for (const Output& output : outputs_) status = (output.surface->*operation)();
    return status;
  }

 private:
  struct Output {
    Surface* surface;
    OutputRole role;
  };

  std::vector<Output> outputs_;
};

}  // namespace loomcast
