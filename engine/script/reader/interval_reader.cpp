/*
 * Turns the lines of one interval into recorded commands for one object. IntervalReader::Read
 * loops over the lines, and ReadCommand picks a reader for each command by its code or, failing
 * that, by its value class. Most readers collect their values through ReadParameterLines, which
 * also gathers easing lines into Script().currentEasing. That shared record is reset before each
 * command and must be filled before the command is recorded. A command that covers several
 * channels is split into one record per channel.
 */
#include "engine/script/reader/interval_reader.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/edit/recording.h"
#include "engine/script/effect/effect.h"
#include "engine/script/morph/morph_file.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/script_state.h"
#include "engine/script/text/file_reference.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

constexpr double kPercent = 0.01;
constexpr double kColourPerPercent = 2.55;

// A width of 100 gives 0, 40 gives 15 and 0 gives 25.
double RoughnessOf(double widthPercent) { return (100 - widthPercent) * 0.25; }

/// A command's name may hold blanks, as in "Rev X".
Code CommandOf(const ScriptLine& line) {
  // The name ends at the first quote, so a quoted argument does not take part in the lookup.
  // Without a quote the whole line is the name.
  const std::string_view text = SkipToToken(line.text);
  return FindMotionCommand(Trim(text.substr(0, text.find('"'))));
}

/// False for a line that is no easing line. One whose values cannot be read changes nothing.
bool ReadEasingLine(const ScriptLine& line, EasingRecord& easing) {
  if (line.Is("spline")) {
    if (const auto v = ReadNumbers<3>(line.arguments)) {
      easing = {EasingMode::Spline, (*v)[0], (*v)[1], (*v)[2]};
    }
    return true;
  }
  if (line.Is("accelerate")) {
    if (const auto v = ReadNumbers<2>(line.arguments)) {
      // Bias has no part in this mode and is carried over from the record.
      easing = {EasingMode::Accelerate, (*v)[0], (*v)[1], easing.bias};
    }
    return true;
  }
  float* const field = line.Is("TENS")   ? &easing.tensionOrEaseIn
                       : line.Is("CONT") ? &easing.continuityOrEaseOut
                       : line.Is("BIAS") ? &easing.bias
                                         : nullptr;
  // The first two fields serve both modes. A lone TENS line turns the record into a spline, and an
  // ease-out set earlier then stands as continuity.
  if (const auto value = field ? ReadNumber(line.arguments) : std::nullopt) {
    *field = *value;
    easing.mode = EasingMode::Spline;
  }
  return field != nullptr;
}

/// What a line is to the command that is being read.
enum class ParameterLine {
  Other,
  Ignored,
  Read,
  Completing,  ///< With it, the command has all that it needs.
  Unreadable,
};

// What ReadParameterLines does about spline easing: keep it, fail the command, or put
// kDefaultAcceleration in its place.
enum class SplineEasing { Allowed, Refused, Replaced };

/// The parameter lines of a turn. Those that are never given stay at zero.
struct TurnParameters {
  float angle = 0;
  Axis axis;
  int linesRead = 0;

  ParameterLine Take(const ScriptLine& line, Code code) {
    if (line.Is("ANGLE")) {
      // ANGLE 10 20 gives 10 to Tilt and 20 to Pan, as the comparison with Pan serves as index 0
      // or 1. Other turns keep the angle they had.
      if (const auto both = ReadNumbers<2>(line.arguments)) {
        // The oldest form gives tilt and pan together, and no axis.
        if (code == Code::Tilt || code == Code::Pan) angle = (*both)[code == Code::Pan];
        axis = {};
        return ParameterLine::Completing;
      }
      const auto one = ReadNumber(line.arguments);
      if (!one) return ParameterLine::Unreadable;
      angle = *one;
    } else if (line.Is("POINT1") || line.Is("POINT2")) {
      const auto v = ReadNumbers<3>(line.arguments);
      if (!v) return ParameterLine::Unreadable;
      (line.Is("POINT1") ? axis.from : axis.to) = {(*v)[0], (*v)[1], (*v)[2]};
    } else {
      return ParameterLine::Other;
    }
    // Lines are counted, not kinds of line: ANGLE, POINT1 and POINT2 make three in whatever order,
    // and a repeated one counts again.
    return ++linesRead >= 3 ? ParameterLine::Completing : ParameterLine::Read;
  }
};

