// Bad files and bad luck: a load repairs what it may, and otherwise changes nothing at all.

#include <algorithm>
#include <functional>
#include <new>

#include "engine/core/memory_stream.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/spline/spline_shape.h"
#include "tests/engine/scene_file/sample_scene.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/heap_failure.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene_file/scene_state.h"

namespace loomcast {
namespace {

using enum sw::ChunkType;
using testing::ElementsAre;
using testing::IsEmpty;

// Loads scene files that are cut short, damaged or interrupted, or that run out of memory, and
// compares the scene with a SceneState taken beforehand. RollBackTest runs the same tests for
// several formats, with opening and with merging, as each Way says. The refusal tests alter single
// fields of an encoded sample through Set and Damaged and expect the load to fail without a trace.
// The repair tests alter fields in the same manner, but expect the load to succeed with the bad
// value replaced or dropped.
struct Way {
  sw::Format format;
  bool merge;
};

/// Delivers a byte at a time, and raises the stop flag on the way.
class InterruptedStream : public ByteStream {
 public:
  InterruptedStream(const sw::Bytes& bytes, int bytesUntilStop)
      : source_(bytes), bytesUntilStop_(bytesUntilStop) {}

  // The count goes below zero only when more bytes are asked for than were allowed. A stream from
  // which exactly that many are read has not stopped.
  bool HasStopped() const { return bytesUntilStop_ < 0; }
  int64_t Length() const override { return source_.Length(); }
  bool SeekRead(int64_t offset, SeekOrigin origin) override {
    return source_.SeekRead(offset, origin);
  }
  int64_t TellRead() const override { return source_.TellRead(); }
  bool SeekWrite(int64_t, SeekOrigin) override { return false; }
  int64_t TellWrite() const override { return 0; }
  bool Write(std::span<const uint8_t>) override { return false; }

 private:
  // The bytes are delivered even by the read that causes the stop, so the loader can learn of it
  // from the flag alone. The flag is raised only by the read that takes the count below zero: with
  // 2 left, reads of one byte leave 1, 0 and -1, and the third raises it. Later reads find the
  // stream already stopped and do not raise it again.
  void ReadBeyondWindow(std::span<uint8_t> buffer) override {
    error_ = !source_.Read(buffer);
    const bool hadStopped = HasStopped();
    bytesUntilStop_ -= static_cast<int>(buffer.size());
    if (HasStopped() && !hadStopped) EngineStopFlag::Raise();
  }

  MemoryStream source_;
  int bytesUntilStop_;
};

// The scene in use and the file to be loaded are made to differ, so that anything a failed load
// leaves behind shows up in the comparison. `file` is encoded anew for each test in the format of
// its parameter.
class RollBackTest : public SceneFileTest, public testing::WithParamInterface<Way> {
 protected:
  /// A scene in use, with a free object slot, a selection and settings of its own.
  void Populate() {
    // Starting over makes the result the same each time, which matters because the allocation test
    // calls this before every run.
    Restart();
    sw::Scene own = SampleScene();
    own.settings = {};
    // The scene in use has wood as its background and the file has sky, so a background changed
    // too early would be noticed.
    own.pictures[kWood].background = true;
    ASSERT_TRUE(OpenScene(own));
    SelectAndMakeCurrent(FindObjectByName("Crate"));
    Named("Frame").flags.Set({ObjectFlag::InRegion, ObjectFlag::MarkedForDeletion});
  }

