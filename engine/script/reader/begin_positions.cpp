/*
 * Reads stored object and camera records from a stream and writes them over the scene's live ones,
 * matched by name. LoadBeginPositions checks the names and the version, then BeginPositionLoader
 * goes through the stream in its fixed order: the main camera's name, the objects, the cameras.
 * Both kinds of entry share isApplying_, which turns on at the first difference and stays on, so a
 * later entry is applied even if it matches the scene.
 */
#include "engine/script/reader/begin_positions.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/camera/view.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene_file/records/object_codecs.h"
#include "engine/script/motion/axis.h"
#include "engine/script/playback/transforms.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

constexpr int kOldestVersion = 2;
constexpr int kFirstVersionWithCameras = 4;
constexpr int kNewestVersion = 5;

bool IsWithin(const Matrix4& a, const Matrix4& b, double tolerance) {
  return std::ranges::equal(a.m, b.m,
                            [=](double x, double y) { return std::abs(x - y) <= tolerance; });
}

bool IsNear(const Matrix4& a, const Matrix4& b) {
  return std::ranges::equal(a.m, b.m, [](double x, double y) { return IsNearZero(x - y); });
}

/// The target distance aside.
bool HaveSameView(const CameraRecord& a, const CameraRecord& b) {
  return IsNear(a.placement, b.placement) && IsNear(a.orientation, b.orientation) &&
         IsNearZero(a.eye - b.eye) && IsNearZero(a.lens - b.lens);
}

// Looking up an object's name must lead back to that same object. When two share a name, the
// lookup for at least one of them gives the other.
bool AreNamesUnique() {
  return std::ranges::all_of(ObjectsInUse(), [](ObjectId object) {
    return FindObjectByName(GetSceneObject(object).name) == object;
  });
}

/// Before cameras had records of their own, they kept their numbers in fields of their object.
CameraRecord OldCameraOf(const ObjectRecord& stored) {
  // The orientation keeps the default of a new record. With a pivot of x 20 and y 120, the last
  // component of the eye is 120 and the target distance is 100.
  CameraRecord camera;
  camera.placement = stored.matrix;
  camera.eye = {stored.highlightStrength, stored.highlightSize, stored.pivot.y};
  camera.targetDistance = stored.pivot.y - stored.pivot.x;
  camera.lens = stored.oldPictureNumbers;
  camera.kind = CameraKind::Ordinary;
  return camera;
}

void ApplyCamera(ObjectId object, CameraRecord stored) {
  const CameraId slot = GetSceneObject(object).Camera();
  const std::optional<CameraRecord> live = ReadCamera(slot);
  if (!live || !IsWithinSceneLimits(stored)) return;
  // The owning object and the icon scale stay those of the live record; the rest comes from the
  // stored one.
  stored.object = live->object;
  stored.iconScale = live->iconScale;
  WriteCamera(slot, stored);
  // The current view has to be set up again when the camera it looks through has changed.
  if (object == CurrentCameraObject()) LookThroughCamera(object);
}

class BeginPositionLoader {
 public:
  BeginPositionLoader(ByteStream& stream, int version) : stream_(stream), version_(version) {}

  BeginPositionsResult Load() {
    const ObjectName mainCameraName = ReadName();
    const int objectCount = ReadCount();
    for (int i = 0; i < objectCount && !stream_.Error(); ++i) ReadObject();
    // A cut counts as Done even if no entry was applied before it, and leaves the main camera
    // alone.
    if (stream_.Error()) return BeginPositionsResult::Done;

    const int cameraCount = version_ >= kFirstVersionWithCameras ? ReadCount() : 0;
    for (int i = 0; i < cameraCount && !stream_.Error(); ++i) ReadCameraEntry();

    const ObjectId mainCamera = FindObjectByName(mainCameraName);
    if (GetSceneObject(mainCamera).IsCamera()) Cameras().mainCamera = mainCamera;
    return isApplying_ ? BeginPositionsResult::Done : BeginPositionsResult::NothingDiffered;
  }

 private:
  // Version 5 goes with record format 3, versions 3 and 4 with format 2, and version 2 with format
  // 1.
  RecordFormat Format() const { return {version_ == kNewestVersion ? 3 : version_ == 2 ? 1 : 2}; }

  ObjectName ReadName() {
    // A name takes 32 bytes in version 5 and 9 before that. The rest of the field stays zero, and
    // the view covers all 32 bytes either way.
    std::array<uint8_t, 32> field{};
    stream_.Read(std::span(field).first(version_ == kNewestVersion ? 32 : 9));
    return std::string_view(reinterpret_cast<const char*>(field.data()), field.size());
  }

