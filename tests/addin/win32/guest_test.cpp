// The built DLL as a guest in PowerPoint's process: what it draws, and what it leaves behind.
#include <atomic>
#include <bit>
#include <chrono>
#include <clocale>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "addin/win32/thread_environment.h"
#include "engine/core/scope_guard.h"
#include "platform/file_system.h"
#include "tests/addin/win32/on_tag_fixture.h"
#include "tests/support/device/win32/screen_capture.h"

namespace loomcast {
namespace {

Frame CapturePreview(const OpenDialog& dialog) {
  return CaptureWindow(reinterpret_cast<WindowHandle>(host::FindPreview(dialog.Window())));
}

/// The mean distance of their pixels' colours.
double Difference(const Frame& a, const Frame& b) {
  return std::transform_reduce(a.pixels.begin(), a.pixels.end(), b.pixels.begin(), 0.0, std::plus(),
                               ColourDistance) /
         a.pixels.size();
}

/// The two slides are about 200 apart. A slide as a filtered texture is up to 17 from its own still
/// picture: it is blurred, and Direct3D's pixel centres lie half a pixel off.
constexpr double kSameSlide = 25;

int openGlFrames = 0;

BOOL WINAPI CountOpenGlFrame(HDC dc) {
  ++openGlFrames;
  return SwapBuffers(dc);
}

TEST_P(OnTagTest, TheChosenRendererPlaysFromOneSampleSlideToTheOther) {
  addin->Redirect("SwapBuffers", CountOpenGlFrame);
  openGlFrames = 0;
  clock.emplace(*addin, std::chrono::milliseconds(199));
  TagSelection({.transition = "Cube.vtd 0"});

  Apply([&](const OpenDialog& dialog) {
    host::Settle();
    Frame before = CapturePreview(dialog);
    for (int play = 0; play < 2; ++play) {
      std::vector<Frame> frames;
      clock->Watch([&] { dialog.ClickPreview(); },
                   [&] { frames.push_back(CapturePreview(dialog)); });
      host::Settle();
      const Frame after = CapturePreview(dialog);

      ASSERT_EQ(frames.size(), 12u);
      EXPECT_LT(Difference(frames.front(), before), kSameSlide);
      EXPECT_GT(Difference(frames[6], before), 50);
      EXPECT_GT(Difference(frames[6], after), 50);
      EXPECT_LT(Difference(frames.back(), after), kSameSlide);
      before = after;
    }
  });
  EXPECT_EQ(openGlFrames > 0, GetParam() == "OpenGL");
}

TEST_P(OnTagTest, PowerPointWaitsForTheDialogAndCannotOpenASecond) {
  const HWND frame = CreateWindowA("Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr,
                                   nullptr, nullptr, nullptr);
  const ScopeGuard destroy([=] { DestroyWindow(frame); });
  TagSelection({.transition = "Cube.vtd 3"});
  Apply([&](const OpenDialog& dialog) {
    EXPECT_FALSE(IsWindowEnabled(frame));
    EXPECT_EQ(OnTag({}), 0);
    EXPECT_EQ(CountFrames([&] { dialog.ClickPreview(); }), 4);
  });
  EXPECT_TRUE(IsWindowEnabled(frame));
}

auto DescribeEnvironment() {
  constexpr uint32_t kStickyFlags = 0x3F;
  const FloatingPointMode mode = FloatingPointMode::Current();
  return std::tuple(mode.x87, mode.sse & ~kStickyFlags,
                    std::string(std::setlocale(LC_ALL, nullptr)), GetThreadLocale(),
                    GetCurrentFolder());
}

/// What the worst of drivers and shell extensions do.
void Misbehave() {
  FloatingPointMode{.x87 = 0x047F, .sse = 0xBF80}.Apply();
  std::setlocale(LC_ALL, "German");
  SetThreadLocale(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  SetCurrentDirectoryA("C:\\");
}

BOOL WINAPI MisbehavingFileChooser(OPENFILENAMEA*) {
  Misbehave();
  return FALSE;
}

TEST_P(OnTagTest, TheHostsSettingsAreLeftAsFound) {
  addin->Redirect("GetOpenFileNameA", MisbehavingFileChooser);
  TagSelection({.transition = "Tiles.vtd 0"});
  const ScopedEnvironment restore;
  ASSERT_TRUE(SetCurrentFolder(player.PathOf()));
  // This host rounds towards zero, and traps division by zero and invalid operations.
  FloatingPointMode{.x87 = 0x0E7A, .sse = 0x7D00}.Apply();
  const auto found = DescribeEnvironment();

  Apply([&](const OpenDialog& dialog) {
    EXPECT_EQ(FloatingPointMode::Current().sse >> 6, FloatingPointMode().sse >> 6);
    const auto inDialog = DescribeEnvironment();
    dialog.Choose(IDC_SOUND, "別のｻｳﾝﾄﾞ...");
    EXPECT_EQ(DescribeEnvironment(), inDialog);
    clock->Watch([&] { dialog.ClickPreview(); }, Misbehave);
  });
  EXPECT_EQ(DescribeEnvironment(), found);
}

struct Usage {
  int64_t heapBytes = 0;
  int64_t addressSpace = 0;
  int gdiObjects = 0;
};

int64_t CountHeapBytes() {
  HANDLE heaps[64];
  int64_t bytes = 0;
  for (const HANDLE heap : std::span(heaps, GetProcessHeaps(std::size(heaps), heaps))) {
    HeapLock(heap);
    for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return bytes;
}

/// Wine's graphics driver allocates on the Linux side, where this does not look.
int64_t CountAddressSpace() {
  int64_t bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region);
       at += region.RegionSize) {
    if (region.State != MEM_FREE && region.AllocationProtect != PAGE_NOACCESS)
      bytes += region.RegionSize;
  }
  return bytes;
}

/// Wine keeps no count, but it knows an object by the low word of its handle.
int CountGdiObjects() {
  int count = 0;
  for (uintptr_t index = 0; index <= 0xFFFF; ++index)
    count += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0;
  return count;
}

Usage MeasureUsage() { return {CountHeapBytes(), CountAddressSpace(), CountGdiObjects()}; }

/// Plays each for a change of style, of direction and of speed, and for a click.
void PlayEverySample(const OpenDialog& dialog) {
  for (const std::string& volume : dialog.Entries(IDC_VOLUME)) {
    dialog.Choose(IDC_VOLUME, volume);
    const std::vector<std::string> entries = dialog.Entries(IDC_STYLE);
    for (const std::string& style : std::span(entries).subspan(2)) {
      dialog.Choose(IDC_STYLE, style);
      for (const int button : {IDC_RIGHT, IDC_TOP_LEFT, IDC_FAST, IDC_SLOW}) dialog.Click(button);
      dialog.ClickPreview();
      host::Settle();
    }
  }
}

TEST_P(OnTagTest, TwoHundredPreviewsLeaveNothingBehind) {
  // The measures themselves must notice a leak.
  UnloadAddin();
  const Usage unloaded = MeasureUsage();
  {
    const HBRUSH brush = CreateSolidBrush(0);
    const std::vector<char> block(10000);
    const Usage leaking = MeasureUsage();
    EXPECT_EQ(leaking.gdiObjects, unloaded.gdiObjects + 1);
    EXPECT_GE(leaking.heapBytes, unloaded.heapBytes + std::ssize(block));
    DeleteObject(brush);
  }

  LoadAddin();
  // With steps this long, a preview reads the clock twice.
  clock.emplace(*addin, std::chrono::milliseconds(4000));
  int previews = 0;
  int64_t peakAddressSpace = 0;
  const auto playUpTo = [&](int count) {
    while (previews < count) {
      const int before = previews;
      Apply([&](const OpenDialog& dialog) {
        previews += clock->Watch([&] { PlayEverySample(dialog); }) / 2;
        peakAddressSpace = std::max(peakAddressSpace, CountAddressSpace());
      });
      if (previews == before) break;
    }
    presentation.calls = std::vector<std::string>();
    return MeasureUsage();
  };

  const Usage warm = playUpTo(1);
  const int references = presentation.references;
  previews = 0;
  const Usage used = playUpTo(200);

  EXPECT_GE(previews, 200);
  EXPECT_EQ(presentation.references, references);
  EXPECT_LE(used.gdiObjects, warm.gdiObjects);
  // Wine's Direct3D loses 300 bytes with each dialog. The smallest block for each preview is more.
  EXPECT_LT(used.heapBytes - warm.heapBytes, 16 * previews);
  EXPECT_LE(used.addressSpace, warm.addressSpace);
  EXPECT_LT(peakAddressSpace - unloaded.addressSpace, 256 << 20);
}

/// Wine counts no handles for GetProcessHandleCount, so each possible value is tried.
int CountHandles() {
  int count = 0;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
  }
  return count;
}

/// Loads the system DLLs that `library` imports, as a host has most of them loaded anyway. Wine
/// keeps a handle of each load of some of them.
std::vector<HMODULE> KeepImportsLoaded(HMODULE library) {
  const auto* base = reinterpret_cast<const BYTE*>(library);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<HMODULE> kept;
  for (auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    kept.push_back(LoadLibraryA(reinterpret_cast<const char*>(base + entry->Name)));
  }
  return kept;
}

/// The slots that `allocate` still hands out. A process has 64 and 1024 more thread-local slots,
/// and some thousands of fibre-local ones; once they are gone, every library that asks for one
/// fails to load.
int CountFreeSlots(const std::function<DWORD()>& allocate, BOOL(WINAPI* release)(DWORD)) {
  std::vector<DWORD> free;
  for (DWORD slot; (slot = allocate()) != TLS_OUT_OF_INDEXES;) free.push_back(slot);
  std::ranges::for_each(free, release);
  return static_cast<int>(free.size());
}

/// What the process holds that a library could forget to give back. Slots count as the negative
/// of those still free, as only differences matter.
struct Holdings {
  int handles = 0;
  int64_t heapBytes = 0;
  int tlsSlots = 0;
  int fibreSlots = 0;