  /// The sample, with a picture to make, one that is missing, and another background.
  static sw::Bytes File(std::string missingFile = "NOWHERE.TGA") {
    sw::Scene scene = SampleScene();
    scene.pictures[kSky].background = true;
    const sw::PictureNumber missing = scene.AddPictureFile(std::move(missingFile));
    scene.AddMesh("Bare", sw::Quad()).Texture(missing);
    // The mirror and the environment below need images that the load makes itself, so a failure
    // must also undo those.
    scene.AddMesh("Mirror", sw::Quad()).Layer({missing, false, sw::Reflection::Mirror});
    scene.AddMesh("Ball", sw::Quad()).Layer({kWood, false, sw::Reflection::Environment});
    // Host pictures are added for the current layout alone, that is for formats 8 and 9 here.
    if (GetParam().format.layout == sw::Layout::Current)
      scene.AddMesh("Host", sw::Quad()).Texture(scene.AddHostPicture("In"));
    return Encode(scene, GetParam().format);
  }

  static bool Read(ByteStream& stream) {
    return GetParam().merge ? MergeSceneFile(stream, MergePictures::Load)
                            : OpenSceneFromStream(stream);
  }

  const sw::Bytes file = File();
};

TEST_P(RollBackTest, AFileCutAnywhereChangesNothing) {
  Populate();
  const SceneState before;
  // The hooks are recorded only after the scene has been filled, so its own loading does not
  // count.
  RecordingHooks hooks;
  // Every length from 0 to one byte short of the whole is tried. The assertions end the test at
  // the first change, since all later comparisons would fail as well.
  for (size_t size = 0; size < file.size(); ++size) {
    MemoryStream stream({file.data(), size});
    ASSERT_FALSE(Read(stream)) << size;
    ASSERT_EQ(before.FindChange(), "") << size;
  }
  // None of the failed loads may have told the hooks anything.
  EXPECT_THAT(hooks.calls, IsEmpty());

  const TempFolder folder;
  // The functions that take a path are tried with a single cut, one byte before the end.
  const FilePath cut =
      FilePath::From(folder.Write("cut.mdl", std::span(file).first(file.size() - 1)));
  EXPECT_FALSE(GetParam().merge ? MergeSceneFileByPath(cut, MergePictures::Load)
                                : OpenSceneFile(cut));

  // The whole file must load, which shows that the refusals above came from the cuts and not from
  // something else in the file.
  MemoryStream whole(file);
  EXPECT_TRUE(Read(whole));
}

TEST_P(RollBackTest, AStopAtAnyTimeChangesNothing) {
  Populate();
  const SceneState before;
  {
    // While the pictures are being found, when some have been made already.
    RecordingHost host;
    // The comma raises the flag first and then answers 1, so the stop comes in the middle of the
    // search for pictures.
    host.answer = [](const HostQuestion&) { return EngineStopFlag::Raise(), 1; };
    MemoryStream stream(file);
    ASSERT_FALSE(Read(stream));
    ASSERT_EQ(before.FindChange(), "");
  }
  // The stop comes 7 bytes later in each pass, until a load gets through without one. Nothing here
  // lowers the flag between the passes, so a stop in one load must not carry over into the next.
  for (int bytes = 0;; bytes += 7) {
    InterruptedStream stream(file, bytes);
    const bool read = Read(stream);
    // A load must fail exactly when its stream has stopped. This also catches a stop that comes
    // with the last bytes and goes unnoticed.
    ASSERT_EQ(read, !stream.HasStopped()) << bytes;
    if (read) break;
    ASSERT_EQ(before.FindChange(), "") << bytes;
  }
}

TEST_P(RollBackTest, EachFailedAllocationChangesNothing) {
  // A new scene too, whose light a load would replace.
  for (const bool populated : {true, false}) {
    // The state can only be taken once the scene has been prepared, and that happens anew for each
    // run, so it is filled in later by emplace.
    std::optional<SceneState> before;
    const int failures = FailEachAllocation(
        [&] {
          populated ? Populate() : Restart();
          before.emplace();
        },
        [&] {
          // Each run needs a new stream, because the one before has been read from.
          MemoryStream stream(file);
          return Read(stream);
        },
        [&](bool read) {
          EXPECT_FALSE(read);
          EXPECT_EQ(before->FindChange(), "");
          EXPECT_EQ(FindSceneFault(), "");
        });
    // Fewer failures would mean that the sweep had hardly reached the allocations of the load.
    EXPECT_GE(failures, 4);
  }
}

TEST_P(RollBackTest, EachFailedHeapAllocationChangesNothing) {
  // This one is not searched for: the standard library's folder listing aborts without memory.
  const sw::Bytes bytes = File(GetParam().format.layout == sw::Layout::Old ? "" : "MARBLE.PRO");
  for (const bool populated : {true, false}) {
    // The scene is prepared once for the whole sweep. That is enough because each failed load is
    // shown to have changed nothing before the next one starts.
    populated ? Populate() : Restart();
    const SceneState before;
    for (int nth = 1;; ++nth) {
      ASSERT_LE(nth, kMaxFailureRuns) << "every load met a failure";
      // The stream is made before the limit is set, so its own allocations are not among those
      // that can fail.
      MemoryStream stream(bytes);
      bool failed = false;
      const bool read = [&] {
        // The limit holds for this inner function alone and is put back when it returns, so the
        // checks afterwards can allocate freely.
        const ScopedValue failure(heapAllocationsLeft, nth);
        const bool outcome = Read(stream);
        // This has to be read before the limit is put back. A count of zero means that the failing
        // allocation was reached.
        failed = heapAllocationsLeft == 0;
        return outcome;
      }();
      // The sweep ends with the first load that is given all it asks for, which must succeed.
      if (read || !failed) {
        ASSERT_TRUE(read) << "a load that met no failure failed";
        // A sweep that ended after a few allocations would have tested next to nothing.
        EXPECT_GT(nth, 50);
        break;
      }
      // Besides being unchanged, the scene must have no inner fault, which is searched for
      // separately.
      ASSERT_EQ(before.FindChange(), "") << nth;
      ASSERT_EQ(FindSceneFault(), "") << nth;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, RollBackTest,
                         testing::Values(Way{{9}, false}, Way{{9}, true}, Way{{8}, true},
                                         Way{{7, sw::Layout::Old}, false},
                                         Way{{5, sw::Layout::Old}, false}),
                         [](const auto& way) {
                           // The names must be unique within the suite. They come out as Load9,
                           // Merge9, Merge8, Load7 and Load5.
                           return (way.param.merge ? "Merge" : "Load") +
                                  std::to_string(way.param.format.digit);
                         });

// Where the fields of the sample's first model, the slide, lie in the model chunk.
constexpr size_t kModel = 7;
// The model record takes 66 bytes, and each section after it starts with 5 bytes of its own, the
// first of which is its tag. This gives 7 + 66 + 5 = 78.
constexpr size_t kPolygon = kModel + 66 + 5;
// One polygon of 16 bytes and the next section's 5 bytes follow, which gives 99.
constexpr size_t kCorner = kPolygon + 16 + 5;
// In between lie four corners of 8 bytes and two sections of four 12-byte entries, each with 5
// bytes in front of the next, so the first slot is at 99 + 143 = 242. A change to the sample's
// first mesh would shift all these places.
constexpr size_t kSlot = kCorner + 4 * 8 + 5 + 4 * 12 + 5 + 4 * 12 + 5;

// The chunk has 5 bytes in front of its records of 161 bytes, so object 1 starts at 166. This is
// right for format 9 only.
constexpr size_t ObjectAt(size_t place) { return 5 + 161 * place; }
// These are offsets within an object's record, to be added to ObjectAt.
constexpr size_t kNextSibling = 131;
constexpr size_t kFirstChild = 133;

using Damage = std::function<void(sw::ChunkFile&)>;

// T decides how many bytes are overwritten, so it has to be given in full where a plain number
// would count as an int. The chunk, offset and value are captured by copy, because the function is
// called long after this one has returned.
template <typename T>
Damage Set(sw::ChunkType chunk, size_t offset, T value) {
  return [=](sw::ChunkFile& file) { Patch<T>(file.Body(chunk), offset, value); };
}

// The damage is done to the separate chunks and the file is joined afterwards, so a change to the
// number or size of chunks still gives a file that can be read up to the damage.
sw::Bytes Damaged(const Damage& damage, const sw::Scene& scene = SampleScene()) {
  sw::ChunkFile file = EncodeChunks(scene);
  damage(file);
  return file.Join();
}

using RefusalTest = SceneFileTest;

TEST_F(RefusalTest, RefusesEachKindOfDamage) {
  // Each case changes one thing. Many values are the first that is out of range: a quad has
  // vertices 0 to 3, so vertex 4 is refused, and so are 5 corners where the model has 4.
  const std::pair<const char*, Damage> cases[] = {
      {"digit too low", [](auto& file) { file.digit = 4; }},
      {"digit too high", [](auto& file) { file.digit = 10; }},
      {"unknown marker", [](auto& file) { file.marker = -3; }},
      {"object size 161", [](auto& file) { file.recordSizes[0] = 161; }},
      {"model size 0", [](auto& file) { file.recordSizes[1] = 0; }},
      {"81 chunks", [](auto& file) { file.chunks.resize(81); }},
      {"two object chunks",
       [](auto& f) {
         // The new chunk gets its copy of the body before the list grows, so moving the list does
         // not disturb it.
         f.chunks.push_back({Objects, f.Body(Objects)});
       }},
      {"no models", [](auto& file) { file.Remove(Models); }},
      {"negative record count", Set<int32_t>(RecordCounts, 8, -1)},
      {"nine cameras", Set<int32_t>(RecordCounts, 28, 9)},
      {"unknown length unit", Set<int16_t>(Settings, 8, 8)},
      {"negative model count", Set<int32_t>(Models, 1, -64)},
      {"huge model count", Set<int32_t>(Models, 1, 0x7FFFFFFF)},
      {"wrong section tag", Set<uint8_t>(Models, kPolygon - 5, 3)},
      {"more model slots than slots", Set<uint8_t>(Models, kModel + 58, 2)},
      {"more corners than the model has", Set<uint16_t>(Models, kPolygon, 5)},
      {"slot run past the model's", Set<uint16_t>(Models, kPolygon + 4, 2)},
      {"vertex past the model's", Set<uint16_t>(Models, kCorner, 4)},
      {"coordinate past the model's", Set<int32_t>(Models, kCorner + 2, 4)},
      {"negative coordinate index", Set<int32_t>(Models, kCorner + 2, -1)},
      {"negative object count", Set<int32_t>(Objects, 1, -184)},
      {"model number 0", Set<uint16_t>(Objects, ObjectAt(1) + 125, 0)},
      {"model number past the file's", Set<uint16_t>(Objects, ObjectAt(1) + 125, 6)},
      {"unknown object type", Set<uint16_t>(Objects, ObjectAt(0) + 137, 9 << 9)},
      {"an object after the last", Set<uint16_t>(Objects, ObjectAt(5) + kNextSibling, 0xFFFF)},
      {"negative picture count", Set<int16_t>(Pictures, 0, -1)},
      {"picture name of 81 bytes", Set<uint16_t>(Pictures, 2, 81)},
      {"picture block too short", Set<uint16_t>(Pictures, 24, 14)},
      {"negative material count", Set<int16_t>(sw::ChunkType::Materials, 0, -1)},
      {"mask past the materials", Set<uint16_t>(sw::ChunkType::Materials, 8, 4)},
      {"shape of no object", Set<int16_t>(Splines, 2, 8)},
      {"negative point count", Set<int16_t>(Splines, 14, -1)},
      {"negative points per row", Set<int16_t>(Splines, 16, -1)},
      {"no tag before the points", Set<uint16_t>(Splines, 84, 6)},
      {"negative light count", Set<int16_t>(Lights, 0, -1)},
      {"light record for a mesh", Set<int16_t>(Lights, 2, 1)},
      {"camera record for a light", Set<int16_t>(sw::ChunkType::Cameras, 2, 6)},
      {"camera of no object", Set<int16_t>(sw::ChunkType::Cameras, 2, -1)},
  };
  // A scene is opened first, so that a refused load has something it could spoil.
  ASSERT_TRUE(OpenScene(SampleScene()));
  const SceneState before;
  for (const auto& [name, damage] : cases) {
    // A load that wrongly succeeds is noted by name, while a changed scene ends the test, because
    // it would make every later comparison fail.
    EXPECT_FALSE(OpenScene(Damaged(damage))) << name;
    ASSERT_EQ(before.FindChange(), "") << name;
  }
}

TEST_F(RefusalTest, TellsWhatIsWrongAndWhere) {
  EXPECT_FALSE(OpenScene(Damaged([](auto& file) { file.digit = 4; })));
  EXPECT_EQ(LastSceneFileProblem().what, "it is not a scene file of a format that can be read");
  EXPECT_EQ(LastSceneFileProblem().offset, 0);

  // The objects moved to the end of the file and cut short: their chunk starts 6 bytes before it.
  sw::ChunkFile file = EncodeChunks(SampleScene());
  const auto objects = std::ranges::find(file.chunks, Objects, &sw::Chunk::type);
  ASSERT_NE(objects, file.chunks.end());
  // This moves the one chunk to the end and keeps the order of the others.
  std::rotate(objects, objects + 1, file.chunks.end());
  // The six bytes are the 5 in front of the records and a single byte of the first object. As
  // nothing follows them, the chunk starts at the file's size less 6.
  file.chunks.back().body.resize(6);
  const sw::Bytes cut = file.Join();
  EXPECT_FALSE(OpenScene(cut));
  EXPECT_EQ(LastSceneFileProblem().what, "its objects chunk, which starts at byte " +
                                             std::to_string(cut.size() - 6) +
                                             ", is damaged or cut short");

  ASSERT_TRUE(OpenScene(SampleScene()));
  // A load that succeeds clears the report of the one before.
  EXPECT_EQ(LastSceneFileProblem().what, "");
}

TEST_F(RefusalTest, RefusesWhatTheSceneCannotHold) {
  const auto chain = [](int depth) {
    sw::Scene scene;
    sw::Parent* parent = &scene;
    // Each group is added to the one before, so `depth` is also the number of levels.
    for (int i = 0; i < depth; ++i) parent = &parent->AddGroup("Link");
    return scene;
  };
  sw::Scene hugeShape = SampleScene();
  // One point more than the limit is enough to be refused.
  hugeShape.AddGroup("Curve").spline.emplace().points.resize(kScratchControlPoints + 1);

  const SceneState before;
  EXPECT_FALSE(OpenScene(chain(501)));
  EXPECT_FALSE(OpenScene(hugeShape));
  EXPECT_FALSE(MergeScene(Damaged([](auto& file) { file.chunks.resize(14); })));
  EXPECT_EQ(before.FindChange(), "");
  // A chain of 500 groups is the deepest that is accepted, as 501 is refused above. This comes
  // last because it replaces the scene that `before` describes.
  EXPECT_TRUE(OpenScene(chain(500)));
}

using RepairTest = SceneFileTest;

TEST_F(RepairTest, MarkersThatNothingFollowsLeaveNoLinks) {
  sw::Scene scene;
  scene.AddGroup("A").AddGroup("B");
  ASSERT_TRUE(OpenScene(Damaged(
      [](sw::ChunkFile& file) {
        // Both links are set to 1, which claims a sibling after A and a child under B. The file
        // holds no object for either, so the tree must come out as it was built.
        for (const size_t link : {ObjectAt(0) + kNextSibling, ObjectAt(1) + kFirstChild})
          Patch<uint16_t>(file.Body(Objects), link, 1);
      },
      scene)));
  EXPECT_EQ(DescribeTree(), "- A(B)");
}

TEST_F(RepairTest, ASlotPastTheMaterialsTakesTheScenesFirst) {
  ASSERT_TRUE(OpenScene(SampleScene()));
  // The first model's slot is given number 4, which lies past the materials of the file.
  ASSERT_TRUE(OpenScene(Damaged(Set<uint16_t>(Models, kSlot, 4))));
  EXPECT_THAT(MeshNamed("2").slots, ElementsAre(MaterialId(0)));
}

TEST_F(RepairTest, AStaleFirstSlotIsReportedToTheHost) {
  RecordingHost host;
  ASSERT_TRUE(OpenScene(SampleScene()));
  // The undamaged sample causes no question, so those counted below come from the damage.
  EXPECT_THAT(host.questions, IsEmpty());

  // Past the model's one slot, by far or by one.
  for (const uint16_t firstSlot : {40, 1}) {
    // The questions are cleared in each pass, so that each value has to cause exactly one of its
    // own.
    host.questions.clear();
    ASSERT_TRUE(OpenScene(Damaged(Set<uint16_t>(Models, kPolygon + 2, firstSlot))));
    EXPECT_EQ(LayersOf("2", 0).at(0).picture, sky) << firstSlot;
    EXPECT_THAT(host.questions, ElementsAre(HostQuestionCode::SlotsRepaired)) << firstSlot;
  }
}

TEST_F(RepairTest, TheFirstPolygonContinuesNoneAndAPartnerPastTheMaterialsIsDropped) {
  ASSERT_TRUE(OpenScene(SampleScene()));
  // The flag word lies 10 bytes into the polygon's record. The partner lies 105 bytes into the
  // material's record, after the 2 bytes of the chunk's count.
  ASSERT_TRUE(OpenScene(Damaged([](sw::ChunkFile& file) {
    // The slide's polygon says it is a further contour of one before it.
    Patch<uint16_t>(file.Body(Models), kPolygon + 10, 0x02);
    // The first material's partner lies past the file's materials.
    Patch<uint16_t>(file.Body(sw::ChunkType::Materials), 2 + 105, 99);
  })));
  ASSERT_FALSE(MeshNamed("2").polygons.empty());
  EXPECT_FALSE(MeshNamed("2").polygons[0].flags.Has(PolygonFlag::FurtherContour));
  // The name is qualified because `using enum` above also brings in a chunk type called Materials.
  for (const MaterialRecord& material : loomcast::Materials()) {
    // The empty handle is tested first, so that an index is asked only of a partner that exists.
    EXPECT_TRUE(!material.partner || material.partner.Index() < MaterialCount());
  }
}

TEST_F(RepairTest, MissingChunksCostOnlyWhatTheyHeld) {
  ASSERT_TRUE(OpenScene(SampleScene()));
  // The materials are copied, since the next load works on the list they came from.
  const std::vector<MaterialRecord> materials(loomcast::Materials().begin(),
                                              loomcast::Materials().end());
  ASSERT_TRUE(OpenScene(Damaged([](sw::ChunkFile& file) {
    file.Remove(sw::ChunkType::Materials);
    file.Remove(Lights);
    Patch<uint16_t>(file.Body(Splines), 4, 9);  // Not a shape's tag.
  })));

  // Without a materials chunk the scene keeps the materials it had, but the newly loaded meshes do
  // not use them, as the empty slots below show.
  EXPECT_TRUE(std::ranges::equal(loomcast::Materials(), materials));
  EXPECT_THAT(MeshNamed("2").slots, IsEmpty());
  EXPECT_FALSE(Named("5").splineShape);
  // The lamp still gets a light although the chunk with its values is gone.
  EXPECT_EQ(Named("7").Light(), LightId(1));
}

}  // namespace
}  // namespace loomcast
