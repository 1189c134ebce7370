// The one lock over scratch memory. It admits one model build, spline-shape build, scratch array or
// material re-link at a time. Nothing waits for it: whoever finds it held gives up.

#pragma once

namespace loomcast {

enum class BuilderUser { None, ModelBuild, AppendPath, ShapeBuild, Other };

/// True when the caller now has the lock, false when someone had it already.
[[nodiscard]] bool TryLockBuilder(BuilderUser user = BuilderUser::Other);
/// Whoever holds it.
void UnlockBuilder();

BuilderUser BuilderLockHolder();
inline bool IsBuilderLocked() { return BuilderLockHolder() != BuilderUser::None; }

/// Holds the lock for a scope, if it can be had.
class BuilderLock {
 public:
  BuilderLock() : held_(TryLockBuilder()) {}
  ~BuilderLock() {
    if (held_) UnlockBuilder();
  }
  BuilderLock(const BuilderLock&) = delete;
  BuilderLock& operator=(const BuilderLock&) = delete;

  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

}  // namespace loomcast