  static Holdings Measure() {
    return {CountHandles(), CountHeapBytes(), -CountFreeSlots(TlsAlloc, TlsFree),
            -CountFreeSlots([] { return FlsAlloc(nullptr); }, FlsFree)};
  }
  Holdings operator-(const Holdings& other) const {
    return {handles - other.handles, heapBytes - other.heapBytes, tlsSlots - other.tlsSlots,
            fibreSlots - other.fibreSlots};
  }
  bool operator==(const Holdings&) const = default;
};

void PrintTo(const Holdings& holdings, std::ostream* out) {
  *out << holdings.handles << " handles, " << holdings.heapBytes << " bytes, " << holdings.tlsSlots
       << " thread-local and " << holdings.fibreSlots << " fibre-local slots";
}

/// What `loadAndUnload`, run a hundred times, leaves behind.
Holdings KeptByAHundredLoads(const std::function<void()>& loadAndUnload) {
  const Holdings before = Holdings::Measure();
  for (int load = 0; load < 100; ++load) loadAndUnload();
  return Holdings::Measure() - before;
}

TEST_P(OnTagTest, AHundredLoadsLeaveNothingBehind) {
  const std::vector<HMODULE> kept = KeepImportsLoaded(GetModuleHandleA("LMCIFace.dll"));
  const ScopeGuard release([&] { std::ranges::for_each(kept, FreeLibrary); });
  UnloadAddin();
  {
    // The measures themselves must notice a leak.
    const Holdings before = Holdings::Measure();
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const DWORD slot = TlsAlloc();
    const DWORD fibreSlot = FlsAlloc(nullptr);
    const std::vector<char> block(100);
    const Holdings leaking = Holdings::Measure() - before;
    EXPECT_EQ(leaking.handles, 1);
    EXPECT_EQ(leaking.tlsSlots, 1);
    EXPECT_EQ(leaking.fibreSlots, 1);
    EXPECT_GE(leaking.heapBytes, std::ssize(block));
    FlsFree(fibreSlot);
    TlsFree(slot);
    CloseHandle(event);
  }

  const Holdings ours = KeptByAHundredLoads([&] {
    LoadAddin();
    UnloadAddin();
  });
  EXPECT_EQ(ours, Holdings());
}

using CatchesFunction = int (*)(int);

/// Calls `catches` `calls` times on each of `threadCount` threads at once; the count of exceptions
/// caught.
int CatchOnThreads(CatchesFunction catches, int threadCount, int calls) {
  std::atomic<int> caught = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < threadCount; ++thread) {
    threads.emplace_back([&] {
      for (int call = 0; call < calls; ++call) caught += catches(1);
    });
  }
  std::ranges::for_each(threads, &std::thread::join);
  return caught;
}

