#include "addin/win32/dialog/choosers.h"

#include <array>

#include "addin/win32/module.h"
#include "addin/win32/thread_environment.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

constexpr size_t kPathCapacity = 256;

std::string LoadFilter(int id) {
  std::string filter = LoadText(id);
  for (size_t bar; (bar = FindFirstOf(filter, "|")) != std::string::npos;) filter[bar] = '\0';
  return filter;
}

}  // namespace

std::optional<std::string> BrowseForFile(HWND owner, int filterId, std::string_view initialFile) {
  const ScopedEnvironment environment;
  const std::string filter = LoadFilter(filterId);
  std::array<char, kPathCapacity> path{};
  CutToBytes(initialFile, path.size() - 1).copy(path.data(), path.size());
  OPENFILENAMEA request{
      .lStructSize = sizeof request,
      .hwndOwner = owner,
      .lpstrFilter = filter.c_str(),
      .lpstrFile = path.data(),
      .nMaxFile = kPathCapacity,
      .Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST};
  if (GetOpenFileNameA(&request)) return path.data();

  // The chooser does not even open on a name that no file could have, and a tag can hold one.
  const bool refused = !initialFile.empty() && CommDlgExtendedError() == FNERR_INVALIDFILENAME;
  return refused ? BrowseForFile(owner, filterId) : std::nullopt;
}

std::optional<COLORREF> BrowseForColour(HWND owner, COLORREF initial) {
  // The colours that the user has mixed stay for as long as the DLL does.
  static std::array<COLORREF, 16> customColours = [] {
    std::array<COLORREF, 16> white;
    white.fill(RGB(255, 255, 255));
    return white;
  }();
  CHOOSECOLORA request{.lStructSize = sizeof request,
                       .hwndOwner = owner,
                       .rgbResult = initial,
                       .lpCustColors = customColours.data(),
                       .Flags = CC_RGBINIT};
  if (!ChooseColorA(&request)) return std::nullopt;
  return request.rgbResult;
}

}  // namespace loomcast
