// The real DirectX with some of its calls diverted, to watch them or to make them fail.
#pragma once

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/direct3d/win32/directx.h"
#include "tests/support/platform/win32/imports.h"

namespace loomcast {

/// The place of the function pointers that all objects of an interface share.
template <typename Interface>
void** MethodTable();

/// While it lives, a method of all objects goes to a function that takes the object and the
/// arguments. One patch of a method at a time.
template <auto Method>
class Patch;

template <typename Interface, typename Result, typename... Arguments,
          Result (STDMETHODCALLTYPE Interface::*Method)(Arguments...)>
class Patch<Method> {
 public:
  explicit Patch(std::function<Result(Interface*, Arguments...)> replacement) {
    replacement_ = std::move(replacement);
    real_ = ExchangePointer(Slot(), reinterpret_cast<void*>(&Divert));
  }
  /// Makes every call fail.
  explicit Patch(HRESULT failure) : Patch([=](auto...) { return failure; }) {}
  Patch(const Patch&) = delete;
  ~Patch() { ExchangePointer(Slot(), real_); }

  static Result Real(Interface* self, Arguments... arguments) {
    return reinterpret_cast<decltype(&Divert)>(real_)(self, arguments...);
  }

 private:
  static Result STDMETHODCALLTYPE Divert(Interface* self, Arguments... arguments) {
    return replacement_(self, arguments...);
  }

  /// A pointer to a virtual function begins with its offset in the table, plus 1.
  static void** Slot() {
    return MethodTable<Interface>() +
           std::bit_cast<std::array<size_t, 2>>(Method)[0] / sizeof(void*);
  }

  static inline std::function<Result(Interface*, Arguments...)> replacement_;
  static inline void* real_;
};

/// Follows every object from its making to its last release, and fails the test when one outlives
/// DirectDraw or the watch.
class WatchedDirectX {
 public:
  WatchedDirectX();
  ~WatchedDirectX();

  /// The kinds of the objects that have references left.
  std::vector<std::string> Alive() const;

  // How the machine is to differ from the real one.

  /// A failure refuses the surface.
  std::function<HRESULT(DDSURFACEDESC&)> onCreateSurface = [](auto&) { return DD_OK; };
  std::function<void(DDCAPS&)> editCaps = [](auto&) {};
  /// Gets each driver's hardware description. False leaves the driver out.
  std::function<bool(D3DDEVICEDESC&)> editDriver = [](auto&) { return true; };
  bool hasSeparateCard = false;
  bool hasDirectDraw = true;

  /// Every surface that was asked for.
  std::vector<DDSURFACEDESC> requests;

 private:
  struct Diversions;
  std::map<void*, std::string> alive_;
  std::unique_ptr<Diversions> diversions_;
};

}  // namespace loomcast