TEST(DllRunTime, ExceptionsInsideTheLibraryOnThreadsAtOnceAreCaughtAndLeaveNothing) {
  const auto loadThrowAndUnload = [] {
    const HMODULE library = LoadLibraryA("bare_library.dll");
    ASSERT_NE(library, nullptr);
    const ScopeGuard unload([&] { FreeLibrary(library); });
    const auto catches = std::bit_cast<CatchesFunction>(GetProcAddress(library, "Catches"));
    ASSERT_NE(catches, nullptr);
    EXPECT_EQ(catches(0), 0);
    // The host's thread keeps its exception state until the library unloads; the others end first.
    EXPECT_EQ(catches(1), 1);
    EXPECT_EQ(CatchOnThreads(catches, 4, 20), 4 * 20);
  };
  // Wine's own tables grow, once, with a process's first threads, its first count of fibre-local
  // slots and its first load that throws; and now and then by a few bytes after that. A block kept
  // on every load would be a hundred of them.
  for (int round = 0; round < 100; ++round) CatchOnThreads([](int) { return 1; }, 4, 1);
  Holdings::Measure();
  loadThrowAndUnload();
  const Holdings kept = KeptByAHundredLoads(loadThrowAndUnload);
  EXPECT_EQ(kept.handles, 0);
  EXPECT_EQ(kept.tlsSlots, 0);
  EXPECT_EQ(kept.fibreSlots, 0);
  EXPECT_LT(kept.heapBytes, 100 * 8);
}

