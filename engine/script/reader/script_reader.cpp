/*
 * Reads a whole script into the shared script state and the scene. ReadScript clears the old
 * state, lets ScriptReader send each top-level line to a handler, and has FinishScript fill in
 * what the text left out. Handlers of blocks draw further lines from the same ScriptLines, so each
 * must use up its block to the end. Order counts: version, units and group root set by earlier
 * lines steer the later ones, and the first OBJECT line ends the header.
 */
#include "engine/script/reader/script_reader.h"

#include <algorithm>
#include <vector>

#include "engine/core/file_stream.h"
#include "engine/core/host.h"
#include "engine/core/length_unit.h"
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/core/stream_factory.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/edit/script_fitting.h"
#include "engine/script/media/image_block.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/morph/morph_file.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/reader/begin_positions.h"
#include "engine/script/reader/hierarchy_block.h"
#include "engine/script/reader/object_block.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"
#include "engine/script/text/file_reference.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {
namespace {

constexpr int kNewestScriptVersion = 7;

// Several kinds of line may be the first to need a script, so each calls this. Once the script is
// active it does nothing more.
bool EnsureScriptBegun() { return Script().active || BeginScript(); }

/// The scene units in one unit of the text.
double ReadUnitsBlock(ScriptLines& lines) {
  constexpr size_t kMaxLine = 99;
  double scale = 1;
  // True from the start, so a SCALE line also counts when no SYSTEM line has come.
  bool isUserDefined = true;
  while (auto line = lines.Next(kMaxLine)) {
    if (line->Is("ENDUNITS")) break;
    if (line->Is("SYSTEM")) {
      const std::string_view name = ReadToken(line->arguments).value_or("");
      const auto unit = FindLengthUnit(ToLower(name));
      const double feet = unit ? kLengthUnits[static_cast<size_t>(*unit)].feet : 0;
      // A known unit sets the scale from its length in feet; an unknown name or a length of 0
      // gives 1. An earlier SCALE is overwritten, so the user's own scale has to follow SYSTEM UD.
      scale = feet > 0 ? feet * kSceneUnitsPerFoot : 1;
      isUserDefined = EqualsIgnoringCase(name, "UD");
    } else if (line->Is("SCALE") && isUserDefined) {
      if (const auto feet = ReadNumber(line->arguments)) scale = double{*feet} * kSceneUnitsPerFoot;
    }
  }
  return scale;
}

/// False for a line that is no scene key.
bool ReadSceneKey(ScriptLine line, SceneSettings& settings) {
  const auto take = [&](std::string_view keyword, auto& field, auto read) {
    if (line.Is(keyword)) field = read(line.arguments);
    return line.Is(keyword);
  };
  // Text values keep at most their first three characters.
  const auto text = [](std::string_view rest) { return ReadToken(rest).value_or("").substr(0, 3); };
  const auto integer = [](std::string_view rest) { return ReadIntegerToken(rest).value_or(0); };
  const auto real = [](std::string_view rest) { return ReadNumber(rest).value_or(0); };
  // The chain stops at the first keyword that matches. A matching line whose value cannot be read
  // still counts, and sets 0 or an empty text.
  return take("MovieType", settings.movieType, text) || take("InOut", settings.inOut, text) ||
         take("MovieFormat", settings.movieFormat, integer) ||
         take("Colors", settings.colours, integer) ||
         take("MovieXRes", settings.movieWidth, integer) ||
         take("WorkingAreaXRes", settings.workingAreaWidth, integer) ||
         take("WorkingAreaYRes", settings.workingAreaHeight, integer) ||
         take("FrameRate", settings.frameRate, integer) ||
         take("SceneLength", settings.sceneLength, real) || take("Pause", settings.pause, real);
}

/// Where the next object will go.
ObjectId FirstFreeObjectSlot() {
  // Slot numbers are tried from 1 upwards.
  int slot = 1;
  while (IsObjectInUse(ObjectId(slot))) ++slot;
  return ObjectId(slot);
}

bool LoadGroupFile(const FilePath& path) {
  // Noted before the merge, as afterwards the newcomers could not be told from the objects that
  // were there.
  std::vector<bool> wasInUse;
  for (const ObjectId object : ObjectSlots()) wasInUse.push_back(IsObjectInUse(object));
  {
    // Keeps the merge from being recorded as motion. The old value is back before Script().active
    // is tested below.
    const ScopedValue notRecording(Script().active, false);
    if (!MergeSceneFileByPath(path, MergePictures::Load)) return false;
  }
  for (const ObjectId object : ObjectsInUse()) {
    // An object is new if its slot was free before or lies beyond the old end of the table. Only
    // such objects lose the script they brought along.
    if (object.Index() >= wasInUse.size() || !wasInUse[object.Index()]) ForgetObjectScript(object);
  }
  // Nothing has been animated yet, so the whole scene still stands as the script begins.
  return !Script().active || TakeScriptSnapshots();
}

/// Keeps trying for as long as the host asks for it.
bool OpenWithHostsHelp(FileStream& file, const std::string& path) {
  constexpr int kGiveUp = 1;
  while (!file.OpenRead(path)) {
    // No answer from the host counts as giving up; an answer other than kGiveUp tries the same
    // path again.
    const auto answer = AskHost(HostQuestionCode::ScriptNotOpened, {HostArgument(path.c_str())});
    if (answer.value_or(kGiveUp) == kGiveUp) return false;
  }
  return true;
}

class ScriptReader {
 public:
  explicit ScriptReader(ByteStream& stream) : lines_(stream) {}

