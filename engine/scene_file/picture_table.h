// The pictures of the loaded scene by their numbers in its file, which is how scripts name them.

#pragma once

#include <array>

#include "engine/image/image_handle.h"

namespace loomcast {

class PictureTable {
 public:
  static constexpr int kSize = 256;

  /// Empty for a number outside the table.
  ImageHandle At(int number) const { return Holds(number) ? pictures_[number] : ImageHandle(); }

  /// Does nothing for such a number, or for the empty handle.
  void Enter(int number, ImageHandle picture) {
    if (Holds(number) && picture) pictures_[number] = picture;
  }

 private:
  static bool Holds(int number) { return number >= 0 && number < kSize; }

  std::array<ImageHandle, kSize> pictures_;
};

/// Takes over the pictures of a load. Numbers that it lacks keep what earlier loads gave them.
void BuildLoadedPictureTable(const PictureTable& loaded);

/// Empty when no load has given the number a picture, or that picture is gone.
ImageHandle GetTableImageHandle(int number);

}  // namespace loomcast
