#include "engine/script/normalise/interval_rewrite.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/script/morph/morph_record.h"
#include "engine/script/normalise/rigid_motion.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

constexpr double kSameAxisDegrees = 0.1;
constexpr double kNegligibleAngle = 1e-5;

// Channels

/// Commands with the same key fold into one. None for those that never do.
Code MergeKey(const MotionCommand& command) {
  const CommandTraits& traits = command.Traits();
  if (IsEffect(command.code)) return Code::Effect;
  const bool folds =
      traits.valueClass != ValueClass::None && traits.payload != PayloadKind::AxisValue;
  return folds ? command.code : Code::None;
}

void Fold(MotionCommand& first, const MotionCommand& later) {
  const ValueClass valueClass = first.Traits().valueClass;
  if (first.code == Code::Morph) {
    MergeMorphRecords(MorphOfValue(first.value), MorphOfValue(later.value));
  } else if (valueClass == ValueClass::Fraction) {
    first = later;
  } else if (valueClass == ValueClass::Factor) {
    first.value *= later.value;
  } else if (first.code >= Code::Red && first.code <= Code::Transparency) {
    first.value = std::trunc(first.value) + std::trunc(later.value);
  } else {
    first.value += later.value;
  }
}

enum class Channels { Matrix, AllOthers };

/// Folds each command into the first of its channel.
MotionCommands MergeChannelCommands(const MotionCommands& commands, Channels channels) {
  MotionCommands merged;
  // Where the first command of each key went. Folding keeps a command's key.
  std::unordered_map<Code, size_t> firstOfKey;
  for (const MotionCommand& command : commands) {
    const bool movesMatrix = command.Traits().channel == MotionChannel::Matrix;
    const Code key = movesMatrix == (channels == Channels::Matrix) ? MergeKey(command) : Code::None;
    const auto first = key == Code::None ? firstOfKey.end() : firstOfKey.find(key);
    if (first == firstOfKey.end()) {
      firstOfKey.emplace(MergeKey(command), merged.size());
      merged.push_back(command);
    } else {
      Fold(merged[first->second], command);
    }
  }
  return merged;
}

/// Adds each sizeable component of `offset` to its channel of the three from `first` on.
void AddToChannelCommands(MotionCommands& commands, Code first, Vec3 offset) {
  for (int i = 0; i < 3; ++i) {
    if (IsNearZero(offset[i]) || !std::isfinite(offset[i])) continue;
    const Code code = ComponentCode(first, i);
    const auto command = std::ranges::find(commands, code, &MotionCommand::code);
    if (command != commands.end()) {
      command->value += offset[i];
    } else {
      commands.push_back({.code = code, .value = offset[i], .easing = kDefaultSpline});
    }
  }
}

// Turns

/// A kind of turn, and the matrix that it changes by turning what comes out of it.
struct TurnKind {
  Code code;
  Matrix4 (*matrixOf)(const ObjectState&);
  bool axisIsLocal;  ///< The axis is given in the space that goes into the matrix.
};

constexpr TurnKind kObjectTurn{Code::Rotate, [](const ObjectState& s) { return s.record.matrix; },
                               true};
constexpr TurnKind kCameraRevolve{Code::Revolve,
                                  [](const ObjectState& s) {
                                    return s.camera->placement * Matrix4::Scaling({1, 1, -1});
                                  },
                                  true};
constexpr TurnKind kCameraPan{Code::Pan, [](const ObjectState& s) { return s.camera->orientation; },
                              false};

/// The sum of turns about one line, which keeps whole revolutions. Nothing when their axes differ.
std::optional<Turn> SumOfTurns(const MotionCommands& turns) {
  Turn sum{0, turns.front().axis};
  for (const MotionCommand& turn : turns) {
    const AxisRelation relation = CompareAxes(sum.axis, turn.axis, kSameAxisDegrees);
    if (relation == AxisRelation::Different) return std::nullopt;
    sum.degrees += relation == AxisRelation::Same ? turn.value : -turn.value;
  }
  return sum;
}