/// Earlier script versions meant something else by some names.
Code CodeInVersion(Code code, int version) {
  // Revolve, for example, stays itself from version 5 on, becomes RevolveAboutEye in version 4 and
  // RevolveAboutPoints before that. A script without a version line has version 0 and so counts as
  // one of the earliest.
  if (version > 4) return code;
  if (code == Code::Pan) return Code::OldPan;
  if (code == Code::Revolve) return version == 4 ? Code::RevolveAboutEye : Code::RevolveAboutPoints;
  if (version == 4 && TraitsOf(code).channel == MotionChannel::CameraTrack) {
    return ComponentCode(Code::OldTrackX, ComponentIndex(code, Code::TrackX));
  }
  return code;
}

/// The file of a TARGET line. An empty text gives an empty path.
std::optional<FilePath> ReadTarget(std::string_view arguments, int version) {
  // Reading the quoted text moves the view along, so a copy is used and the full arguments are
  // left for ParseFileReference.
  std::string_view rest = arguments;
  const auto text = ReadQuotedString(rest);
  if (!text) return std::nullopt;
  if (text->empty()) return FilePath();

  std::optional<FilePath> path =
      ParseFileReference(arguments, version, FileReferenceKind::ObjectFile);
  if (!path) return std::nullopt;
  // The file is read at every pose, and the current drive may have changed by then.
  path->drive = FilePath::From(*text).drive;
  // A path that starts with two backslashes names a network share and needs no drive. Others
  // without a drive get the one that is current now.
  if (path->drive == 0 && !text->starts_with("\\\\")) path->drive = CurrentDrive();
  // A file that is not found keeps its written path, and the line still counts as read.
  return FindFileInFolders(*path, FileReferenceKind::ObjectFile).value_or(*path);
}

class IntervalReader {
 public:
  IntervalReader(ScriptLines& lines, ObjectId object, const ScriptDialect& dialect)
      : lines_(lines), object_(object), dialect_(dialect) {}

  bool Read() {
    while (const auto line = lines_.Next()) {
      if (line->Is("ENDINTERVAL")) return true;
      if (line->Is("DURATION") || line->Is("FRAMES")) {
        ReadDuration(*line);
      } else if (!line->Is("BEGCMD") && !line->Is("ENDCMD") && !ReadCommand(*line)) {
        return false;
      }
    }
    // Text that ends without ENDINTERVAL is accepted here, as long as reading was not aborted.
    return !lines_.WasAborted();
  }

 private:
  void ReadDuration(ScriptLine line) {
    const int count = ReadIntegerToken(line.arguments).value_or(0);
    // A count that is missing, zero or negative leaves the interval with the length it already
    // had.
    if (count <= 0) return;
    GetMotionRecord(GetSceneObject(object_).currentInterval).value =
        line.Is("FRAMES") ? FramesToPercent(count) : static_cast<float>(count);
  }

  bool ReadCommand(const ScriptLine& line) {
    // Recording uses the easing up. Where one command becomes several, as Move does, only the first
    // gets it and the others their default: stored scripts were timed that way.
    Script().currentEasing = kDefaultAcceleration;

    const Code code = CommandOf(line);
    // Commands that cover several channels or need a reader of their own are picked out here.
    // Those left over are single channels, told apart by value class below.
    switch (code) {
      case Code::Move:
      case Code::MoveInDepth:
        return ReadOffset(Code::MoveX);
      case Code::Track:
      case Code::TrackInDepth:
        return ReadOffset(Code::TrackX);
      case Code::Scale:
      case Code::Stretch:
      case Code::StretchInDepth:
        return ReadScale();
      case Code::LocalRotate:
        return ReadTurn(code);
      case Code::Colour:
        return ReadColour();
      case Code::Highlight:
        return ReadHighlight();
      case Code::Show:
      case Code::Hide:
        NoteSceneChange(code, object_);
        return true;
      case Code::Morph:
        return ReadMorph();
      case Code::TargetMorph:
        return ReadTargetMorph();
      case Code::Effect:
        return ReadEffect(line);
      default:
        break;
    }
    // A name that leads to no reader is passed over with true. Its parameter lines then come
    // through ReadCommand one by one, and are passed over in the same way unless they name a
    // command.
    switch (TraitsOf(code).valueClass) {
      case ValueClass::Angle:
        return ReadTurn(code);
      case ValueClass::Factor:
        return ReadFactor(code);
      case ValueClass::Delta:
        return ReadDelta(code);
      default:
        return true;
    }
  }

