// The pictures that fill the samples' image slots: ranges of hills under a low sun or moon.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/vector.h"
#include "engine/image/surface.h"

namespace loomcast::samples {

/// Colours are red, green and blue from 0 to 255.
struct Landscape {
  std::string_view fileName;
  Vec3 zenith, horizon, sun, nearestHill;
  Vec2 sunPlace;  ///< From the top left, in picture heights.
};

inline constexpr std::array<Landscape, 3> kLandscapes{{
    {"Morning.bmp",
     {70, 150, 230},
     {215, 238, 245},
     {255, 252, 225},
     {25, 105, 60},
     {0.35f, 0.24f}},
    {"Evening.bmp", {95, 55, 130}, {255, 165, 80}, {255, 238, 170}, {60, 22, 55}, {0.7f, 0.42f}},
    {"Night.bmp", {8, 14, 52}, {60, 105, 175}, {240, 244, 255}, {6, 12, 34}, {1.02f, 0.22f}},
}};

/// As a ".bmp" file. Whatever its size, the picture is to be shown at 4:3.
[[nodiscard]] bool WriteLandscape(const Landscape& landscape, PixelSize size,
                                  std::string_view path);

}  // namespace loomcast::samples
