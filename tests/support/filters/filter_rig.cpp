#include "tests/support/filters/filter_rig.h"

#include "engine/image/image_system.h"
#include "filters/filter_host.h"
#include "filters/import/polygon_nester.h"

namespace loomcast {

// Puts the libraries in the folder, each system in its own way.
std::vector<std::string> InstallStandIns(const TempFolder& folder,
                                         const std::vector<std::string>& filters);
void UninstallStandIns(const std::vector<std::string>& libraries);
/// Lets the library go, so that its file can be removed.
void ReleaseStandIn(const std::string& name);

std::optional<std::string> RecordingFilterUi::LoadText(FilterWord, int id) {
  for (const auto& [textId, text] : texts) {
    if (textId == id) return text;
  }
  return std::nullopt;
}

bool RecordingFilterUi::ShowMessage(FilterWord, std::string_view text, std::string_view caption,
                                    MessageIcon icon, bool okCancel) {
  messages.push_back({std::string(text), std::string(caption), icon});
  return !okCancel || okToQuestions;
}

FilterWord RecordingFilterUi::OpenStatusDialog(FilterWord, FilterWord, bool* cancelled) {
  ++dialogsOpen;
  // Kept so that PumpMessages can cancel through the caller's flag while the dialog is open;
  // closing drops the pointer.
  cancelled_ = cancelled;
  return 0xD1A;
}

void RecordingFilterUi::CloseStatusDialog(FilterWord) {
  --dialogsOpen;
  cancelled_ = nullptr;
}

// A balance rather than a flag: paired disable and enable calls come back to 0, which the rig's
// destructor expects.
void RecordingFilterUi::EnableWindow(FilterWord, bool enable) { ownerDisabled += enable ? -1 : 1; }

std::optional<std::string> RecordingFilterUi::ChooseFile(FilterWord, std::string_view filter,
                                                         std::string_view folder) {
  chooseFilter = filter;
  chooseFolder = folder;
  return "C:\\PICTURES\\CHOSEN.AI";
}

FilterRig::FilterRig(const std::vector<std::string>& filters) : previousUi_(SetFilterUi(&ui)) {
  // A rig starts with nothing alive; within it, the counts outlive ResetStandIns.
  StandIns() = {};
  ResetFilterHost();
  ResetSimplifyThreshold();
  libraries_ = InstallStandIns(folder, filters);
  SetFilterFolder(folder.PathOf());
  GetImageSystem().SetFilterFileFactory(&files_);
  GetImageSystem().SetFilterFormats(0x7F);
}

FilterRig::~FilterRig() {
  GetImageSystem().SetFilterFormats(0);
  GetImageSystem().SetFilterFileFactory(nullptr);
  ResetFilterHost();
  UninstallStandIns(libraries_);
  SetFilterUi(previousUi_);
  EXPECT_EQ(LoadedFilterLibraryCount(), 0);
  EXPECT_EQ(StandIns().setupsAlive, 0);
  EXPECT_EQ(StandIns().sessionsAlive, 0);
  EXPECT_EQ(ui.dialogsOpen, 0);
  EXPECT_EQ(ui.ownerDisabled, 0);
}

void FilterRig::ReleaseLibraries() {
  // The names stay in libraries_, so the destructor releases them again; ReleaseStandIn has to
  // accept a name already let go.
  for (const std::string& name : libraries_) ReleaseStandIn(name);
}

void FilterRig::RemoveLibrary(std::string_view fileName) {
  ReleaseStandIn(std::string(fileName));
  std::filesystem::remove(folder.NativePathOf(fileName));
}

}  // namespace loomcast