  /// Reads until the first foreign line after the parameters are complete, and leaves that line to
  /// be read next. Foreign lines before then are lost.
  bool ReadParameterLines(auto take, SplineEasing spline = SplineEasing::Allowed) {
    bool isComplete = false;
    while (const auto line = lines_.Next()) {
      ParameterLine kind = take(*line);
      // "Scale" is both a parameter and, without numbers, the next command.
      if (kind == ParameterLine::Unreadable) {
        // After SCALE 50, a line with only "Scale" cannot be read as a parameter but does name a
        // command, so it ends this one. Before completion the same line is an error.
        if (!isComplete || CommandOf(*line) == Code::None) return false;
        kind = ParameterLine::Other;
      }
      isComplete = isComplete || kind == ParameterLine::Completing;
      if (kind != ParameterLine::Other) continue;

      // Easing lines may come before or after the last parameter, which is why a complete command
      // goes on reading.
      if (EasingRecord& easing = Script().currentEasing; ReadEasingLine(*line, easing)) {
        if (easing.mode != EasingMode::Spline || spline == SplineEasing::Allowed) continue;
        if (spline == SplineEasing::Refused) return false;
        easing = kDefaultAcceleration;
      } else if (isComplete) {
        // Hands the line back to the loop in Read, which takes it as the next command or as
        // ENDINTERVAL.
        lines_.PushBack();
        return true;
      }
    }
    // The text ended first. Even a complete command fails here, because it takes a foreign line to
    // close it.
    return false;
  }

  /// The values of a command whose one parameter is `keyword`.
  template <size_t Count>
  std::optional<std::array<float, Count>> ReadParameter(
      std::string_view keyword, SplineEasing spline = SplineEasing::Allowed) {
    std::array<float, Count> values{};
    const auto take = [&](const ScriptLine& line) {
      if (!line.Is(keyword)) return ParameterLine::Other;
      const auto read = ReadNumbers<Count>(line.arguments);
      if (!read) return ParameterLine::Unreadable;
      // If the keyword comes twice, the later values win.
      values = *read;
      return ParameterLine::Completing;
    };
    return ReadParameterLines(take, spline) ? std::optional(values) : std::nullopt;
  }

  void RecordUnlessNeutral(Code code, double value) {
    // Factors multiply, so 1 changes nothing; for the other values that is 0.
    const double neutral = TraitsOf(code).valueClass == ValueClass::Factor ? 1 : 0;
    if (std::abs(value - neutral) > 0.000001) NoteSceneChange(code, object_, value);
  }

  bool ReadOffset(Code firstChannel) {
    const auto offset = ReadParameter<3>("DELTA");
    for (int i = 0; offset && i < 3; ++i) {
      // With a units scale of 10, DELTA 2 0 -1 records 20 on the first channel and -10 on the
      // third, and nothing on the second.
      RecordUnlessNeutral(ComponentCode(firstChannel, i), (*offset)[i] * dialect_.unitsScale);
    }
    return offset.has_value();
  }

  bool ReadScale() {
    const auto percent = ReadParameter<3>("SCALE");
    for (int i = 0; percent && i < 3; ++i) {
      // SCALE 150 100 50 records the factors 1.5 and 0.5 on the first and third channels. The
      // middle one is neutral and is left out.
      RecordUnlessNeutral(ComponentCode(Code::ViewScaleX, i), (*percent)[i] * kPercent);
    }
    return percent.has_value();
  }

  bool ReadColour() {
    const auto delta = ReadParameter<4>("DELTA");
    if (!delta) return false;
    for (int i = 0; i < 3; ++i) {
      // Percent becomes steps of a 0 to 255 range, so 100 gives 255 and -20 gives -51.
      RecordUnlessNeutral(ComponentCode(Code::Red, i), (*delta)[i] * kColourPerPercent);
    }
    // The fourth number is recorded as written, as a change. A Transparency command on its own is
    // treated differently, in StoredDelta.
    RecordUnlessNeutral(Code::Transparency, (*delta)[3]);
    return true;
  }

  bool ReadHighlight() {
    const auto delta = ReadParameter<2>("DELTA", SplineEasing::Refused);
    if (!delta) return false;
    RecordUnlessNeutral(Code::Shine, (*delta)[0] * kPercent);
    // The width goes through RoughnessOf first, so it is 100, not 0, that counts as neutral and
    // records nothing.
    RecordUnlessNeutral(Code::Roughness, RoughnessOf((*delta)[1]));
    return true;
  }

  bool ReadFactor(Code code) {
    const auto scale = ReadParameter<1>("SCALE");
    if (!scale) return false;
    const double percent = scale->front();
    // Zoom is recorded as the inverse: 50 percent gives 2 and 200 percent gives 0.5. Zero has no
    // inverse, so nothing is recorded, but the command still counts as read.
    if (code != Code::Zoom) {
      NoteSceneChange(code, object_, percent * kPercent);
    } else if (percent != 0) {
      NoteSceneChange(code, object_, 100 / percent);
    }
    return true;
  }

