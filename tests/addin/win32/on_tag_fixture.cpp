/*
 * Sets up the player folder, the registry and the presentation, and loads the add-in last, so the
 * DLL meets them from its first call. Tests then run the export through OnTag or Apply, which give
 * the user a script for each dialog, and read the outcome from the presentation. The destructor
 * checks that no reference and no mishap is left.
 */
#include "tests/addin/win32/on_tag_fixture.h"

#include "platform/file_system.h"
#include "tools/samples/samples.h"

namespace loomcast {
namespace {

/// Making the samples takes longer than most tests, so each test gets a copy.
void InstallSamples(const TempFolder& player) {
  static const TempFolder master;
  static const bool written = !samples::WriteSamples(master.PathOf()).failure;
  // A failure leaves only this function. The constructor carries on, but the test body is not run.
  ASSERT_TRUE(written);
  for (const std::string folder : {"Transitions", "Sounds"}) {
    player.MakeFolder(folder);
    for (const std::string& file : ListFiles(master.PathOf(folder))) {
      player.Write(folder + '\\' + file, master.Read(folder + '\\' + file));
    }
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(, OnTagTest, testing::Values("OpenGL", "Direct3D"),
                         [](const auto& renderer) { return renderer.param; });

std::map<std::string, std::string> SlideTags::ByName() const {
  return {{"Vorta3D Transition", transition},
          {"Vorta3D Options", options},
          {"Vorta3D Background", background},
          {"Vorta3D Image0", image0},
          {"Vorta3D Image1", image1},
          {"Vorta3D Image2", image2},
          {"Vorta3D Sound", sound}};
}

OnTagTest::OnTagTest() : presentation{.slides = std::vector<host::Slide>(5), .selection = {1, 3}} {
  InstallSamples(player);
  kPlayerKey.SetText("Path", player.PathOf());
  kSettingsKey.SetText("Renderer", GetParam());
  // The length is explicit because the value, a little-endian 1, contains null bytes.
  kSettingsKey.Set("FirstTimeApply", REG_DWORD, {"\1\0\0\0", 4});
  application.emplace(presentation);
  LoadAddin();
}

OnTagTest::~OnTagTest() {
  application.reset();
  EXPECT_EQ(presentation.references, 0);
  EXPECT_THAT(user.Mishaps(), testing::IsEmpty());
}

void OnTagTest::LoadAddin() { clock.emplace(addin.emplace(), kFrameStep); }

void OnTagTest::UnloadAddin() {
  // The clock was built on the loaded add-in, so it goes first.
  clock.reset();
  addin.reset();
}

int OnTagTest::OnTag(std::deque<Script> scripts) {
  // Stays -1 if the call is never made.
  int result = -1;
  user.Meet([&] { result = addin->Call("OnTag"); }, std::move(scripts));
  return result;
}

void OnTagTest::Apply(const Script& script, int button) {
  const auto confirmed = [&](const OpenDialog& dialog) {
    script(dialog);
    dialog.Click(button);
  };
  EXPECT_EQ(OnTag({confirmed}), 1);
}

// A Watch of 5 counts as 4 frames, and a Watch of 0 stays 0.
int OnTagTest::CountFrames(const std::function<void()>& action) {
  // The first reading starts the time, and follows a frame of its own that the next one repeats.
  return std::max(0, clock->Watch(action) - 1);
}

void OnTagTest::TagSelection(const SlideTags& tags) {
  for (const size_t slide : presentation.selection) presentation.slides[slide].tags = tags.ByName();
}

// Throws for a slide or tag that does not exist, so an empty result means a tag written as empty.
const std::string& OnTagTest::TagOf(size_t slide, const std::string& name) const {
  return presentation.slides.at(slide).tags.at("Vorta3D " + name);
}

}  // namespace loomcast
