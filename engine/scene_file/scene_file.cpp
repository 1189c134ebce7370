// A load goes in three stages. The file is read and checked, apart from the scene. Its records are
// then added under a checkpoint. Last comes what cannot be undone, and cannot fail either:
// settings, deletions and notices.

#include "engine/scene_file/scene_file.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "engine/core/file_stream.h"
#include "engine/core/host.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/core/stream_factory.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/loader/chunk_reader.h"
#include "engine/scene_file/loader/old_pictures.h"
#include "engine/scene_file/loader/picture_loader.h"
#include "engine/scene_file/loader/scene_appender.h"
#include "engine/scene_file/loader/scene_checkpoint.h"
#include "engine/scene_file/loader/validation.h"

namespace loomcast {
namespace {

/// A file whose records are in the scene for good, and what is still to be done about it.
struct AddedFile {
  FileSettings settings;
  bool slotsRepaired = false;
  PictureLoader pictures;
  std::vector<ObjectId> objects;  ///< In the file's order.
  // Of the scene as it was before.
  std::vector<ObjectId> replacedLights;
  std::vector<ObjectId> ownCameras;
};

std::vector<ObjectId> LiveObjects(ObjectType type) {
  std::vector<ObjectId> found;
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == type) found.push_back(object);
  }
  return found;
}

/// Gives the materials their pictures, and marks those whose picture is missing.
void BindPictures(std::vector<MaterialRecord>& materials, const PictureTable& pictures) {
  for (MaterialRecord& material : materials) {
    material.picture = pictures.At(material.pictureNumber);
    if (!material.picture) material.flags.Set(MaterialFlag::MarkedForDeletion);
  }
}

bool LoadPictures(FileContents& contents, PictureLoader& pictures) {
  for (const ImageFileRecord& record : contents.pictures) {
    if (!pictures.LoadImageFileRecord(record)) return false;
  }
  if (contents.hasOldPictures) return ConvertOldPictures(contents, pictures);
  BindPictures(contents.materials, pictures.Table());
  return true;
}

/// The places of the file's meshes, groups and lights whose names the scene has already.
std::vector<size_t> FindTakenNames(const FileContents& contents, bool replacesLights) {
  std::vector<size_t> taken;
  for (size_t place = 0; place < contents.objects.size(); ++place) {
    const ObjectRecord& object = contents.objects[place].record;
    if (object.IsCamera() || object.type == ObjectType::AmbientLight) continue;
    const ObjectId namesake = FindObjectByName(object.name);
    if (!namesake || namesake == kAmbientObject) continue;
    if (!replacesLights || !IsLight(GetSceneObject(namesake))) taken.push_back(place);
  }
  return taken;
}

std::optional<AddedFile> AddContents(FileContents& contents, ReadPurpose purpose) {
  AddedFile file{contents.settings, contents.slotsRepaired};
  // A new scene has its ambient object, a camera and a light, but only the reserved model.
  const bool replacesLights =
      purpose == ReadPurpose::Load && (ObjectCount() < 3 || ModelCount() < 2);
  if (replacesLights) file.replacedLights = LiveObjects(ObjectType::Light);
  file.ownCameras = LiveObjects(ObjectType::Camera);
  const std::vector<size_t> takenNames = FindTakenNames(contents, replacesLights);

  SceneCheckpoint checkpoint;
  if (!LoadPictures(contents, file.pictures)) return std::nullopt;
  std::optional<std::vector<ObjectId>> objects = AppendToScene(contents);
  if (!objects) return std::nullopt;
  file.objects = *std::move(objects);
  // Only now, so that no new name is one that a later object of the file has.
  for (const size_t place : takenNames) SetObjectName(file.objects[place], MakeUniqueObjectName());

  // The checkpoint cannot undo a compaction, so that is the last thing that may fail.
  const auto isMarked = [](const MaterialRecord& material) {
    return material.flags.Has(MaterialFlag::MarkedForDeletion);
  };
  if (std::ranges::any_of(contents.materials, isMarked) && !CompactMarkedMaterials())
    return std::nullopt;
  checkpoint.Dismiss();
  return file;
}

SceneFileProblem& FileProblem() {
  static SceneFileProblem problem;
  return problem;
}

std::optional<AddedFile> AddFile(ByteStream& stream, ReadPurpose purpose) {
  EngineStopFlag::Clear();
  stream.LoadWarningFlags() = {};
  FileProblem() = {};
  try {
    std::optional<FileContents> contents = ReadFileContents(stream, purpose);
    if (!contents) return std::nullopt;
    if (!ValidateFileContents(*contents)) {
      NoteSceneFileProblem({"its records refer to objects, models or materials that it lacks"});
      return std::nullopt;
    }
    std::optional<AddedFile> added = AddContents(*contents, purpose);
    if (!added && FileProblem().what.empty()) {
      NoteSceneFileProblem({"the scene has no room for it, or one of its pictures cannot be made"});
    }
    return added;
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    NoteSceneFileProblem({"memory ran short"});
    return std::nullopt;
  }
}

}  // namespace

