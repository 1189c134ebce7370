// The flag that ends long work early. Running out of memory or an abort request raises it; loaders,
// picture filters and the renderer poll it once a row. It stays up until new work clears it.
#pragma once

namespace loomcast {

class EngineStopFlag {
 public:
  static bool IsRaised() { return raised_; }
  static void Raise() { raised_ = true; }
  static void Clear() { raised_ = false; }

 private:
  static inline bool raised_ = false;
};

/// Tells the host, if it listens, and raises the stop flag.
void ReportOutOfMemory();

}  // namespace loomcast
