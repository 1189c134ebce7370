// Refreshing the pictures that the engine computes, before they are saved.

#pragma once

#include <span>

#include "engine/image/image_handle.h"

namespace loomcast {

/// Marks every picture in use as up to date, apart from those in `skipped` and those made for a
/// material. That is done in the reference viewport, which stays set. False when one of them is not
/// a live source; the viewport then covers the views' target.
bool RefreshLivePictures(std::span<const ImageHandle> skipped = {});

}  // namespace loomcast