const SceneFileProblem& LastSceneFileProblem() { return FileProblem(); }
void NoteSceneFileProblem(SceneFileProblem problem) { FileProblem() = std::move(problem); }

namespace {

void AnnounceFile(AddedFile& file) {
  file.pictures.Commit();
  SetObjectFlagBits(0, ObjectCount(), {.markedForDeletion = false});
  for (const ObjectId object : file.objects) {
    if (const ObjectId linked = GetSceneObject(object).backLink)
      Observer().NoteSceneChange(SceneChange::LinksChanged, linked);
  }
  for (const ObjectId object : file.objects)
    Observer().NoteSceneChange(SceneChange::Created, object);
  if (file.slotsRepaired) AskHost(HostQuestionCode::SlotsRepaired);
}

/// Takes all but the background's kind, which follows its picture. Neither picture changes.
void ApplySettings(const AddedFile& file) {
  const FileSettings& settings = file.settings;
  RenderSettings() = settings.render;
  if (settings.flares) SetFlareParameters(*settings.flares);
  SceneLengthUnit() = settings.lengthUnit;
  if (settings.ambient) GetSceneObject(kAmbientObject).colour = *settings.ambient;
  GetViewSettings().cameraIcons.Set(CameraIconFlag::Perspective, GetViewState().perspective);

  const int light = settings.viewedLight;
  if (light >= 0 && light < std::ssize(file.objects) &&
      IsLight(GetSceneObject(file.objects[light])))
    GetViewState().viewedLight = file.objects[light];
}

/// A file cannot switch on a background or foreground for which there is no picture.
void SettleBackground(std::optional<BackgroundKind> fileKind, Flags<ForegroundFlag> flagsBefore) {
  Background& background = RenderSettings().background;
  if (fileKind && (*fileKind != BackgroundKind::Picture || background.picture))
    background.kind = *fileKind;

  Foreground& foreground = RenderSettings().foreground;
  if (foreground.flags.Has(ForegroundFlag::Shown) && !flagsBefore.Has(ForegroundFlag::Shown) &&
      !foreground.picture) {
    foreground.flags = flagsBefore;
  }
}

void DeleteLights(const std::vector<ObjectId>& lights) {
  for (const ObjectId light : lights) {
    DeleteLight(light);
    DeleteSceneObject(light);
  }
}

/// The children of a deleted camera come to the top level, where a camera among them goes too.
void DeleteTopLevelCameras(const std::vector<ObjectId>& objects) {
  for (const ObjectId object : objects) {
    if (GetSceneObject(object).IsInUse(ObjectType::Camera) && !GetParentObject(object))
      DeleteSceneObject(object, ScriptNotice::Skip);
  }
}

bool WithFile(const FilePath& path, auto read) {
  const std::unique_ptr<FileStream> stream = Streams().CreateSceneStream();
  return stream && stream->OpenRead(path.Format(FilePath::kMaxPathSize)) && read(*stream);
}

}  // namespace

bool LoadSceneFile(ByteStream& stream) {
  const Flags<ForegroundFlag> foregroundFlags = RenderSettings().foreground.flags;
  const ScopeGuard keepCurrent([current = CurrentObject()] { SetCurrentObjectHandle(current); });

  std::optional<AddedFile> file = AddFile(stream, ReadPurpose::Load);
  if (!file) return false;

  ApplySettings(*file);
  AnnounceFile(*file);
  SettleBackground(file->settings.backgroundKind, foregroundFlags);
  SetObjectFlagBits(0, ObjectCount(), {.inRegion = false});
  DeleteLights(file->replacedLights);
  DeleteTopLevelCameras(file->objects);
  if (!file->ownCameras.empty()) Cameras().mainCamera = file->ownCameras.back();
  return true;
}

bool LoadSceneFileByPath(const FilePath& path) { return WithFile(path, LoadSceneFile); }

bool OpenSceneFromStream(ByteStream& stream) {
  if (!LoadSceneFile(stream)) return false;
  UpdateLightPositions();
  RenderSettings().shadowPlanes.ReadFromScene();
  return true;
}

bool OpenSceneFile(const FilePath& path) { return WithFile(path, OpenSceneFromStream); }

bool MergeSceneFile(ByteStream& stream, MergePictures pictures) {
  const ReadPurpose purpose =
      pictures == MergePictures::Load ? ReadPurpose::Merge : ReadPurpose::MergeWithoutPictures;
  const ScopeGuard keepCurrent([current = CurrentObject()] { SetCurrentObjectHandle(current); });

  std::optional<AddedFile> file = AddFile(stream, purpose);
  if (!file) return false;

  AnnounceFile(*file);
  if (!file->objects.empty()) Selection().SelectOnly(file->objects.front(), SelectScope::Self);
  Selection().InvalidateAllScreenBoxes();
  return true;
}

bool MergeSceneFileByPath(const FilePath& path, MergePictures pictures) {
  return WithFile(path, [pictures](ByteStream& file) { return MergeSceneFile(file, pictures); });
}

bool AskHostForFile(FilePath& path, int fileKind) {
  return AskHost(HostQuestionCode::FileMissing, {HostArgument(&path), fileKind}).value_or(0) != 0;
}

}  // namespace loomcast