TEST(DllRunTime, AOnceFunctionThatThrowsRunsAgainOnTheNextCall) {
  const HMODULE library = LoadLibraryA("bare_library.dll");
  ASSERT_NE(library, nullptr);
  ScopeGuard unload([&] { FreeLibrary(library); });
  using OnceFunction = int (*)();
  const auto onceCalls =
      std::bit_cast<OnceFunction>(GetProcAddress(library, "OnceCallsAfterAThrow"));
  ASSERT_NE(onceCalls, nullptr);
  // On a thread of its own, so that a flag left running fails the test instead of hanging it; the
  // library then stays loaded under the thread that waits in it.
  const auto calls = std::make_shared<std::promise<int>>();
  std::future<int> result = calls->get_future();
  std::thread([calls, onceCalls] { calls->set_value(onceCalls()); }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    unload.Dismiss();
    FAIL() << "a second call waits for ever on the flag of the call that threw";
  }
  EXPECT_EQ(result.get(), 2);
}

TEST_P(OnTagTest, TheLibraryUnloadsCleanlyAndLoadsAgain) {
  TagSelection({.transition = "Carousel.vtd 0", .image0 = "Night.bmp"});
  const auto useAndUnload = [&] {
    Apply([&](const OpenDialog& dialog) {
      EXPECT_EQ(CountFrames([&] { dialog.ClickPreview(); }), 4);
    });
    UnloadAddin();
    EXPECT_EQ(GetModuleHandleA("LMCIFace.dll"), nullptr);
    presentation.calls = std::vector<std::string>();
    return MeasureUsage();
  };

  const Usage first = useAndUnload();
  LoadAddin();
  const Usage second = useAndUnload();
  EXPECT_LE(second.gdiObjects, first.gdiObjects);
  EXPECT_LT(second.heapBytes - first.heapBytes, 2000);
  EXPECT_LE(second.addressSpace, first.addressSpace);
}

}  // namespace
}  // namespace loomcast
