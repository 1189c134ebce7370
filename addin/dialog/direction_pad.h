// The eight buttons round the preview, which choose the side from which a transition comes.
#pragma once

#include <array>

#include "addin/transition/transition_format.h"

namespace loomcast {

/// Clockwise, which is how a transition file numbers the directions that it offers.
enum class Direction { Left, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft };

class DirectionPad {
 public:
  enum class ButtonState { Normal, Checked, Disabled };

  ButtonState StateOf(Direction button) const { return states_[ToUnderlying(button)]; }

  /// Enables the buttons that `mask` offers, and checks none.
  void SetDirectionMask(DirectionMask mask);

  /// Checks `button` alone, or with its opposite if the two are linked. A disabled button gives
  /// false and changes nothing.
  bool SelectOnly(Direction button);

  /// The index counts the enabled buttons only. One that is out of range changes nothing.
  void SelectDirectionByIndex(int index);
  /// Of the first checked button; 0 when there is none.
  int GetDirectionIndex() const;

 private:
  void SyncLinkedPairs();

  DirectionMask mask_;
  std::array<ButtonState, kMaxDirections> states_{};
};

}  // namespace loomcast
