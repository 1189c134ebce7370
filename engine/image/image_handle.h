// A reference to a picture in an `ImageRegistry`.
//
// A handle owns and counts nothing, and all-zero bytes are the empty handle, so records can embed
// it. It is always safe to resolve: once its picture is gone it gives null, never another picture.
#pragma once

#include <compare>
#include <cstdint>
#include <type_traits>

namespace loomcast {

class ImageBase;

class ImageHandle {
 public:
  constexpr ImageHandle() = default;

  /// Whether it designates a registry node. The node's picture may be gone.
  constexpr explicit operator bool() const { return node_ != 0; }

  friend constexpr auto operator<=>(ImageHandle, ImageHandle) = default;

 private:
  friend class ImageRegistry;
  constexpr explicit ImageHandle(uint32_t node) : node_(node) {}

  uint32_t node_ = 0;
};
static_assert(std::is_trivially_copyable_v<ImageHandle>);

/// The handle that designates no picture, as records and slots hold it when they have none.
[[nodiscard]] constexpr ImageHandle EmptyImageHandle() { return ImageHandle(); }

/// The picture in the engine's registry, or null.
ImageBase* ResolveImageHandle(ImageHandle handle);

}  // namespace loomcast