  bool Read() {
    while (const auto line = lines_.Next()) {
      if (!ReadLine(*line)) return false;
    }
    if (lines_.WasAborted()) return false;
    // The settings go to the host once the whole text has been read, and only if a scene length
    // other than 0 was given.
    if (settings_.sceneLength != 0) NotifyHost(settings_);
    return true;
  }

 private:
  bool ReadLine(const ScriptLine& line) {
    if (line.Is("OBJECT")) return ReadObject(line.arguments);
    if (line.Is("IMAGE") || line.Is("BUFFER")) return ReadImage(line.arguments);
    if (line.Is("ScriptVersion")) return ReadVersion(line.arguments);
    if (line.Is("HEADER")) return ReadTime(line.arguments, Script().headerTime);
    if (line.Is("TRAILER")) return ReadTime(line.arguments, Script().trailerTime);
    if (line.Is("GroupName")) return ReadGroupName(line.arguments);
    if (line.Is("BegPosition")) return ReadBeginPositions(line.arguments);
    if (line.Is("HIERARCHY")) return ReadHierarchy();
    if (line.Is("IntTime")) {
      ReadIntervalTime(line.arguments);
      return true;
    }
    if (line.Is("UNITS")) {
      dialect_.unitsScale = ReadUnitsBlock(lines_);
      return true;
    }
    const bool isIgnored = line.Is("SceneTime") || line.Is("ModelName") || line.Is("MetFile");
    // A line that nothing recognises gives false, which fails the whole script.
    return isIgnored || ReadSceneKey(line, settings_);
  }

  bool ReadVersion(std::string_view arguments) {
    const std::optional<float> version = ReadNumber(arguments);
    if (version) dialect_.version = Truncate(*version);
    // The limit is tested on the number as written: 7.5 is refused, although it would be cut to 7.
    // An unreadable version counts as 0 here and leaves the dialect unchanged.
    return version.value_or(0) <= kNewestScriptVersion;
  }

  static bool ReadTime(std::string_view arguments, double& time) {
    time = ReadNumber(arguments).value_or(0);
    return EnsureScriptBegun();
  }

  void ReadIntervalTime(std::string_view arguments) const {
    const std::optional<float> number = ReadNumber(arguments);
    if (!number) return;
    const int frames = Truncate(*number);
    // The same key has two meanings. Before the first OBJECT it sets the time scale in seconds;
    // later it sets the default duration, if the count is above 0.
    if (isInHeader_) {
      Script().timeScale = FramesToSeconds(frames);
    } else if (frames > 0) {
      Script().defaultDuration = FramesToPercent(frames);
    }
  }

  bool ReadImage(std::string_view arguments) {
    return ReadImageBlock(lines_, Truncate(ReadNumber(arguments).value_or(0)), dialect_.version);
  }

  /// A group file is loaded only into a scene that has no models of its own.
  bool ReadGroupName(std::string_view arguments) {
    // Once an OBJECT or an opened BegPosition line has come, the group name is passed over.
    if (!isInHeader_ || hasBeginPositions_) return true;
    // Set even if no file gets loaded, because ReadHierarchy accepts a block on the strength of
    // the name alone.
    namesGroup_ = true;
    if (IsModelCountNotOne()) return true;

    // Has to be found before loading, which fills the slot. If the file turns out to be missing,
    // the slot stays free and ReadHierarchy notices that.
    groupRoot_ = FirstFreeObjectSlot();
    const auto named = ParseFileReference(arguments, dialect_.version, FileReferenceKind::Group);
    if (!named) return false;
    // Stored scripts name group files that were never shipped with them.
    const auto found = FindFileInFolders(*named, FileReferenceKind::Group);
    return !found || LoadGroupFile(*found);
  }

  bool ReadBeginPositions(std::string_view arguments) {
    if (Options().capabilities.Has(Capability::IgnoreBeginPositions)) return true;
    if (!EnsureScriptBegun()) return false;
    if (!isInHeader_) return true;

    FilePath path;
    path.name = ReadQuotedString(arguments).value_or("");
    path.extension = "beg";
    const std::unique_ptr<FileStream> file = Streams().CreateScriptStream();
    // Set before the file is opened, so it tells that the line was there and not that loading
    // worked.
    hasBeginPositions_ = true;
    // The steps run in this order and stop at the first failure. The snapshots come last so that
    // they hold the positions just loaded.
    return file && OpenWithHostsHelp(*file, path.Format(256)) &&
           LoadBeginPositions(*file) != BeginPositionsResult::Failed && TakeScriptSnapshots();
  }

