/*
 * Collects a scene and the script that animates it, then encodes both as one direction of a
 * transition. Builders add nodes to the scene and pass them to Animate, which appends a block of
 * script for each; Move and Turn write the commands that go into its intervals. Script and scene
 * are tied together by node names and picture numbers, so both must agree when Encode joins them.
 */
#include "tools/samples/stage.h"

#include <cmath>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/core/text.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast::samples {
namespace {

using namespace scene_writer;

constexpr Colour kRimColour{170, 175, 190};

std::string Text(double number) { return FormatReal(number, 4); }
std::string Text(Vec3 v) { return Text(v.x) + ' ' + Text(v.y) + ' ' + Text(v.z); }

// `share` must lie between 0 and 1, or the result may not fit a byte.
Colour Mix(Colour a, Colour b, double share) {
  const auto mix = [=](double from, double to) {
    return Round<uint8_t>(std::lerp(from, to, share));
  };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

}  // namespace

std::string Move(Vec3 offset) {
  // One command for each axis gives them all the same easing, and so a straight line.
  std::string commands;
  for (const auto& [axis, delta] : {std::pair{'X', offset.x}, {'Y', offset.y}, {'Z', offset.z}}) {
    // An axis that does not move gets no command: an offset of (0, 0, -40) writes MovZ alone, and
    // a zero offset gives an empty string.
    if (delta != 0) commands += std::string("  Mov") + axis + "\n    DELTA " + Text(delta) + '\n';
  }
  return commands;
}

// The axis is written as two points on it, so `axis` must not be zero.
std::string Turn(Vec3 axis, double degrees, Vec3 through) {
  if (degrees == 0) return {};
  return "  Rotate\n    POINT1 " + Text(through) + "\n    POINT2 " + Text(through + axis) +
         "\n    ANGLE " + Text(degrees) + '\n';
}

// The two slides are added before any other picture, so that they take numbers 0 and 1 and image
// slots follow from 2.
Stage::Stage() {
  scene_.AddHostPicture("Outgoing");
  scene_.AddHostPicture("Incoming");
  scene_.settings.ambient = {72, 72, 72};
  scene_.AddDistantLight("Key", {0, 0, 500}).Paint(kKeyLight);
}

PictureNumber Stage::AddImageSlot() { return scene_.AddHostPicture(NewName()); }

void Stage::AddBackdrop() {
  constexpr int kBands = 60;
  constexpr float kDepth = 900;
  // What lies deeper looks smaller in perspective, so the backdrop grows by the ratio of the
  // distances from the eye, with 2% to spare at the edges.
  constexpr float kSpread = 1.02f * (kEyeDistance + kDepth) / kEyeDistance;
  constexpr Colour kZenith{10, 14, 32}, kHorizon{58, 84, 138};

  Node& backdrop =
      scene_.AddMesh("Backdrop", Grid(1, kBands, kSlideWidth * kSpread, kSlideHeight * kSpread));
  backdrop.At({0, 0, -kDepth}).Unlit();
  for (int band = 0; band < kBands; ++band) {
    // A bell curve that peaks near band 13, where the colour is almost pure `kHorizon`; by band 59
    // its share has fallen to about 0.04.
    const double fromHorizon = (static_cast<double>(band) / kBands - 0.22) / 0.42;
    backdrop.PaintFace(band, Mix(kZenith, kHorizon, std::exp(-fromHorizon * fromHorizon)));
  }
}

Node& Stage::AddDolly(float distance, double tilt) {
  Node& dolly = AddGroup(scene_);
  // The second half undoes the first, so whatever hangs below the dolly ends where it began.
  Animate(dolly, {{50, Move({0, 0, -distance})}, {50, Move({0, 0, distance})}});
  if (tilt == 0) return dolly;
  // The tilt has a node of its own below the dolly, with the same two intervals, so that it runs
  // alongside the move.
  Node& head = AddGroup(dolly);
  Animate(head, {{50, Turn({1, 0, 0}, tilt)}, {50, Turn({1, 0, 0}, -tilt)}});
  return head;
}

std::string Stage::NewName() { return "Part" + FormatInteger(++nodeCount_); }

Node& Stage::AddPicture(Parent& parent, PictureNumber picture, Mesh mesh) {
  return parent.AddMesh(NewName(), std::move(mesh)).Texture(picture);
}

Node& Stage::AddRim(Parent& parent, Vec3 size) {
  // A little inside, or it would glint through the seam between two slabs.
  constexpr float kInset = 0.3f;
  Mesh rim = Box(size.x - kInset, size.y - kInset, size.z - kInset);
  // Keeps only the four narrow sides, and leaves the front and back open.
  rim.faces = {rim.faces[kLeft], rim.faces[kRight], rim.faces[kTop], rim.faces[kBottom]};
  return parent.AddMesh(NewName(), std::move(rim)).Paint(kRimColour).At({0, 0, -size.z / 2});
}

void Stage::Animate(const Node& node, std::initializer_list<Interval> intervals) {
  objectBlocks_ += "\nOBJECT \"" + node.name + "\"\nKEYFRAME\n";
  for (const auto& [duration, commands] : intervals) {
    // Drops the interval with its commands, so a builder may pass a pause of zero length.
    if (duration <= 0) continue;
    objectBlocks_ +=
        "INTERVAL\n  DURATION " + Text(duration) + '\n' + commands + "ENDINTERVAL\nKEYFRAME\n";
  }
  objectBlocks_ += "ENDOBJECT\n";
}

transition_writer::Direction Stage::Encode() const {
  std::string script = "ScriptVersion 7\n";
  // Every picture of the scene is declared by its number, image slots included, so Encode belongs
  // after the last of them is added.
  for (int picture = 0; picture < std::ssize(scene_.pictures); ++picture) {
    script += "\nIMAGE " + FormatInteger(picture) + "\n  REMOTE\nENDIMAGE\n";
  }
  return {scene_writer::Encode(scene_), script + objectBlocks_};
}

}  // namespace loomcast::samples
