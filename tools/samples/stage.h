// One direction of a sample while it is being built: a scene and the script that moves it.
//
// A transition starts with the outgoing slide filling the frame, and ends with the incoming one
// doing so. Times are percentages of the whole.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "tools/scene_writer/scene.h"
#include "tools/transition_writer/transition_writer.h"

namespace loomcast::samples {

using scene_writer::Colour;
using scene_writer::Node;
using scene_writer::PictureNumber;

// The commands of a script. Each starts and ends at rest; they add up as texts.

std::string Move(Vec3 offset);
/// Anticlockwise as seen from where `axis` points to, in the object's own space.
std::string Turn(Vec3 axis, double degrees, Vec3 through = {});

struct Interval {
  double duration;
  std::string commands;
};

class Stage {
 public:
  static constexpr PictureNumber kOutgoing = 0;
  static constexpr PictureNumber kIncoming = 1;
  static constexpr Colour kKeyLight{184, 184, 184};

  /// Lit so that whatever faces the viewer shows its true colours, and darkens as it turns away.
  Stage();

  scene_writer::Scene& Scene() { return scene_; }

  /// The picture of the next image slot.
  PictureNumber AddImageSlot();

  /// A dusky gradient behind everything, in place of the background.
  void AddBackdrop();

  /// A group that draws back by `distance`, tips its top forwards, and returns.
  Node& AddDolly(float distance, double tilt = 0);

  /// A name that no node has yet.
  std::string NewName();
  Node& AddGroup(scene_writer::Parent& parent) { return parent.AddGroup(NewName()); }
  Node& AddPicture(scene_writer::Parent& parent, PictureNumber picture,
                   scene_writer::Mesh mesh = scene_writer::Quad());
  /// The four edges of a slab whose front lies in the plane z = 0.
  Node& AddRim(scene_writer::Parent& parent, Vec3 size);

  void Animate(const Node& node, std::initializer_list<Interval> intervals);

  transition_writer::Direction Encode() const;

 private:
  scene_writer::Scene scene_;
  std::string objectBlocks_;
  int nodeCount_ = 0;
};

}  // namespace loomcast::samples
