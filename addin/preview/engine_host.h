// Putting a transition and its pictures into the engine, which must be running.
//
// A transition's script declares the pictures that the host supplies, in a fixed order: the slide
// that goes, the slide that comes, and up to three images. A step whose picture the script does not
// declare does nothing.
#pragma once

#include <span>
#include <string_view>

#include "addin/tag_state.h"
#include "addin/transition/transition_folder.h"
#include "engine/image/format/dib.h"

namespace loomcast {

/// The proportions of a slide.
inline constexpr PixelSize kShowFrame{4, 3};

/// Positions in the engine's list of media sources.
inline constexpr int kOutgoingSlideSource = 0;
inline constexpr int kIncomingSlideSource = 1;
inline constexpr int kFirstImageSource = 2;

/// Drops the scene with its script and all pictures.
[[nodiscard]] bool ResetScene();

/// Replaces the scene by one direction of a transition: its objects, lighting and motion, with the
/// host's pictures still blank.
[[nodiscard]] bool LoadTransition(const TransitionFolder& folder, const TransitionTag& tag);

/// Sets the engine and its device up for a show, and builds the device's data. The device must be
/// attached.
[[nodiscard]] bool PrepareShow(CullingMode culling);

// A picture that cannot be loaded gives false, and leaves the one that the source had.

/// Rescales a built-in slide, which has no palette, to the size of a small texture.
bool LoadSlidePicture(int source, const Dib& slide);
/// A path without a backslash names a file in `folder`.
bool LoadPictureFromPath(int source, std::string_view path, const TransitionFolder& folder);

/// An empty text takes no source, so the images after it move down.
void LoadImages(std::span<const FixedText<256>> images, const TransitionFolder& folder);
/// A colour, or the path of a picture. An empty text leaves the background as it is.
void LoadBackground(std::string_view background, const TransitionFolder& folder);

/// The images and the background that the folder's transition names as its own, as the dialog
/// first offers them: for a host that keeps no slide tags. False when the file does not open.
[[nodiscard]] bool LoadDefaultAssets(const TransitionFolder& folder, std::string_view fileName);

}  // namespace loomcast
