#include "tools/samples/styles.h"

#include <cmath>
#include <span>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/text.h"

namespace loomcast::samples {
namespace {

using namespace scene_writer;

constexpr PictureNumber kOutgoing = Stage::kOutgoing;
constexpr PictureNumber kIncoming = Stage::kIncoming;
constexpr Vec3 kTowardsViewer{0, 0, 1};
/// A card no thicker than this needs no rim.
constexpr float kPaperThin = 0.8f;
/// A card among others, once turned, reaches this far over its neighbours and lies this far in
/// front of them: a card that is still finishing its turn then opens no crack beside it.
constexpr float kOverlap = 0.5f;
constexpr float kLift = 0.02f;

/// The axis about which a positive turn brings the side `from` to the front.
Vec3 AxisFor(Vec3 from) { return Cross(from, kTowardsViewer); }

/// From the middle of a slide to its edge or corner on that side.
Vec3 ToEdge(Vec3 side) { return {side.x * kSlideWidth / 2, side.y * kSlideHeight / 2, 0}; }

/// Places a node so that it comes to where it is now by this turn of its parent.
void WindBack(Node& node, Vec3 axis, double degrees, Vec3 through) {
  node.matrix = Matrix4::RotationAboutLine(-degrees, through, through + axis) * node.matrix;
}

Mesh PieceAround(Vec3 middle, Vec3 size, float overlap = 0) {
  const Vec3 low = middle - size / 2 - Vec3{overlap, overlap, 0};
  const Vec3 high = middle + size / 2 + Vec3{overlap, overlap, 0};
  Mesh piece = SlidePiece({low.x, low.y}, {high.x, high.y});
  // As a face of a solid, it does not glint from behind through the cracks.
  piece.closed = true;
  return piece;
}

/// A slab with a piece of the outgoing slide on its front, and of the incoming one on its back.
struct Card {
  Vec3 middle, size;
  double wait = 0, turnTime = 100;
  bool hasNeighbours = false;
};

void AddTurningCards(Stage& stage, Parent& parent, std::span<const Card> cards, Vec3 axis) {
  // Objects are drawn in order, and changing the texture is dear: so all the fronts come first.
  enum Layer { kFronts, kBacks, kRims };
  for (const Layer layer : {kFronts, kBacks, kRims}) {
    for (const auto& [middle, size, wait, turnTime, hasNeighbours] : cards) {
      if (layer == kRims && size.z <= kPaperThin) continue;
      const Vec3 centre = middle - kTowardsViewer * (size.z / 2);
      Node& holder = stage.AddGroup(parent);
      if (layer == kFronts) {
        stage.AddPicture(holder, kOutgoing, PieceAround(middle, size));
      } else if (layer == kBacks) {
        const float overlap = hasNeighbours ? kOverlap : 0;
        Node& back = stage.AddPicture(holder, kIncoming, PieceAround(middle, size, overlap));
        WindBack(back.At(kTowardsViewer * (hasNeighbours ? kLift : 0)), axis, 180, centre);
      } else {
        stage.AddRim(holder, size).At(middle);
      }
      stage.Animate(holder, {{wait}, {turnTime, Turn(axis, 180, centre)}, {100 - wait - turnTime}});
    }
  }
}

/// Cuts the slide into cards, which a wave turns over as it passes.
void AddWaveOfCards(Stage& stage, Vec3 from, int columns, int rows) {
  constexpr double kTurnTime = 45;
  const Vec3 size = MakeVec3(1.0 * kSlideWidth / columns, 1.0 * kSlideHeight / rows, kPaperThin);
  const auto middleOf = [&](int column, int row) {
    return ToEdge({-1, -1, 0}) + MakeVec3((column + 0.5) * size.x, (row + 0.5) * size.y, 0);
  };
  const double reach = Dot(middleOf(from.x > 0 ? columns - 1 : 0, from.y > 0 ? rows - 1 : 0), from);

  std::vector<Card> cards;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Vec3 middle = middleOf(column, row);
      const double wait = (100 - kTurnTime) * (reach - Dot(middle, from)) / (2 * reach);
      cards.push_back({middle, size, wait, kTurnTime, true});
    }
  }
  stage.AddBackdrop();
  AddTurningCards(stage, stage.AddDolly(45), cards, AxisFor(from));
}

}  // namespace

void BuildPush(Stage& stage, Vec3 from) {
  constexpr float kGap = 1.04f;
  const Vec3 step = ToEdge(from) * (2 * kGap);
  Node& slides = stage.AddGroup(stage.AddDolly(110));
  stage.AddPicture(slides, kOutgoing);
  stage.AddPicture(slides, kIncoming).At(step);
  stage.Animate(slides, {{100, Move(-step)}});
}

void BuildCube(Stage& stage, Vec3 from) {
  stage.AddBackdrop();
  const Vec3 centre = kTowardsViewer * -Length(ToEdge(from));
  Node& cube = stage.AddGroup(stage.AddDolly(105));
  stage.AddPicture(cube, kOutgoing);
  WindBack(stage.AddPicture(cube, kIncoming), AxisFor(from), 90, centre);
  stage.Animate(cube, {{100, Turn(AxisFor(from), 90, centre)}});
}

