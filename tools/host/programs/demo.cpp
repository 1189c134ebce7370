// demo [FOLDER]: opens the add-in's dialog on a presentation of four slides, and prints what it
// wrote to them. Given a folder, a script works the dialog and saves screenshots there.
//
// It installs the samples as the player's, so run it only in the throw-away prefix of scripts/wine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "addin/resources/resource_ids.h"
#include "tools/host/win32/addin_library.h"
#include "tools/host/win32/presentation.h"
#include "tools/host/win32/preview_lifter.h"
#include "tools/host/win32/scripted_user.h"
#include "tools/host/win32/stepping_clock.h"
#include "tools/samples/samples.h"

namespace loomcast::host {
namespace {

void InstallSamples() {
  constexpr char kFolder[] = R"(C:\Loomcast)";
  if (const samples::WrittenSamples written = samples::WriteSamples(kFolder); !written) {
    throw std::runtime_error("cannot write " + *written.failure + ": " + written.reason);
  }
  RegSetKeyValueA(HKEY_LOCAL_MACHINE,
                  R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\LMCPlay.exe)", "Path",
                  REG_SZ, kFolder, sizeof kFolder);
}

/// Saves a window, with its frame, as it stands on the screen.
void SaveScreenshot(HWND window, const std::string& path) {
  RECT area;
  GetWindowRect(window, &area);
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  const BITMAPINFO info{{sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB}};
  const DWORD headerSize = sizeof(BITMAPFILEHEADER) + sizeof info.bmiHeader;
  const DWORD pixelsSize = 4 * width * height;
  const BITMAPFILEHEADER header{'B' | 'M' << 8, headerSize + pixelsSize, 0, 0, headerSize};

  const HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
  void* pixels = nullptr;
  const HBITMAP copy = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  SelectObject(memory, copy);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  GdiFlush();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(&header), sizeof header)
      .write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader)
      .write(static_cast<const char*>(pixels), pixelsSize);
  DeleteDC(memory);
  DeleteObject(copy);
  ReleaseDC(nullptr, screen);
}

/// Plays every sample, visits every dialog, and applies the last sample.
class Tour {
 public:
  Tour(const AddinLibrary& addin, std::string folder)
      : addin_(addin), folder_(std::move(folder)), clock_(addin, kFrameStep) {}

  void Run() {
    user_.Meet([&] { addin_.Call("OnTag"); },
               {[&](const OpenDialog& dialog) { VisitMainDialog(dialog); }, Photograph("hint")});
    if (!user_.Mishaps().empty()) throw std::runtime_error(user_.Mishaps().front());
  }

 private:
  /// A preview at medium speed takes two seconds, and is filmed in seven frames. The preview
  /// stops before the time is up, so the last frame is filmed a microsecond a step early, on the
  /// finished transition.
  static constexpr std::chrono::microseconds kFrameStep{2'000'000 / 6 - 1};

  void VisitMainDialog(const OpenDialog& dialog) {
    // No window manager is there to make it look active.
    SendMessageA(dialog.Window(), WM_NCACTIVATE, TRUE, 0);
    dialog.Choose(IDC_VOLUME, "ベーシック");
    Film(dialog, "ドア", "doors");
    Film(dialog, "フリップ", "flip");
    Film(dialog, "プッシュ", "push");
    Film(dialog, "キューブ", "cube");

    dialog.Type(IDC_SECONDS, "5");
    Settle();
    int frame = 0;
    clock_.Watch([&] { dialog.Click(IDC_RIGHT); },
                 [&] {
                   if (frame++ == 3) Save(dialog.Window(), "dialog");
                 });

    dialog.Choose(IDC_VOLUME, "ショーケース");
    Film(dialog, "ページめくり", "page-turn");
    Film(dialog, "タイル", "tiles");
    Film(dialog, "ブラインド", "blinds");
    Film(dialog, "カルーセル", "carousel");
    user_.Meet([&] { dialog.Click(IDC_OPTIONS); }, {Photograph("options")});
    user_.Meet([&] { dialog.ChooseCommand(IDM_ABOUT); }, {Photograph("about")});
    dialog.Click(IDOK);
  }

  void Film(const OpenDialog& dialog, std::string_view style, const std::string& name) {
    // The first frame is painted twice, and the second picture of it replaces the first.
    int painted = 0;
    Settle();
    clock_.Watch([&] { dialog.Choose(IDC_STYLE, style); },
                 [&] {
                   Save(FindPreview(dialog.Window()),
                        name + '.' + std::to_string(std::max(1, painted++)));
                 });
  }

  ScriptedUser::Script Photograph(const std::string& name) {
    return [=, this](const OpenDialog& dialog) {
      Settle();
      Save(dialog.Window(), name);
      dialog.Click(IDOK);
    };
  }

  void Save(HWND window, const std::string& name) const {
    SaveScreenshot(window, folder_ + '\\' + name + ".bmp");
  }

  const AddinLibrary& addin_;
  std::string folder_;
  SteppingClock clock_;
  ScriptedUser user_;
};

void Print(const Presentation& presentation) {
  for (int number = 1; const Slide& slide : presentation.slides) {
    std::printf("Slide %d%s\n", number++, slide.tags.empty() ? ": no tags" : "");
    if (slide.tags.empty()) continue;
    for (const auto& [name, value] : slide.tags) {
      std::printf("  %-18s  \"%s\"\n", name.c_str(), value.c_str());
    }
    std::printf("  AdvanceOnClick %d, AdvanceOnTime %d, AdvanceTime %g\n", slide.advanceOnClick,
                slide.advanceOnTime, slide.advanceTime);
  }
}

void RunDemo(const char* screenshotFolder) {
  InstallSamples();

  Presentation presentation{.slides = std::vector<Slide>(4), .selection = {1}};
  const RunningApplication application(presentation);
  const PreviewLifter lifter;
  const AddinLibrary addin;
  std::puts("Slide 2 of 4 is selected.");
  std::fflush(stdout);
  if (screenshotFolder) {
    Tour(addin, screenshotFolder).Run();
  } else if (addin.Call("OnTag") != 1) {
    throw std::runtime_error("the add-in stopped early");
  }
  Print(presentation);
}

}  // namespace
}  // namespace loomcast::host

int main(int argc, char** argv) try {
  loomcast::host::RunDemo(argc > 1 ? argv[1] : nullptr);
} catch (const std::exception& error) {
  std::fprintf(stderr, "demo: %s\n", error.what());
  return 1;
}
