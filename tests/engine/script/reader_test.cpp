/*
 * Feeds script text to the reader and checks what it leaves behind: motion commands per interval,
 * timing, snapshots and loaded objects. Tests either call Animate, where | separates the lines of
 * an interval, or join ObjectBlock text to a head and pass it to ReadScriptText. Reader works on
 * one box built in memory, while ReaderWithFiles gets its objects from an encoded scene in a
 * stream or a temporary folder. Script and scene are shared state, so a second read within a test
 * meets whatever the first one left.
 */
#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/current_object.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/timing.h"
#include "engine/script/reader/hierarchy_block.h"
#include "engine/script/reader/script_reader.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"
#include "engine/script/text/file_reference.h"
#include "platform/file_system.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/script/script_fixture.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {
namespace {

using enum MotionCommandCode;
using Stored = std::vector<std::pair<MotionCommandCode, float>>;

class Reader : public ScriptTest {
 protected:
  // Flattens interval 0 of the box in stored order. Easing, axis and target are dropped, so tests
  // about those use CommandsAt directly.
  Stored StoredCommands() const {
    Stored stored;
    for (const MotionCommand& command : CommandsAt(box, 0)) {
      stored.emplace_back(command.code, command.value);
    }
    return stored;
  }

  ObjectId box = Named("Box", AddBox());
};

TEST_F(Reader, TurnsEachCommandIntoChannels) {
  // ColT with DELTA 100 has only 60 left above this 40, so 60 is stored; the -5 after it fits as
  // it is. The rows share the box, so the 40 has to survive the reads before that row.
  GetSceneObject(box).colour.transparency = 40;
  const std::string axis = "POINT1 0 0 0|POINT2 0 1 0|";
  // Percentages are converted: colour 100 becomes 255 and -20 becomes -51, SCALE 150 becomes 1.5,
  // and Zoom with SCALE 50 becomes the reciprocal 2. A DELTA of 0 or a SCALE of 100 yields no
  // command. When two DELTA lines follow one Move, the later wins, so MoveX ends at 2. An unknown
  // command such as Wobble is skipped with its DELTA and does not fail the read.
  const std::pair<std::string, Stored> cases[] = {
      {"Move|DELTA 1 0 -3", {{MoveX, 1}, {MoveZ, -3}}},
      {"zmove|DELTA 0 0 0", {}},
      {"Dolly|DELTA 0 2 3", {{TrackY, 2}, {Dolly, 3}}},
      {"Stretch|SCALE 150 100 50", {{ViewScaleX, 1.5}, {ViewScaleZ, 0.5}}},
      {"SclY|SCALE 25|Scale|SCALE 200 100 100", {{StretchY, 0.25}, {ViewScaleX, 2}}},
      {"Zoom|SCALE 50|Zoom|SCALE 0", {{Zoom, 2}}},
      {"color|DELTA 100 0 -20 7", {{Red, 255}, {Blue, -51}, {Transparency, 7}}},
      {"ColT|DELTA 100|ColT|DELTA -5", {{Transparency, 60}, {Transparency, -5}}},
      {"highlight|DELTA 50 60|HWid|DELTA 100", {{Shine, 0.5}, {Roughness, 10}, {Roughness, 0}}},
      {"BEGCMD|  Rev X \"note\"\r|" + axis + "ANGLE 12 deg|ENDCMD", {{Revolve, 12}}},
      {"Pan|ANGLE 10 20|Tilt|ANGLE 10 20", {{Pan, 20}, {Tilt, 10}}},
      {"LocalRotate|" + axis + "ANGLE 90|CAng|DELTA 0.5", {{ConeAngle, 0.5}}},
      {"Show Obj|Hide Imag", {{Hide, 0}}},
      {"Wobble|DELTA 1|Actv|Prsp|Hide|DELTA 4", {{Perspective, 4}}},
      {"MovX|DELTA 3e38|Move|DELTA 1 0 0|# note|DELTA 2 0 0", {{MoveX, 3e38f}, {MoveX, 2}}},
  };
  for (const auto& [body, expected] : cases) {
    ASSERT_TRUE(Animate("Box", {body})) << body;
    EXPECT_EQ(StoredCommands(), expected) << body;
  }
}

// The same block is read under three heads because the version decides the code. Without a version
// line, Revolve and Pan about the z axis change sign, 30 to -30, while Rotate does not. Version 4
// keeps the sign and is the one head here that turns TrkY into OldTrackY.
TEST_F(Reader, OldVersionsMeanOtherCommands) {
  const std::string inDepth = "|POINT1 0 0 0|POINT2 0 0 1|ANGLE 30|";
  const std::string block = ObjectBlock(
      "Box", {"Revolve" + inDepth + "Pan" + inDepth + "Rotate" + inDepth + "TrkY|DELTA 1"});
  const std::pair<std::string, Stored> cases[] = {
      {"", {{RevolveAboutPoints, -30}, {OldPan, -30}, {Rotate, 30}, {TrackY, 1}}},
      {"ScriptVersion 4\n", {{RevolveAboutEye, 30}, {OldPan, 30}, {Rotate, 30}, {OldTrackY, 1}}},
      {"scriptversion 5\n", {{Revolve, 30}, {Pan, 30}, {Rotate, 30}, {TrackY, 1}}},
  };
  for (const auto& [head, expected] : cases) {
    ASSERT_TRUE(ReadScriptText(head + block));
    EXPECT_EQ(StoredCommands(), expected) << head;
  }
}

TEST_F(Reader, OnlyTheFirstChannelGetsTheWrittenEasing) {
  // DELTA 0 1 1 under Move yields MoveY and MoveZ: MoveY takes the written 10 20, and MoveZ falls
  // back to kDefaultSpline. At the end, TENS 0.5 alone selects a spline, and the reader fills in
  // 50 and 0.
  ASSERT_TRUE(Animate("Box", {"Move|accelerate 10 20|DELTA 0 1 1|MovY|DELTA 1|spline 1 1 1|"
                              "MovX|DELTA 1|HShn|DELTA 1|TENS 0.5"}));
  std::vector<EasingRecord> easings;
  for (const MotionCommand& command : CommandsAt(box, 0)) easings.push_back(command.easing);
  const EasingRecord written{EasingMode::Accelerate, 10, 20, 0};
  EXPECT_THAT(easings, testing::ElementsAre(written, kDefaultSpline, written, kDefaultAcceleration,
                                            EasingRecord{EasingMode::Spline, 0.5, 50, 0}));
}

TEST_F(Reader, UnitsScaleDistancesAndPointsButNotAngles) {
  // DELTA 1 and the point at y 1 make each stored number equal to the unit factor. For cm, M and
  // ft that is the length in feet times 40. SCALE 0.5 without a SYSTEM gives 20, and SCALE 2
  // doubles ud to 80 but leaves ft at 40 and au at 1.
  const std::pair<std::string, float> cases[] = {
      {"SYSTEM cm", 0.0328084f * 40}, {"SYSTEM M", 3.28084f * 40}, {"SYSTEM ud\nSCALE 2", 80},
      {"SYSTEM ft\nSCALE 2", 40},     {"SYSTEM au\nSCALE 2", 1},   {"SCALE 0.5", 20}};
  for (const auto& [units, scale] : cases) {
    ASSERT_TRUE(
        ReadScriptText("UNITS\n" + units + "\nENDUNITS\n" +
                       ObjectBlock("Box", {"MovX|DELTA 1|Rot|POINT1 0 0 0|POINT2 0 1 0|ANGLE 9"})));
    const MotionCommands commands = CommandsAt(box, 0);
    EXPECT_FLOAT_EQ(commands.at(0).value, scale) << units;
    EXPECT_FLOAT_EQ(commands.at(1).axis.to.y, scale) << units;
    EXPECT_EQ(commands.at(1).value, 9);
  }
}

TEST_F(Reader, TargetMorphsAndEffectsJournalTheBaseMesh) {
  // In the second interval the first target wins. The later TARGET is dropped, and so is the Hide
  // between TMet and its TARGET, which leaves one command.
  ASSERT_TRUE(Animate("Box", {"TMet|TARGET \"\"|spline 0 0 0|Efx \"\"|ENDEFX",
                              "TMet|Hide|TARGET \"Q:\\art\\vase\"|TMet|TARGET \"second\""}));
  const MotionCommands first = CommandsAt(box, 0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(first[0].IsContinuation() && first[1].IsContinuation());
  EXPECT_EQ(first[0].easing, kDefaultAcceleration);

  const MotionCommands second = CommandsAt(box, 1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].target.Format(), "Q:\\art\\vase.obf");
  EXPECT_TRUE(FindJournalledModel(box, JournalledModel::Base));
}

TEST_F(Reader, ATargetWithoutADriveStaysOnTheDriveOfTheRead) {
  ASSERT_TRUE(Animate("Box", {"TMet|TARGET \"\\art\\vase\""}));
  EXPECT_EQ(CommandsAt(box, 0).at(0).target.drive, GetCurrentFolder()->front());
}

TEST_F(Reader, AFailureLeavesNoScript) {
  const std::string opening = "OBJECT \"Box\"\nKEYFRAME\nINTERVAL\n";
  // Each text breaks a rule, such as Move with two numbers instead of three, a value beyond the
  // float range or a TARGET without quotes. The first three open with HEADER, so a script has
  // already begun when they fail.
  for (const std::string& text : {
           std::string("HEADER 1\nNonsense\n"),
           std::string("HEADER 1\nScriptVersion 7.5\n"),
           std::string("HEADER 1\nBegPosition \"missing\"\n"),
           opening + "Move\nDELTA 1 2\nENDINTERVAL\n",
           opening + "Move\nENDINTERVAL\nENDOBJECT\n",
           opening + "MovX\nDELTA 1\n",
           opening + "MovX\nDELTA 1e39\nENDINTERVAL\n",
           opening + "highlight\nDELTA 1 1\nTENS 0\nENDINTERVAL\n",
           opening + "TMet\nTARGET bare\nENDINTERVAL\n",
           opening + "Efx \"x\"\nbegrad 1\n",
       }) {
    EXPECT_FALSE(ReadScriptText(text)) << text;
    EXPECT_FALSE(Script().active);
    // The rows share one scene, so a record leaked by an earlier row would be counted here too.
    EXPECT_EQ(MotionRecordsInUse(), 0);
    EXPECT_EQ(GetSceneObject(box).firstMotionRecord, kNoMotionRecord);
  }
}

TEST_F(Reader, RunningOutOfMemoryOrBeingStoppedFails) {
  // Every run with a failed allocation has to return false and leave no active script. The count
  // proves that at least three such runs took place.
  const int failures =
      FailEachAllocation([] {}, [] { return Animate("Box", {"TMet|TARGET \"\""}); },
                         [](bool read) { EXPECT_FALSE(read || Script().active); });
  EXPECT_GT(failures, 2);

  RecordingHost host;
  // False for the first two questions makes the reader ask again; true at the third ends the
  // attempt.
  host.answer = [&](const HostQuestion&) { return host.questions.size() == 3; };
  EXPECT_FALSE(ReadScriptText("BegPosition \"missing\"\n"));
  EXPECT_EQ(host.questions, std::vector(3, HostQuestionCode::ScriptNotOpened));
}

TEST_F(Reader, HeaderLinesSetTheTimeScaleOnceTheScriptHasBegun) {
  // IntTime and SceneTime come before HEADER here and leave the scale at 1. TRAILER x holds no
  // number, which counts as 0.
  ASSERT_TRUE(ReadScriptText("IntTime 90\nSceneTime 4\nHEADER 1.5\nTRAILER x\nModelName \"m\"\n"));
  EXPECT_EQ(TimeScale(), 1);
  EXPECT_EQ(Script().headerTime, 1.5);
  EXPECT_EQ(Script().trailerTime, 0);

  // IntTime 60 spreads over 60 frames what takes 30 at scale 1, so the scale is 2 and FRAMES 15
  // becomes 15 / 60 * 100 = 25. After the interval, IntTime 6 leaves the scale alone and sets the
  // default duration to 6 / 60 * 100 = 10. IntTime 0 changes nothing.
  ASSERT_TRUE(ReadScriptText("HEADER 0\nIntTime 60\n" + ObjectBlock("Box", {"FRAMES 15"}) +
                             "IntTime 6\nIntTime 0"));
  EXPECT_EQ(TimeScale(), 2);
  EXPECT_EQ(SceneLengthInFrames()->duration, 25);
  EXPECT_EQ(Script().defaultDuration, 10);
}

TEST_F(Reader, SceneKeysGoToTheHostAndBeginNoScript) {
  struct : RecordingHost {
    void TakeSceneSettings(const SceneSettings& settings) override { taken.push_back(settings); }
    std::vector<SceneSettings> taken;
  } host;
  // Colors alone hands nothing to the host: taken holds just the settings of the second read.
  ASSERT_TRUE(ReadScriptText("Colors 8\n"));
  ASSERT_TRUE(
      ReadScriptText("MovieType FLIC\nMovieFormat 1\nColors 2\nMovieXRes 3\nWorkingAreaXRes 4\n"
                     "WorkingAreaYRes 5\nSceneLength 6.5\nPause 7\nFrameRate 8\nInOut IN\n"));
  EXPECT_THAT(host.taken,
              testing::ElementsAre(SceneSettings{"FLI", 1, 2, 3, 4, 5, 6.5, 7, 8, "IN"}));
  EXPECT_FALSE(Script().active);

  // What a text without a script leaves behind must not disturb the next one.
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 1"}));
  EXPECT_EQ(StoredCommands(), (Stored{{MoveX, 1}}));
}

TEST_F(Reader, FindsObjectsByNameAndSkipsTheRest) {
  const ObjectId idle = AddBox();
  const ObjectId camera = Named("", CurrentCameraObject());
  // The block with the unquoted name is skipped up to its ENDOBJECT, so its Nonsense does no harm,
  // although the same word at the top level fails a read.
  ASSERT_TRUE(ReadScriptText(
      ObjectBlock("box", {"Hide"}) + ObjectBlock(std::string(900, 'x'), {"Hide"}) +
      "OBJECT Box\nNonsense\nENDOBJECT\n" + ObjectBlock("camera", {"DURATION 70|Zoom|SCALE 50"}) +
      "OBJECT \"Box\"\nKEYFRAME\nINTERVAL\nShow\nENDINTERVAL\nENDOBJECT\n"));

  EXPECT_EQ(StoredCommands(), (Stored{{Show, 0}}));
  EXPECT_EQ(CommandsAt(camera, 0).size(), 1u);
  EXPECT_EQ(GetMotionRecord(FirstInterval(idle)).value, 100);
  EXPECT_EQ(GetMotionRecord(FirstInterval(idle)).code, OpenInterval);

  // Only a block that ends with a keyframe has a motion path.
  EXPECT_TRUE(Snapshots().initial.Object(camera)->flags.Has(ObjectFlag::HasMotionPath));
  EXPECT_FALSE(GetSceneObject(box).flags.Has(ObjectFlag::HasMotionPath));
}

TEST_F(Reader, HierarchyLinksMatchByPosition) {
  const ObjectId second = AddBox();
  const ObjectId root = AddGroup({box, second});
  AddBox();
  // Numbers tie the links together, not names. Link 7 comes first and matches root, its SON 5 is
  // box, and SUC 6 under link 5 leads to second. Link 8 would stand beside root, where nothing is
  // matched, so it gets no object. SUC 5 under link 6 closes a circle that the matching has to
  // survive. LINK 1 before LINKS and LINK 9 after the announced four are ignored.
  const std::string text =
      "SON 1\nLINK 1 early\nLINKS 4\nLINK 7 \"Wrong name\"\nSON 5\nSUC 8\nLINK 6 b\nSUC 5\n"
      "LINK 5 \"" +
      std::string(200, 'n') + "\"\nSUC 6\nLINK 8 c\nLINK 9 extra\nSON 7\n";
  MemoryStream stream({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  ScriptLines lines(stream);
  std::vector<HierarchyLink> links = ReadHierarchyLinks(lines);
  MatchHierarchyLinks(links, root);

  std::vector<ObjectId> objects;
  for (const HierarchyLink& link : links) objects.push_back(link.object);
  EXPECT_THAT(objects, testing::ElementsAre(root, second, box, ObjectId()));
  EXPECT_EQ(links[0].name, "Wrong name");
}

TEST_F(Reader, AHierarchyBlockCentresThePivotOfTheCurrentObject) {
  const ObjectId root = AddGroup({Named("Far", AddBox({{2, 2, 2}, {4, 6, 8}}))});
  // The hierarchy block works on the current object, so this comes before the read. The middle of
  // 2 2 2 and 4 6 8 gives the pivot 3 4 5.
  SetCurrentObject(root);
  ASSERT_TRUE(ReadScriptText("ScriptVersion 7\nHEADER 0\nHIERARCHY\nLINKS 0\nENDHIERARCHY\n" +
                             ObjectBlock("Far", {"MovX|DELTA 5"})));
  EXPECT_EQ(GetSceneObject(root).pivot, (Vec3{3, 4, 5}));
  PoseAt(30);
  EXPECT_EQ(GetSceneObject(FindObjectByName("Far")).matrix.GetTranslation().x, 5);
}

class ReaderWithFiles : public ScriptTest {
 protected:
  static scene_writer::Bytes CubeScene() {
    scene_writer::Scene scene;
    scene.AddGroup("Set").AddMesh("Cube", scene_writer::Box(2, 2, 2)).At({1, 0, 0});
    scene.children.front().AddMesh("Floor", scene_writer::Quad());
    return Encode(scene);
  }

  static Vec3 CubePosition() {
    return GetSceneObject(FindObjectByName("Cube")).matrix.GetTranslation();
  }

  const std::string move = ObjectBlock("Cube", {"MovY|DELTA 5"});
  TempFolder folder;
};

TEST_F(ReaderWithFiles, LoadsASceneAndAProtectedScript) {
  const scene_writer::Bytes sceneBytes = CubeScene();
  std::vector<uint8_t> scriptBytes;
  // c is promoted to int before ~, and the cast keeps the low byte.
  for (const char c : move) scriptBytes.push_back(static_cast<uint8_t>(~c));
  MemoryStream scene(sceneBytes);
  MemoryStream script(scriptBytes);

  ASSERT_TRUE(LoadScriptFromStream(&scene, &script, TextEncoding::Complemented));
  PoseAt(30);
  EXPECT_THAT(CubePosition(), IsNear(Vec3{1, 5, 0}));

  MemoryStream notAScene(scriptBytes);
  EXPECT_FALSE(LoadScriptFromStream(&notAScene, nullptr));
}

TEST_F(ReaderWithFiles, AHierarchyBlockPosesWhatCameBeforeItAtItsEnd) {
  const std::string hierarchy = "HIERARCHY\nLINKS 0\nENDHIERARCHY\n";
  const ScopedCurrentFolder inFolder(folder);
  folder.MakeFolder("objects");
  folder.Write("objects/set.grp", CubeScene());
  ScriptFolders() = {};
  // No PoseAt follows the read: the hierarchy block itself has to pose the cube at the end of the
  // move before it.
  ASSERT_TRUE(ReadScriptText("ScriptVersion 7\nHEADER 0\nGroupName \"set\"\n" + move + hierarchy));
  EXPECT_THAT(CubePosition(), IsNear(Vec3{1, 5, 0}));

  StartScriptedScene();
  SetCurrentObject(AddGroup({Named("Cube", AddQuad())}));
  ASSERT_TRUE(ReadScriptText("ScriptVersion 7\nHEADER 0\n" + move + hierarchy));
  EXPECT_THAT(CubePosition(), IsNear(Vec3{0, 5, 0}));
}

TEST_F(ReaderWithFiles, AGroupFileFillsASceneWithoutModels) {
  const auto naming = [](const std::string& path) {
    return "ScriptVersion 7\nHEADER 0\nGroupName \"" + path + "\"\nHIERARCHY\nENDHIERARCHY\n";
  };
  const ScopedCurrentFolder inFolder(folder);
  folder.Write("damaged.grp", "no scene");
  folder.MakeFolder("objects");
  folder.Write("objects/set.grp", CubeScene());

  // With neither models nor a GroupName a hierarchy block fails. A group file that is not found is
  // tolerated, while one that does not decode is not.
  EXPECT_FALSE(ReadScriptText("HIERARCHY\nENDHIERARCHY\n"));
  EXPECT_TRUE(ReadScriptText(naming("missing")));
  EXPECT_FALSE(ReadScriptText(naming("damaged")));

  ScriptFolders() = {};
  const std::string text = naming("set") + move;
  ASSERT_TRUE(ReadScriptText(text));
  PoseAt(30);
  EXPECT_THAT(CubePosition(), IsNear(Vec3{1, 5, 0}));
  PoseAt(0);
  EXPECT_THAT(CubePosition(), IsNear(Vec3{1, 0, 0}));

  const int objects = ObjectCount();
  ASSERT_TRUE(ReadScriptText(text));
  // The second read meets a scene with models and does not load the group again.
  EXPECT_EQ(ObjectCount(), objects);
}

}  // namespace
}  // namespace loomcast