void BuildFlip(Stage& stage, Vec3 from) {
  stage.AddBackdrop();
  const Card slide{.size = {kSlideWidth, kSlideHeight, 6}};
  AddTurningCards(stage, stage.AddDolly(130), {&slide, 1}, AxisFor(from));
}

void BuildDoors(Stage& stage, Vec3 from) {
  stage.AddBackdrop();
  // The doors swing inwards, and then the viewer walks through them.
  constexpr float kWalk = 190;
  Node& room = stage.AddGroup(stage.Scene());
  stage.AddPicture(room, kIncoming).At({0, 0, -kWalk});
  stage.Animate(room, {{20}, {80, Move({0, 0, kWalk})}});

  for (const Vec3 side : {from, -from}) {
    const Vec3 hinge = ToEdge(side);
    const Vec3 middle = hinge / 2;
    const Vec3 size{kSlideWidth - std::abs(hinge.x), kSlideHeight - std::abs(hinge.y), 4};
    Node& door = stage.AddGroup(room);
    stage.AddPicture(door, kOutgoing, PieceAround(middle, size));
    stage.AddRim(door, size).At(middle);
    stage.Animate(door, {{70, Turn(AxisFor(side), 92, hinge)}, {30}});
  }
}

void BuildPageTurn(Stage& stage, Vec3 from) {
  // The next page lies just below, and is larger by as much as it is further away.
  constexpr float kBelow = 0.5f;
  constexpr float kGrowth = (kEyeDistance + kBelow) / kEyeDistance;
  stage.AddPicture(stage.Scene(), kIncoming, Quad(kSlideWidth * kGrowth, kSlideHeight * kGrowth))
      .At({0, 0, -kBelow});

  // The effect measures its angle from the page's first corner. A page is picked up by a corner,
  // so a curl that starts at an edge is slanted at first.
  const auto bearing = [](Vec3 v) { return ToDegrees(std::atan2(v.y, v.x)); };
  const double slant = from.y == 0 ? -25 * from.x : 0;
  const double angle = bearing(from) + slant - bearing(ToEdge({-1, -1, 0}));
  const std::string effect = "  Efx \"Page Turn\"\n    begrad 16\n    endrad 22\n    begangle " +
                             FormatReal(angle, 3) + "\n    endangle " + FormatReal(-slant, 3) +
                             "\n    A_side -1\n    page effect 0\n  ENDEFX\n";

  // Two sheets turn together. The picture passes for a solid, whose back is culled, and so the
  // blank paper under it shows on the flap. Direct3D lights only the front of a face. The devices
  // cull by the model's kind, the software renderer by the object's own flag: it takes both.
  Mesh picture = Quad();
  picture.closed = true;
  Node& sheet = stage.AddPicture(stage.Scene(), kOutgoing, picture);
  sheet.cullsBackFaces = true;
  stage.Animate(sheet, {{100, effect}});
  Node& paper = stage.Scene().AddMesh("Paper", Quad()).Paint({250, 250, 250});
  stage.Animate(paper.At({0, 0, -kBelow / 2}), {{100, effect}});
  stage.Scene().AddDistantLight("Back", {0, 0, -500}).Paint(Stage::kKeyLight);
}

void BuildBlinds(Stage& stage, Vec3 from) {
  AddWaveOfCards(stage, from, from.x != 0 ? 8 : 1, from.y != 0 ? 6 : 1);
}

void BuildTiles(Stage& stage, Vec3 from) { AddWaveOfCards(stage, from, 8, 6); }

void BuildCarousel(Stage& stage, Vec3 from) {
  constexpr float kBorder = 5;
  constexpr float kFrameDepth = 4;
  const PictureNumber pictures[] = {kOutgoing, stage.AddImageSlot(), stage.AddImageSlot(),
                                    stage.AddImageSlot(), kIncoming};
  constexpr double kStep = 360.0 / std::size(pictures);
  // The frames stand edge to edge: the front edges of neighbours meet, and behind them the frames
  // run into each other, so that no gap opens between two of them from any side.
  const float halfWidth = kSlideWidth / 2 + kBorder;
  const Vec3 centre{0, 0, -halfWidth / static_cast<float>(std::tan(ToRadians(kStep / 2)))};

  Node& carousel = stage.AddGroup(stage.AddDolly(170, 20));
  double angle = -kStep;
  for (const PictureNumber picture : pictures) {
    Node& panel = stage.AddGroup(carousel);
    // The picture closes the frame's front, and is culled with it from behind.
    Mesh face = Quad();
    face.closed = true;
    stage.AddPicture(panel, picture, std::move(face));
    panel.AddMesh(stage.NewName(), PictureFrame(kSlideWidth, kSlideHeight, kBorder, kFrameDepth))
        .Paint({240, 236, 226});
    WindBack(panel, AxisFor(from), angle += kStep, centre);
  }
  stage.Animate(carousel, {{100, Turn(AxisFor(from), angle, centre)}});
}

}  // namespace loomcast::samples
