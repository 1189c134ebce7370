// What a slide stores about its 3D transition: seven text tags and PowerPoint's own timing.
//
// A command reads them into the one tag state, the dialogs edit it, the preview shows it, and the
// command writes it back. Any presentation can carry any text in a tag, so trust none of them; one
// that is too long for its field is cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/text.h"
#include "engine/image/pixel.h"

namespace loomcast {

inline constexpr int kImageSlots = 3;

/// As PowerPoint gives it: 0 is false, -1 is true, and -2 stands for slides that differ.
struct SlideTiming {
  int32_t advanceOnClick = 0;
  int32_t advanceOnTime = 0;
  float advanceTime = 0;  ///< In seconds.

  bool operator==(const SlideTiming&) const = default;
};

struct TagState {
  FixedText<80> transition;  ///< A `TransitionTag`; empty for no 3D transition.
  FixedText<80> options;     ///< A speed word.
  /// A colour or the path of a picture; empty for the transition's own background.
  FixedText<256> background;
  /// Each a full path, or a file of the Transitions folder; empty for a slot that is not used.
  std::array<FixedText<256>, kImageSlots> images;
  /// The name of a sound in the Sounds folder, or a full path; empty for none.
  FixedText<256> sound;

  /// The volume whose styles the dialog lists, and from which random transitions are picked.
  FixedText<80> selectedVolume;
  SlideTiming timing;
  // Which parts of `timing` are to be written. Until the user changes one, each slide keeps its
  // own, which for slides that differ the range cannot tell.
  bool writesAdvanceOnClick = false;
  /// Advancing on time and the time go together.
  bool writesAdvanceOnTime = false;

  /// Empties the transition, the options, the background and the images.
  void ClearTransition();

  bool operator==(const TagState&) const = default;
};

TagState& GetTagState();

struct TransitionTag {
  /// So that a blank and a digit still fit the tag.
  static constexpr size_t kMaxFileNameLength = decltype(TagState::transition)::kMaxLength - 2;

  std::string fileName;  ///< Of a file in the Transitions folder.
  int32_t direction = 0;

  /// The file name ends at the first blank. Without a number after it, the direction is 0.
  [[nodiscard]] static TransitionTag Parse(std::string_view text);
  [[nodiscard]] std::string Format() const;

  bool operator==(const TransitionTag&) const = default;
};

enum class Speed { Slow, Medium, Fast };

/// With the trailing blank that tags have always had.
[[nodiscard]] std::string_view SpeedWord(Speed speed);
/// The speed that the dialog shows for an options text: "Slow" anywhere in it, else "Fast".
[[nodiscard]] Speed ParseSpeed(std::string_view options);

/// A background text is a colour when it is three numbers with commas between them, and nothing
/// else. Each gives its low byte.
[[nodiscard]] std::optional<Pixel> ParseBackgroundColour(std::string_view text);
[[nodiscard]] std::string FormatBackgroundColour(Pixel colour);

}  // namespace loomcast
