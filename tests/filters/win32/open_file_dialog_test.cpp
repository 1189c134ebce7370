// The import dialog as Windows shows it. The dialog is modal, so a timer on this thread, which its
// message loop serves, reads the dialog and answers it as a user would.

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/filter_host.h"
#include "filters/formats/filter_formats.h"

namespace loomcast {
namespace {

/// What the timer found in the dialog, and how it is to answer.
struct DialogVisit {
  std::string fileToChoose;  ///< Empty: cancel.
  bool found = false;
  std::vector<std::string> filterNames;
  std::string folder;
  bool readOnlyShown = true;
  bool helpShown = false;
};
// Windows hands AnswerDialog no pointer of the caller's, so the visit reaches it through this
// global. Choose points it at its argument for the length of one dialog.
DialogVisit* visit = nullptr;

// EnumThreadWindows calls this for one window at a time; TRUE goes on to the next, FALSE ends the
// search. `#32770` is the class Windows gives its dialog boxes, and the visibility test passes
// over one that is not on screen yet.
BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  // With no dialog on screen yet, the timer keeps running and tries again at its next tick.
  if (!dialog) return;
  KillTimer(nullptr, timer);
  visit->found = true;

  const HWND types = GetDlgItem(dialog, cmb1);
  const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    visit->filterNames.emplace_back(text);
  }
  char folder[MAX_PATH] = {};
  SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  visit->folder = folder;
  visit->readOnlyShown = IsWindowVisible(GetDlgItem(dialog, chx1));
  visit->helpShown = IsWindowVisible(GetDlgItem(dialog, pshHelp));

  if (visit->fileToChoose.empty()) {
    // Posted rather than sent, so that this procedure returns before the dialog handles the button
    // and closes.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13,
               reinterpret_cast<LPARAM>(visit->fileToChoose.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// Brings a path to one form for comparison: long names for 8.3 ones, no trailing backslash, lower
// case. The path must exist, since GetLongPathNameA fails otherwise and the result is empty.
std::string LongPath(const std::string& path) {
  char full[MAX_PATH] = {};
  GetLongPathNameA(path.c_str(), full, sizeof full);
  std::string text = full;
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return CharLowerA(text.data());
}

class OpenFileDialogTest : public testing::Test {
 protected:
  OpenFileDialogTest() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    folder_ = LongPath(temp) + "\\loomcast_import_dialog";
    CreateDirectoryA(folder_.c_str(), nullptr);
    picture_ = folder_ + "\\chosen.ai";
    const HANDLE file = CreateFileA(picture_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(file);
    SetFilterFolder(folder_);
  }
  ~OpenFileDialogTest() override {
    SetFilterFolder("");
    // RemoveDirectoryA removes only an empty folder, so the file goes first.
    DeleteFileA(picture_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  std::optional<std::string> Choose(DialogVisit& answer) {
    visit = &answer;
    // Must come before ChooseImportFile, which returns only once the dialog is answered. With no
    // window given, Windows picks the timer's id itself, and AnswerDialog kills it by the id it is
    // handed.
    SetTimer(nullptr, 0, 100, AnswerDialog);
    const std::optional<std::string> chosen = ChooseImportFile(0);
    visit = nullptr;
    return chosen;
  }

  std::string folder_;
  std::string picture_;
};

TEST_F(OpenFileDialogTest, OffersTheImportFormatsInTheFilterFolderAndAnswersTheChoice) {
  // A bare name, which the dialog resolves against the folder it shows.
  DialogVisit choice{.fileToChoose = "chosen.ai"};
  const std::optional<std::string> chosen = Choose(choice);
  ASSERT_TRUE(choice.found);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(LongPath(*chosen), LongPath(picture_));

  std::vector<std::string> names;
  for (const FilterFormat& format : ImportFormats()) names.emplace_back(format.name);
  EXPECT_EQ(choice.filterNames, names);
  EXPECT_EQ(LongPath(choice.folder), LongPath(folder_));
  // No read-only box, and a help button.
  EXPECT_FALSE(choice.readOnlyShown);
  EXPECT_TRUE(choice.helpShown);

  DialogVisit cancel;
  EXPECT_EQ(Choose(cancel), std::nullopt);
  EXPECT_TRUE(cancel.found);
}

}  // namespace
}  // namespace loomcast
