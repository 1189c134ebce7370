/*
 * Turns a mask of offered directions into button states, and converts between a button and its
 * index among the enabled ones. The mask must be set first, because selection refuses a Disabled
 * button.
 */
#include "addin/dialog/direction_pad.h"

#include <algorithm>

namespace loomcast {
namespace {

using enum DirectionFlag;
using enum DirectionPad::ButtonState;

constexpr int kPairs = kMaxDirections / 2;

// By `Direction`. A button's opposite is `kPairs` places on.
constexpr DirectionFlag kSingleFlags[kMaxDirections] = {Left,  TopLeft,     Top,    TopRight,
                                                        Right, BottomRight, Bottom, BottomLeft};
constexpr DirectionFlag kPairFlags[kPairs] = {LeftAndRight, TopLeftAndBottomRight, TopAndBottom,
                                              TopRightAndBottomLeft};

}  // namespace

void DirectionPad::SetDirectionMask(DirectionMask mask) {
  mask_ = mask;
  for (int i = 0; i < kMaxDirections; ++i) {
    // A pair flag enables both its ends: Top (2) and Bottom (6) both give 2 % 4 = 6 % 4 = 2, which
    // is TopAndBottom.
    states_[i] = mask.HasAny(kSingleFlags[i], kPairFlags[i % kPairs]) ? Normal : Disabled;
  }
}

bool DirectionPad::SelectOnly(Direction button) {
  if (StateOf(button) == Disabled) return false;
  std::ranges::replace(states_, Checked, Normal);
  states_[ToUnderlying(button)] = Checked;
  SyncLinkedPairs();
  return true;
}

void DirectionPad::SelectDirectionByIndex(int index) {
  for (int i = 0, enabled = 0; i < kMaxDirections; ++i) {
    // With only Left, Top and Right enabled, index 2 reaches Right (4). Selecting disables
    // nothing, so the count stays right for the rest of the loop.
    if (states_[i] != Disabled && enabled++ == index) SelectOnly(static_cast<Direction>(i));
  }
}

int DirectionPad::GetDirectionIndex() const {
  const auto checked = std::ranges::find(states_, Checked);
  if (checked == states_.end()) return 0;
  // Nothing before the first checked button is Checked, so its Normal predecessors are all the
  // enabled ones.
  return static_cast<int>(std::count(states_.begin(), checked, Normal));
}

void DirectionPad::SyncLinkedPairs() {
  for (int i = 0; i < kPairs; ++i) {
    ButtonState &first = states_[i], &second = states_[i + kPairs];
    if (mask_.Has(kPairFlags[i]) && (first == Checked || second == Checked))
      first = second = Checked;
  }
}

}  // namespace loomcast
