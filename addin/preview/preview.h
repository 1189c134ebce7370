// The live preview, all but its window: it keeps the engine in step with the tags that the dialog
// edits, and plays their transition between two sample slides, which change places every time.
//
// It paints through the host's render device, which the owner attaches.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "addin/preview/playback.h"
#include "addin/tag_state.h"
#include "addin/transition/transition_folder.h"
#include "engine/core/flags.h"
#include "engine/image/format/dib.h"

namespace loomcast {

/// What the user has changed since the last preview.
enum class PreviewChange : unsigned {
  Speed = 1 << 0,
  Images = 1 << 1,
  Background = 1 << 2,
  Direction = 1 << 3,
  Style = 1 << 4,
};

struct PreviewSlides {
  std::optional<Dib> first, second;
  /// A picture file that takes the place of `second` when it can be read.
  std::optional<std::string> secondFile;
};

enum class PreviewOrder { FirstGoesOut, SecondGoesOut };

class Preview {
 public:
  /// The caller keeps `tags` and `clock` alive.
  Preview(const TagState& tags, TransitionFolder folder, PreviewSlides slides,
          PlaybackClock& clock);
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;
  /// Closes the transition's clips. Left to the engine's end, their files would stay locked and
  /// their decompressors be unloaded under the loader lock.
  ~Preview();

  /// Loads what has changed, and plays. `culling` counts only when the transition is loaded anew.
  /// False when there is nothing to play.
  bool UpdatePreview(Flags<PreviewChange> changes, CullingMode culling = CullingMode::ClosedSolids);

  /// Loads the transition with all its pictures, ready to be posed and painted.
  [[nodiscard]] bool LoadForPreview(CullingMode culling);

  /// The slide that goes out next is the one to show while nothing plays.
  PreviewOrder Order() const { return order_; }
  bool IsPlaying() const { return playing_; }

 private:
  void Refresh(Flags<PreviewChange> changes);
  void ReloadSlidePictures();
  void ApplySpeed();
  void PlayPreview();

  const TagState& tags_;
  TransitionFolder folder_;
  PreviewSlides slides_;
  PlaybackClock& clock_;

  PreviewOrder order_ = PreviewOrder::FirstGoesOut;
  std::chrono::milliseconds duration_{};
  bool loaded_ = false;
  bool playing_ = false;
};

}  // namespace loomcast
