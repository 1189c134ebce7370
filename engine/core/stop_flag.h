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

/// Whether long work must stop: what loops poll at their fixed intervals (the software renderer
/// every fourth line). It is the stop flag, after counting the poll for `ScopedAbortAtPoll`.
[[nodiscard]] bool PollAbortRequest();

/// While it lives, the nth poll of `PollAbortRequest`, counted from 1, raises the stop flag as an
/// abort request would. This is how every abort path of a long loop is exercised.
class ScopedAbortAtPoll {
 public:
  explicit ScopedAbortAtPoll(int nth);
  ScopedAbortAtPoll(const ScopedAbortAtPoll&) = delete;
  ScopedAbortAtPoll& operator=(const ScopedAbortAtPoll&) = delete;
  ~ScopedAbortAtPoll();

  bool HasAborted() const { return remaining_ <= 0; }

 private:
  friend bool PollAbortRequest();
  static inline ScopedAbortAtPoll* active_ = nullptr;
  int remaining_;
};

}  // namespace loomcast