  double StoredDelta(Code code, double written) const {
    switch (code) {
      case Code::Red:
      case Code::Green:
      case Code::Blue:
        return written * kColourPerPercent;
      case Code::Transparency:
        // A value that is not negative is the transparency to reach.
        return written < 0 ? written : written - GetSceneObject(object_).colour.transparency;
      case Code::Shine:
        return written * kPercent;
      case Code::Roughness:
        return RoughnessOf(written);
      case Code::ConeAngle:
        return written;
      default:
        return written * dialect_.unitsScale;
    }
  }

  bool ReadDelta(Code code) {
    const auto delta = ReadParameter<1>("DELTA");
    if (!delta) return false;
    // A lone channel is recorded even when its delta is 0, unlike the channels of a compound
    // command.
    NoteSceneChange(CodeInVersion(code, dialect_.version), object_,
                    StoredDelta(code, delta->front()));
    return true;
  }

  bool ReadTurn(Code code) {
    TurnParameters turn;
    const auto take = [&](const ScriptLine& line) {
      if (!line.Is("SCALE")) return turn.Take(line, code);
      // The number has to be readable but is not used further. The line does not count towards the
      // three that complete a turn.
      if (!ReadNumber(line.arguments)) return ParameterLine::Unreadable;
      if (GetSceneObject(object_).type == ObjectType::Mesh) SelectAndMakeCurrent(object_);
      return ParameterLine::Read;
    };
    if (!ReadParameterLines(take)) return false;

    // The points are lengths and follow the units of the text; the angle does not.
    const Axis axis{turn.axis.from * dialect_.unitsScale, turn.axis.to * dialect_.unitsScale};
    // Before version 4, camera turns about an axis that points in depth ran the other way.
    const bool isReversed = dialect_.version < 4 && code != Code::Rotate &&
                            code != Code::RevolveAxis && axis.from.x == axis.to.x &&
                            axis.from.z != axis.to.z;
    // LocalRotate is read like the others, but has never been recorded.
    NoteSceneChange(CodeInVersion(code, dialect_.version), object_,
                    isReversed ? -turn.angle : turn.angle, axis);
    return true;
  }

  bool ReadMorph() {
    const auto number = ReadParameter<1>("METREC");
    if (!number) return false;
    // A morph record that cannot be had leaves the command out, and the rest of the script is
    // still read.
    if (const MorphHandle morph = ReadMorphRecordFromFile(Truncate(number->front()), object_)) {
      NoteSceneChange(Code::Morph, object_, ValueOfMorph(morph));
    }
    return true;
  }

  bool ReadTargetMorph() {
    std::optional<FilePath> target;
    const auto take = [&](const ScriptLine& line) {
      // Until TARGET has come, other lines are swallowed as Ignored, easing lines among them.
      // Afterwards they are Other, so they can set the easing or end the command.
      if (!line.Is("TARGET")) return target ? ParameterLine::Other : ParameterLine::Ignored;
      target = ReadTarget(line.arguments, dialect_.version);
      return target ? ParameterLine::Completing : ParameterLine::Unreadable;
    };
    if (!ReadParameterLines(take, SplineEasing::Replaced)) return false;
    // Without its base mesh the object could never be put back.
    if (EnsureBaseModelJournalled(object_)) {
      AppendCommand(
          object_,
          {.code = Code::TargetMorph, .flags = MotionFlag::NeedsBaseModel, .target = *target});
    }
    return true;
  }

  bool ReadEffect(ScriptLine heading) {
    constexpr size_t kMaxParameterLines = 15;
    constexpr size_t kMaxParameterLength = 59;

    // A heading with no name, or an empty one, carries on an effect: it adds a bare command, and
    // the lines read below are not used.
    const bool isContinuation = ReadQuotedString(heading.arguments).value_or("").empty();
    std::vector<std::string> parameters;
    while (const auto line = lines_.Next()) {
      if (!line->Is("ENDEFX")) {
        // Lines past the fifteenth are still read, so that ENDEFX is reached, but are not kept.
        // Each kept line is cut to 59 bytes.
        if (parameters.size() < kMaxParameterLines) {
          parameters.emplace_back(CutToBytes(line->text, kMaxParameterLength));
        }
        continue;
      }
      if (isContinuation) {
        AppendCommand(object_, {.code = Code::Effect, .flags = MotionFlag::NeedsBaseModel});
      } else {
        SetEffectParamsFromText(object_, parameters);
      }
      return true;
    }
    return false;
  }

  ScriptLines& lines_;
  ObjectId object_;
  // Held by reference, so the dialect must outlive the reader. ReadInterval uses the reader only
  // within one call.
  const ScriptDialect& dialect_;
};

}  // namespace

bool ReadInterval(ScriptLines& lines, ObjectId object, const ScriptDialect& dialect) {
  return IntervalReader(lines, object, dialect).Read();
}

}  // namespace loomcast
