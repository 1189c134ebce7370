// A graphics-filter library, loaded for one run and freed when it goes.
//
// On Windows a library is a DLL. Elsewhere it is one of the in-process libraries that were
// registered under its file name, with the same entry points.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "filters/filter_abi.h"

namespace loomcast {

/// The longest path, in bytes, that a filter library or file may have.
inline constexpr size_t kMaxFilterPath = 259;

/// Whether `folder` names a drive and a folder from its root, or a network share. Libraries load
/// only from such folders, never by a bare name, which would search the current folder.
[[nodiscard]] bool IsAbsoluteFolder(std::string_view folder);

class FilterLibrary {
 public:
  FilterLibrary() = default;
  FilterLibrary(FilterLibrary&& other) noexcept : module_(std::exchange(other.module_, 0)) {}
  FilterLibrary& operator=(FilterLibrary other) noexcept {
    std::swap(module_, other.module_);
    return *this;
  }
  ~FilterLibrary();

  /// Loads the library at `path`; an empty library when the path is not in an absolute folder,
  /// too long, or the library cannot be loaded.
  static FilterLibrary Load(std::string_view path);

  explicit operator bool() const { return module_ != 0; }

  /// Null when the library has no such entry.
  void* FindAddress(const char* name) const;
  template <typename Entry>
  Entry Find(const char* name) const {
    return reinterpret_cast<Entry>(FindAddress(name));
  }

  /// The variable that holds the module handle, for the filters that are told where it is.
  const FilterWord* ModuleAddress() const { return &module_; }

 private:
  FilterWord module_ = 0;
};

/// The libraries loaded now, for whoever checks that runs free them all.
int LoadedFilterLibraryCount();

}  // namespace loomcast
