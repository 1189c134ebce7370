/*
 * Maps command codes to their traits, and script names to command codes. A table built at compile
 * time holds the traits of the low codes, and two constants serve the effect codes far above them.
 * Any other number gets all-`None` traits, so callers can ask about intervals and keywords too.
 * Names are looked up in a separate list, where several spellings can share a code.
 */
#include "engine/script/motion/motion_code.h"

#include <algorithm>
#include <array>

#include "engine/core/text.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

// Codes 0 to 60 index the table, which makes 61 rows. A new low code above `AxisStretch` needs a
// higher bound here.
constexpr size_t kNumberedCommands = static_cast<size_t>(Code::AxisStretch) + 1;

constexpr auto kTraits = [] {
  using enum MotionChannel;
  // Codes without a `define` below keep all-`None` traits, among them `None` itself and keywords
  // such as `Move` and `Scale`.
  std::array<CommandTraits, kNumberedCommands> table{};
  const auto define = [&table](std::initializer_list<Code> codes, CommandTraits traits) {
    for (const Code code : codes) table[static_cast<size_t>(code)] = traits;
  };
  constexpr bool kSpline = true;
  // Factors and turns all default to a spline, so only deltas take the choice as an argument.
  const auto delta = [](MotionChannel channel, bool spline) {
    return CommandTraits{channel, ValueClass::Delta, PayloadKind::Value, spline};
  };
  const auto factor = [](MotionChannel channel, PayloadKind payload) {
    return CommandTraits{channel, ValueClass::Factor, payload, kSpline};
  };
  const auto turn = [](MotionChannel channel) {
    return CommandTraits{channel, ValueClass::Angle, PayloadKind::AxisValue, kSpline};
  };

  define({Code::Rotate}, turn(Matrix));
  define({Code::MoveX, Code::MoveY, Code::MoveZ}, delta(Matrix, kSpline));
  define({Code::StretchX, Code::StretchY, Code::StretchZ, Code::ViewScaleX, Code::ViewScaleY,
          Code::ViewScaleZ},
         factor(Matrix, PayloadKind::Value));
  define({Code::AxisStretch}, factor(Matrix, PayloadKind::AxisValue));

  define({Code::Red, Code::Green, Code::Blue, Code::Transparency}, delta(Surface, kSpline));
  define({Code::Shine, Code::Roughness}, delta(Surface, !kSpline));
  // Without a value class or payload, the code alone says what happens, and the command is not
  // continuous.
  define({Code::Show, Code::Hide}, {Visibility});
  // Both morphs are fractions, so neither is continuous, and both default to acceleration. They
  // differ in what they store: a number or a path.
  define({Code::Morph}, {Mesh, ValueClass::Fraction, PayloadKind::Value});
  define({Code::TargetMorph}, {Mesh, ValueClass::Fraction, PayloadKind::Path});
  define({Code::ConeAngle}, delta(Light, kSpline));

  // These turn the camera's placement, whereas `Pan` below turns its aim. Both groups store an
  // angle and an axis.
  define({Code::Revolve, Code::RevolveAxis, Code::RevolveAboutPoints, Code::RevolveAboutEye,
          Code::OldPan, Code::Tilt},
         turn(CameraPlacement));
  define({Code::Pan}, turn(CameraAim));
  define(
      {Code::TrackX, Code::TrackY, Code::Dolly, Code::OldTrackX, Code::OldTrackY, Code::OldDolly},
      delta(CameraTrack, kSpline));
  define({Code::Zoom}, factor(CameraLens, PayloadKind::Value));
  define({Code::Perspective}, delta(CameraLens, !kSpline));
  return table;
}();

// Has no payload, so such a command takes up a head record and no follow-ons.
constexpr CommandTraits kEffectContinuation{MotionChannel::Mesh, ValueClass::Fraction};
constexpr CommandTraits kPageTurn{MotionChannel::Mesh, ValueClass::Fraction, PayloadKind::PageTurn};

struct NamedCommand {
  std::string_view name;
  Code code;
};

// The order of rows carries no weight, as no name occurs twice. Some rows give keywords that have
// no channel, such as `Track`. Two names are easily confused: "Dolly" gives `TrackInDepth`, while
// "Doly" gives `Dolly`.
constexpr NamedCommand kMotionCommandTable[] = {
    {"Move", Code::Move},
    {"zMove", Code::MoveInDepth},
    {"Rot", Code::Rotate},
    {"Rotate", Code::Rotate},
    {"LocalRotate", Code::LocalRotate},
    {"Scale", Code::Scale},
    {"Stretch", Code::Stretch},
    {"zStretch", Code::StretchInDepth},
    {"Pan", Code::Pan},
    {"Tilt", Code::Tilt},
    {"Track", Code::Track},
    {"Dolly", Code::TrackInDepth},
    {"Zoom", Code::Zoom},
    {"TrkX", Code::TrackX},
    {"TrkY", Code::TrackY},
    {"Doly", Code::Dolly},
    {"color", Code::Colour},
    {"Rev", Code::Revolve},
    {"Revolve", Code::Revolve},
    {"Rev X", Code::Revolve},
    {"Rev Y", Code::Revolve},
    {"Rev Z", Code::Revolve},
    {"Show", Code::Show},
    {"Show Obj", Code::Show},
    {"Show Imag", Code::Show},
    {"Hide", Code::Hide},
    {"Hide Obj", Code::Hide},
    {"Hide Imag", Code::Hide},
    {"Met", Code::Morph},
    {"metamorph", Code::Morph},
    {"highlight", Code::Highlight},
    {"Rev Axis", Code::RevolveAxis},
    {"MovX", Code::MoveX},
    {"MovY", Code::MoveY},
    {"MovZ", Code::MoveZ},
    {"SclX", Code::StretchX},
    {"SclY", Code::StretchY},
    {"SclZ", Code::StretchZ},
    {"Prsp", Code::Perspective},
    {"ColR", Code::Red},
    {"ColG", Code::Green},
    {"ColB", Code::Blue},
    {"ColT", Code::Transparency},
    {"HShn", Code::Shine},
    {"HRgh", Code::Roughness},
    {"HInt", Code::Shine},
    {"HWid", Code::Roughness},
    {"ScSX", Code::ViewScaleX},
    {"ScSY", Code::ViewScaleY},
    {"ScSZ", Code::ViewScaleZ},
    {"TMet", Code::TargetMorph},
    {"CAng", Code::ConeAngle},
    {"Actv", Code::Active},
    {"Efx", Code::Effect},
};

}  // namespace

const CommandTraits& TraitsOf(MotionCommandCode code) {
  if (code == Code::Effect) return kEffectContinuation;
  if (code == Code::PageTurn) return kPageTurn;
  // Negative codes wrap to huge indices: `OpenInterval`, at -2, lands far past the 61 rows and
  // falls back to row 0, as do 100 and 1002.
  const auto index = static_cast<size_t>(code);
  return kTraits[index < kTraits.size() ? index : 0];
}

MotionCommandCode FindMotionCommand(std::string_view name) {
  // Compares whole names row by row, so "Mov" finds nothing although "MovX" is listed.
  const auto row = std::ranges::find_if(kMotionCommandTable, [name](const NamedCommand& command) {
    return EqualsIgnoringCase(command.name, name);
  });
  return row == std::end(kMotionCommandTable) ? Code::None : row->code;
}

}  // namespace loomcast
