// Reads any text as the script of a small scene, and plays it. No matrix or vertex may stop being
// finite.
//
// A line "%%" cuts the input into files: the script, begin positions and a morph file.

#include <cstdlib>
#include <string_view>

#include "engine/core/memory_stream.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/light/light.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/object_file.h"
#include "engine/scene_file/picture_table.h"
#include "engine/script/edit/recording.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/morph/morph_file.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/saved_scene.h"
#include "engine/script/reader/begin_positions.h"
#include "engine/script/state/script_state.h"
#include "engine/script/text/file_reference.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/script/morph_files.h"
#include "tests/support/script/pages.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

// libFuzzer records an abort as a failing input and keeps the bytes that led to it.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Cuts the text before the next separator off the front of the input. From "ab\n%%\ncd" it returns
// "ab" and drops 2 + 4 characters, leaving "cd". The next call finds no separator and returns all
// of "cd"; the minimum then limits the removal to 2, so the input ends up empty.
std::string_view TakeFile(std::string_view& input) {
  constexpr std::string_view kSeparator = "\n%%\n";
  const std::string_view file = input.substr(0, input.find(kSeparator));
  input.remove_prefix(std::min(input.size(), file.size() + kSeparator.size()));
  return file;
}

std::unique_ptr<MemoryStream> StreamOver(std::string_view file) {
  return std::make_unique<MemoryStream>(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

/// Writes "shape.obf", once, for "Sheet" to morph to.
const FilePath& MorphTarget() {
  // Static, so that the folder and the file in it outlast the first call; later inputs only get
  // the path back.
  static const TempFolder folder;
  static const FilePath path = [] {
    StartScriptedScene();
    const ObjectId sheet = AddSplineSheet("Target");
    ControlPoints(GetSceneObject(sheet).splineShape)[5] = {{9, 9, 30}, 2, 10, 0.5f};
    const FilePath file = FilePath::From(folder.PathOf("shape.obf"));
    Require(SaveObjectFile(file, sheet));
    return file;
  }();
  return path;
}

void AddPictures() {
  PictureTable pictures;
  for (const int number : {0, 1}) {
    pictures.Enter(number, GetImageRegistry().RegisterImage(std::make_unique<Bitmap>()));
  }
  BuildLoadedPictureTable(pictures);
}

void BuildScene() {
  // Comes before the scene is started, because the first call starts a scene of its own and adds a
  // sheet to it.
  const FilePath& target = MorphTarget();
  StartScriptedScene();
  // Object file references resolve to the folder that holds the morph target.
  ScriptFolders()[FileReferenceKind::ObjectFile] = target.directory;
  AddSplineSheet("Sheet");
  AddPictures();
  Named("Lamp", AddSpotlight(0.5f));
  Named("Second", AllocateCameraSlot(CameraName::None));
  AddPage({{{100, 75}, {-100, 75}, {-20, 0}, {-100, -75}, {100, -75}},
           PageRectangle({10, -20}, {60, 20})});
  const ObjectId box = Named("Box", AddBox({{1, 2, 3}, {5, 6, 9}}));
  GetSceneObject(box).matrix = Matrix4::RotationY(30);
  Named("Group", AddGroup({box, AddQuad()}));
}

void RequireFinitePose() {
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    Require(record.matrix.IsFinite());
    // In double, two finite floats cannot overflow when added, while an infinity or NaN in either
    // one spoils the sum, so one test covers both.
    Require(std::isfinite(record.highlightStrength + double{record.highlightSize}));
    Require(std::ranges::all_of(ModelVertices(record.Model()), IsFinite<float>));
    if (const auto camera = ReadCamera(record.Camera())) {
      Require(BuildWorldToViewMatrix(*camera).IsFinite());
      Require(std::isfinite(camera->lens) && std::isfinite(camera->targetDistance));
    }
    if (record.Light()) Require(std::isfinite(ReadLight(record.Light())->coneAngle));
  }
}

/// As the preview does, but out of order and past both ends.
void Play() {
  constexpr int kFrames = 60;
  SetSceneDuration(kFrames / float{kScriptFrameRate});
  const double duration = SceneLengthInFrames().value_or(SceneLength()).duration;
  // Of these, 60, 99 and -1 lie outside the frames 0 to 59, and 47 to 1 and 60 to 13 jump
  // backwards. The pose is checked after each one, so a failure shows at the frame that caused it.
  for (const int frame : {0, 47, 1, 30, 60, 13, 99, -1}) {
    EvaluateAllObjects(frame, {duration, kFrames});
    RequireFinitePose();
    for (const auto& source : MediaSources()) {
      std::ignore = source->ShowTime(MakeRational(frame, kScriptFrameRate).value);
    }
  }
}

void EditAtFrame(int frame) {
  Script().editFrame = frame + 1;
  for (const ObjectId object : ObjectsInUse()) {
    NoteSceneChange(MotionCommandCode::MoveX, object, 1);
  }
}

void FuzzScript(std::string_view input) {
  const std::string_view script = TakeFile(input);
  const std::string_view positions = TakeFile(input);

  const InstalledScriptObserver observer;
  BuildScene();
  // Damaged positions are no failure: the script is read whatever comes of them.
  std::ignore = LoadBeginPositions(*StreamOver(positions));
  // After two cuts the input holds all that remains, including any further separators.
  OpenMorphFile(StreamOver(input));

  if (ReadScriptText(script)) {
    Require(SaveSceneState());
    Play();
    // Undoes what the first play did to the scene, so that the edit and the second play start from
    // the saved state.
    RestoreSceneState();
    // The remainder is 0 to 79 and the edit frame one more, so edits fall both within the 60
    // played frames and beyond them. A script of 165 characters gives 5, hence edit frame 6.
    EditAtFrame(static_cast<int>(script.size() % 80));
    Play();
  } else {
    // A refused script must leave nothing behind, neither an active script nor motion records.
    Require(!Script().active && MotionRecordsInUse() == 0);
  }
  RequireSoundScene();
}

}  // namespace
}  // namespace loomcast

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loomcast::FuzzScript({reinterpret_cast<const char*>(data), size});
  return 0;
}
