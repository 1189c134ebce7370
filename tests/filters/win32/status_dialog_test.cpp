// The status window as Windows shows it, from a module that holds its dialog, texts and logo.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "filters/filter_ui.h"
#include "filters/status/filter_status.h"

namespace loomcast {
namespace {

// Loads the module with the resources from the folder of the test program and frees it once the
// test body is over. Its handle, passed as a FilterWord, tells the user interface where to find
// the dialog and the texts.
class StatusDialogTest : public testing::Test {
 protected:
  StatusDialogTest() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    const std::filesystem::path module =
        std::filesystem::path(path).parent_path() / "stand_in_driver.dll";
    resources_ = LoadLibraryA(module.string().c_str());
  }
  ~StatusDialogTest() override { FreeLibrary(resources_); }

  FilterWord Resources() const { return reinterpret_cast<FilterWord>(resources_); }

  static std::string ItemText(FilterWord dialog, StatusItem item) {
    char text[256] = {};
    GetDlgItemTextA(reinterpret_cast<HWND>(dialog), static_cast<int>(item), text, sizeof text);
    return text;
  }

  HMODULE resources_;
  FilterUserInterface& ui_ = SystemFilterUi();
};

TEST_F(StatusDialogTest, TheDialogShowsTextsAndTheBarAndHearsCancel) {
  ASSERT_NE(resources_, nullptr);
  EXPECT_EQ(ui_.LoadText(Resources(), 1406), "Reading ");
  EXPECT_EQ(ui_.LoadText(Resources(), 9999), std::nullopt);

  bool cancelled = false;
  const FilterWord dialog = ui_.OpenStatusDialog(0, Resources(), &cancelled);
  ASSERT_NE(dialog, 0);
  const HWND window = reinterpret_cast<HWND>(dialog);
  // The window keeps the address of the caller's flag as a property, so the flag has to outlive
  // the dialog.
  EXPECT_EQ(GetPropA(window, "StatusInfoHandle"), &cancelled);
  EXPECT_EQ(GetFocus(), GetDlgItem(window, IDCANCEL));

  ui_.SetItemText(dialog, StatusItem::InputText, "abc");
  EXPECT_EQ(ItemText(dialog, StatusItem::InputText), "abc");
  const int width = ui_.ItemWidth(dialog, StatusItem::InputText);
  EXPECT_GT(width, 0);
  EXPECT_GT(ui_.TextWidth(dialog, StatusItem::InputText, "abcabc"),
            ui_.TextWidth(dialog, StatusItem::InputText, "abc"));
  ui_.DrawProgress(dialog, 50);
  // No cancel is waiting in the queue, so serving the messages must leave the flag as it was.
  ui_.PumpMessages(dialog, cancelled);
  EXPECT_FALSE(cancelled);

  // SendMessageA returns after the dialog has handled the command, so the flag can be read at
  // once, without pumping messages.
  SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(cancelled);
  ui_.CloseStatusDialog(dialog);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(StatusDialogTest, AShownRunFillsItsTextsFromTheModule) {
  ASSERT_NE(resources_, nullptr);
  const FilterParameterBlock block{.instanceB = Resources(), .showStatus = 1};
  // The action text is built from these: `ibtga2` gives TGA, its third to fifth letters, and
  // 0x02010007 gives 2.1.7, from the top byte, the next one and the low end.
  FilterStatusWindow status(block, {.inputName = "C:\\A.TGA", .inputFilter = "C:\\F\\ibtga2.flt"},
                            0x02010007);
  ASSERT_TRUE(status.IsShown());
  // The window is looked up by its title, so the texts are read back from what Windows holds.
  const HWND dialog = FindWindowA(nullptr, "Status");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ItemText(reinterpret_cast<FilterWord>(dialog), StatusItem::InputText),
            "Reading c:\\a.tga.");
  EXPECT_EQ(ItemText(reinterpret_cast<FilterWord>(dialog), StatusItem::ActionText),
            "Import TGA v2.1.7");
  EXPECT_FALSE(status.ShowProgress(40));
}

}  // namespace
}  // namespace loomcast
