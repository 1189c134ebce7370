// A large value that a scope builds only on some paths.
#pragma once

#include <memory>
#include <utility>

namespace loomcast {

/// Room for one `T`, built by `emplace` or never. Unlike `std::optional`, an empty one costs
/// nothing to make: GCC zero-fills the whole storage of an empty optional, which for a record of
/// kilobytes made once a span is most of the span's time.
template <typename T>
class Deferred {
 public:
  Deferred() {}
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() {
    if (built_) std::destroy_at(&value_);
  }

  /// Builds the value; there must be none yet.
  template <typename... Args>
  T& emplace(Args&&... args) {
    std::construct_at(&value_, std::forward<Args>(args)...);
    built_ = true;
    return value_;
  }

  explicit operator bool() const { return built_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  union {
    T value_;
  };
  bool built_ = false;
};

}  // namespace loomcast