  bool ReadHierarchy() {
    if (!namesGroup_ && !IsModelCountNotOne()) return false;
    const ObjectId root = groupRoot_ ? groupRoot_ : CurrentObject();
    // A pivot at the origin counts as unset. This is done only for the current object, not for the
    // root of a group file.
    if (!groupRoot_ && GetSceneObject(root).pivot == Vec3()) {
      const Vec3 centre = GetCurrentObjectCentre();
      GetSceneObject(root).pivot = centre;
    }

    std::vector<HierarchyLink> links = ReadHierarchyLinks(lines_);
    // Tested after the links are read, so that the block is used up even when there is nothing to
    // match it with.
    if (!IsObjectInUse(root)) return true;
    MatchHierarchyLinks(links, root);

    // With no frames to spread the script over, every object takes its final pose. A group file's
    // objects are asked for frame 0 and the others for the frame before it, which over no frames
    // come to the same: no interval has begun at either.
    EvaluateAllObjects(groupRoot_ ? 0 : -1, {.duration = 0, .frames = -1});
    // Only scripts for a root that was already in the scene are fitted.
    return groupRoot_ || FitGroupScripts(root);
  }

  bool ReadObject(std::string_view arguments) {
    if (!EnsureScriptBegun()) return false;
    isInHeader_ = false;

    ObjectId object;
    if (const auto name = ReadQuotedString(arguments)) {
      const bool isCamera = EqualsIgnoringCase(*name, "CAMERA");
      // CAMERA is accepted in any case and looked up in capitals. If no object has that name, the
      // current camera stands in for it.
      object = FindObjectByName(isCamera ? "CAMERA" : *name);
      if (isCamera && !object) object = CurrentCameraObject();
    }
    if (IsObjectInUse(object)) return ReadObjectBlock(lines_, object, dialect_);
    // Skips the block of an object that is not in the scene. Left in place, its lines would reach
    // ReadLine and fail the script.
    lines_.SkipTo({"ENDOBJECT"});
    return true;
  }

  ScriptLines lines_;
  ScriptDialect dialect_;
  SceneSettings settings_;
  bool isInHeader_ = true;  ///< No OBJECT line has come yet.
  bool hasBeginPositions_ = false;
  bool namesGroup_ = false;
  ObjectId groupRoot_;  ///< Where the group file's objects went, if the scene had none.
};

/// Gives every object a script, and leaves frame 0 as the one being edited.
void FinishScript() {
  const SceneLength length = SceneLengthInFrames().value_or(SceneLength());
  for (const ObjectId object : ObjectsInUse()) {
    // Objects that the text gave a script keep it; the others get one interval as long as the
    // scene.
    if (FirstInterval(object)) continue;
    // Without memory for the interval the object just stands still.
    if (!InsertInterval(object, kNoMotionRecord, static_cast<float>(length.duration))) break;
  }
  Script().currentEasing = {};
  // This number counts from 1, so it goes with the frame 0 that is sought next.
  Script().editFrame = 1;
  SeekAllObjects(0, length.Range());

  if (Script().active) return;
  for (const auto& [handle, image] : GetImageRegistry().RegisteredImages()) {
    if (image.TextureCache().flags.Has(TextureCacheFlag::PlaceholderAllowed)) {
      MediaSources().FindOrCreateForImage(handle);
    }
  }
}

}  // namespace

bool ReadScript(ByteStream& stream) {
  // The old script goes first, so it is lost even if the new one cannot be read.
  ResetScript();
  SetRenderType(RenderType::Wireframe);
  EngineStopFlag::Clear();

  const ScopeGuard closeMorphFile(CloseMorphFile);
  // Guards run in reverse order: on failure the half-read script is reset first, and then the
  // morph file is closed. The file is closed on success too.
  ScopeGuard onFailure(ResetScript);
  if (!ScriptReader(stream).Read()) return false;
  FinishScript();
  onFailure.Dismiss();
  return true;
}

bool LoadScriptFromStream(ByteStream* sceneStream, ByteStream* scriptStream,
                          TextEncoding encoding) {
  // Either stream may be null and is then skipped. If the scene fails to open, the script is not
  // touched.
  if (sceneStream && !OpenSceneFromStream(*sceneStream)) return false;
  if (!scriptStream) return true;
  scriptStream->SetTextEncoding(encoding);
  // Motion paths are off while the script is read, and the former setting returns on success and
  // failure alike.
  const ScopedValue pathsHidden(GetViewSettings().motionPathsShown, false);
  return ReadScript(*scriptStream);
}

}  // namespace loomcast