/// The one turn that, between the commands `before` and `after` it, comes nearest to the interval.
Turn NetTurn(const Rehearsal& rehearsal, const WrittenInterval& written, const TurnKind& kind,
             std::span<const MotionCommand> before, std::span<const MotionCommand> after) {
  const Matrix4 toLocal = kind.matrixOf(rehearsal.Play(written.start, before)).GetInverse();
  const Matrix4 motion = kind.matrixOf(rehearsal.Undo(written.end, after)) * toLocal;
  Turn turn = FindTurnOfMotion(motion).value_or(Turn());
  if (kind.axisIsLocal) {
    turn.axis = {toLocal.TransformPoint(turn.axis.from), toLocal.TransformPoint(turn.axis.to)};
  }
  return turn;
}

/// Puts one turn, with the easing of the last, in the place of the first of this kind.
void ExpressAsOneTurn(const Rehearsal& rehearsal, const WrittenInterval& written,
                      const TurnKind& kind, MotionCommands& commands) {
  const auto isTurn = [&kind](const MotionCommand& command) { return command.code == kind.code; };
  MotionCommands turns;
  std::ranges::copy_if(commands, std::back_inserter(turns), isTurn);
  if (turns.empty()) return;
  const auto place = std::ranges::find_if(commands, isTurn) - commands.begin();
  std::erase_if(commands, isTurn);

  const std::span rest(commands);
  const std::optional<Turn> sum = SumOfTurns(turns);
  const Turn turn = CanonicalAxis(
      sum ? *sum : NetTurn(rehearsal, written, kind, rest.first(place), rest.subspan(place)));
  if (!(std::abs(turn.degrees) > kNegligibleAngle)) return;
  commands.insert(
      commands.begin() + place,
      {.code = kind.code, .value = turn.degrees, .axis = turn.axis, .easing = turns.back().easing});
}

// Objects and cameras

void ExpressObjectMotion(const Rehearsal& rehearsal, const WrittenInterval& written,
                         const ObjectState& start, MotionCommands& commands) {
  MotionCommands fewer = MergeChannelCommands(commands, Channels::Matrix);
  ExpressAsOneTurn(rehearsal, written, kObjectTurn, fewer);

  // Turns and uneven scalings do not commute. Where their order matters, it stays as written.
  const Matrix4& target = written.end.record.matrix;
  if (HaveSameAxes(target, rehearsal.Play(written.start, fewer).record.matrix)) {
    commands = std::move(fewer);
  }

  const Matrix4 reached = rehearsal.Play(start, commands).record.matrix;
  AddToChannelCommands(commands, Code::MoveX, target.GetTranslation() - reached.GetTranslation());
}

void ExpressCameraMotion(const Rehearsal& rehearsal, const WrittenInterval& written,
                         const ObjectState& start, MotionCommands& commands) {
  ExpressAsOneTurn(rehearsal, written, kCameraRevolve, commands);
  ExpressAsOneTurn(rehearsal, written, kCameraPan, commands);

  // The views now differ by a shift, which the eye takes up by moving the other way.
  const CameraRecord reached = *rehearsal.Play(start, commands).camera;
  const Vec3 shift = BuildWorldToViewMatrix(*written.end.camera).GetTranslation() -
                     BuildWorldToViewMatrix(reached).GetTranslation();
  AddToChannelCommands(commands, Code::TrackX,
                       -MirrorZ(reached.orientation.GetInverse().TransformDirection(shift)));
  std::erase_if(commands, [](const MotionCommand& command) {
    return command.Traits().channel == MotionChannel::CameraTrack && IsNearZero(command.value);
  });
}

}  // namespace

MotionCommands RewriteInterval(const Rehearsal& rehearsal, const WrittenInterval& written,
                               const ObjectState& start) {
  MotionCommands commands = MergeChannelCommands(written.commands, Channels::AllOthers);
  ExpressObjectMotion(rehearsal, written, start, commands);
  if (start.camera) ExpressCameraMotion(rehearsal, written, start, commands);
  // Sums and products of huge values can overflow.
  std::erase_if(commands, [](const MotionCommand& command) { return !command.IsFinite(); });
  return commands;
}

}  // namespace loomcast