  /// Each count follows a word that means nothing.
  int ReadCount() {
    stream_.ReadInt16();
    return stream_.ReadInt16();
  }

  bool DiffersFromBeginPosition(const ObjectRecord& live, const ObjectRecord& stored) const {
    if (live.type == ObjectType::SpecialCamera) return false;
    if (live.type == ObjectType::Camera) {
      const CameraRecord camera = CameraRecordAt(live.Camera());
      if (version_ >= kFirstVersionWithCameras) {
        return !HaveSameView(camera, CameraRecordAt(CameraId(stored.typeIndex)));
      }
      // The old numbers hold no orientation, so the live camera must have the default one to count
      // as unchanged.
      const CameraRecord old = OldCameraOf(stored);
      return !HaveSameView(camera, old) || !IsWithin(camera.orientation, Matrix4(), 0.00001) ||
             std::abs(camera.targetDistance - old.targetDistance) > 0.00001;
    }
    if (!IsNear(live.matrix, stored.matrix) || live.colour != stored.colour) return true;
    // A light is judged by matrix and colour alone. For the others the highlight strength must
    // match exactly, while its size may be off by 0.0001.
    return live.type != ObjectType::Light &&
           (live.highlightStrength != stored.highlightStrength ||
            std::abs(live.highlightSize - stored.highlightSize) > 0.0001 ||
            !IsNearZero(live.pivot - stored.pivot) || live.IsVisible() != stored.IsVisible());
  }

  void ApplyObject(ObjectId object, const ObjectRecord& stored) const {
    if (stored.type == ObjectType::Camera && version_ < kFirstVersionWithCameras) {
      return ApplyCamera(object, OldCameraOf(stored));
    }
    // An entry with too large a matrix is dropped whole, colour included, but isApplying_ stays on
    // for those after it.
    if (!IsWithinSceneLimits(stored.matrix)) return;
    ObjectRecord& live = GetSceneObject(object);
    live.matrix = stored.matrix;
    live.colour = stored.colour;
    if (stored.type == ObjectType::Light) return;
    live.highlightStrength = stored.highlightStrength;
    live.highlightSize = stored.highlightSize;
    live.pivot = stored.pivot;
    live.flags.Set(ObjectFlag::Visible, stored.IsVisible());
  }

  void ReadObject() {
    // Decoding comes before the name lookup, so an entry for an unknown object still uses up its
    // bytes and the next one starts in the right place.
    ObjectRecord stored = DecodeObjectRecord(stream_, Format());
    const ObjectId object = FindObjectByName(stored.name);
    if (stream_.Error() || !object) return;
    // Moves the light by the opposite of its own position, such as -10, 0, -5 for one at 10, 0, 5.
    // Doing it here makes the comparison and the applied matrix agree.
    if (stored.type == ObjectType::Light && version_ < kNewestVersion) {
      stored.matrix.Translate(-stored.matrix.GetTranslation());
    }
    isApplying_ = isApplying_ || DiffersFromBeginPosition(GetSceneObject(object), stored);
    if (isApplying_) ApplyObject(object, stored);
  }

  void ReadCameraEntry() {
    const ObjectId object = FindObjectByName(ReadName());
    const CameraRecord stored = DecodeCameraRecord(stream_, Format());
    const std::optional<CameraRecord> live = ReadCamera(GetSceneObject(object).Camera());
    if (stream_.Error() || !live) return;
    // HaveSameView leaves out the kind and the target distance, so they are tested here.
    isApplying_ = isApplying_ || !HaveSameView(*live, stored) || live->kind != stored.kind ||
                  !IsNearZero(live->targetDistance - stored.targetDistance);
    if (isApplying_) ApplyCamera(object, stored);
  }

  ByteStream& stream_;
  int version_;
  bool isApplying_ = false;
};

}  // namespace

BeginPositionsResult LoadBeginPositions(ByteStream& stream) {
  if (!AreNamesUnique()) return BeginPositionsResult::Done;
  const int version = stream.ReadInt16();
  // Tested before the version, so that a stream too short to hold one gives Failed and not the
  // Done of an ignored file.
  if (stream.Error()) return BeginPositionsResult::Failed;
  if (version < kOldestVersion || version > kNewestVersion) return BeginPositionsResult::Done;
  return BeginPositionLoader(stream, version).Load();
}

}  // namespace loomcast
