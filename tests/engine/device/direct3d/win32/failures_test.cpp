// The Direct3D device on machines where DirectX fails or falls short.
#include <set>

#include "engine/core/scope_guard.h"
#include "engine/device/direct3d/win32/direct3d_device.h"
#include "engine/device/direct3d/win32/system_board_probe.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/engine/device/direct3d/win32/watched_directx.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/device/device_fixture.h"

// Drives a Direct3D device through attaching, building and painting while chosen DirectX calls
// fail or report other hardware. It then compares the returned status, the last error, the
// questions put to the host and the DirectX objects still alive. The hooks on the watched DirectX
// stay in force until a test replaces them, whereas a patch lasts for its scope, so the order of
// steps and the braces inside a test matter. Attaching comes before building, and building before
// a scene is expected on the screen.
DECLARE_IMPORT(messageBoxImport, MessageBoxA, 16);

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using enum HostQuestionCode;

// The tests tell the buffers apart by the capabilities asked for; the back buffer is the one that
// can be a 3D target.
constexpr DWORD kFront = DDSCAPS_PRIMARYSURFACE, kBack = DDSCAPS_3DDEVICE, kZ = DDSCAPS_ZBUFFER;
constexpr DWORD kVideo = DDSCAPS_VIDEOMEMORY, kSystem = DDSCAPS_SYSTEMMEMORY;

// All the bits of `caps` must be set, so kBack | kVideo matches a back buffer in video memory and
// no other, while 0 matches any surface.
bool Has(const DDSURFACEDESC& surface, DWORD caps) {
  return (surface.ddsCaps.dwCaps & caps) == caps;
}

class Direct3DFailures : public DeviceTest {
 protected:
  Direct3DFailures() { AddPanels({{{-60, -40}, {60, 40}, {}, picture}}); }

  DeviceStatus Attach() { return device.AttachWindow(window.Handle()); }
  const std::string& LastText() const { return device.Errors().LastText(); }

  Frame Paint() {
    EXPECT_EQ(device.PaintClientArea(), DeviceStatus::Done);
    return window.Capture();
  }
  /// `levels` allows for fewer bits to a colour.
  void ExpectScene(int levels = 3) {
    // The panel is 120 by 80 about the centre, so 30 and 20 hit the middle of each quarter, well
    // away from blurred edges.
    const Quarters seen = QuartersOf(Paint(), 30, 20);
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_THAT(seen[i], IsColour(kFourColours[i], levels));
  }
  // A failed ASSERT leaves this helper but not the test that called it, which goes on to its next
  // line.
  void AttachAndExpectScene(int levels = 3) {
    ASSERT_EQ(Attach(), DeviceStatus::Done) << LastText();
    ASSERT_EQ(device.BuildAllObjects(), DeviceStatus::Done) << LastText();
    ExpectScene(levels);
  }

  // The hook outlives this call, so it keeps copies of both arguments. It replaces the hook set
  // before, so one refusal is in force at a time.
  void Refuse(DWORD caps, HRESULT failure) {
    directX.onCreateSurface = [=](auto& surface) { return Has(surface, caps) ? failure : DD_OK; };
  }
  // Both copy bits are cleared before `caps` is added, so the outcome does not depend on the real
  // driver. Non-local video memory is withdrawn too, which leaves system memory as the only other
  // place for the buffers.
  void SetSystemMemoryCopies(DWORD caps) {
    directX.editCaps = [=](DDCAPS& hardware) {
      hardware.dwCaps = (hardware.dwCaps & ~(DDCAPS_CANBLTSYSMEM | DDCAPS_ZBLTS)) | caps;
      hardware.dwCaps2 &= ~DDCAPS2_NONLOCALVIDMEM;
    };
  }

  void ExpectRefusal(const std::string& text, std::vector<HostQuestionCode> questions = {}) {
    SCOPED_TRACE(text);
    // Questions from an earlier refusal are dropped, so a test can call this several times in a
    // row.
    host.questions.clear();
    EXPECT_EQ(Attach(), DeviceStatus::Direct3DSetupFailed);
    EXPECT_THAT(LastText(), StartsWith(text));
    // A refused attachment ends with this question, so callers list just the ones that come before
    // it.
    questions.push_back(Direct3DSetupFailed);
    EXPECT_EQ(host.questions, questions);
    // A failed attachment must release even the DirectDraw object, and painting afterwards finds
    // no target.
    EXPECT_THAT(directX.Alive(), IsEmpty());
    EXPECT_EQ(device.PaintClientArea(), DeviceStatus::NoTarget);
  }

  const ImageHandle picture = AddPicture();
  RecordingHost host;
  TestWindow window{kTargetSize};
  WatchedDirectX directX;
  // Declared last and so destroyed first, while the window, the host and the watched DirectX it
  // works with still exist.
  Direct3DDevice device;
};

TEST_F(Direct3DFailures, HoldsNothingWhileDetached) {
  EXPECT_TRUE(device.Initialize({}));
  EXPECT_THAT(directX.Alive(), IsEmpty());
  EXPECT_EQ(DeviceTextures().Synchronise(device), DeviceStatus::Done);

  AddLight({});
  AttachAndExpectScene();
  EXPECT_THAT(directX.Alive(), testing::IsSupersetOf({"DirectDraw", "surface", "texture", "clipper",
                                                      "device", "viewport", "material"}));
  // Detaching must release whatever attaching and painting made, and must not count as an error
  // itself.
  device.Detach();
  EXPECT_THAT(directX.Alive(), IsEmpty());
  EXPECT_EQ(LastText(), "");
  EXPECT_EQ(device.Errors().LastCode(), DD_OK);
  EXPECT_THAT(host.questions, IsEmpty());
}

TEST_F(Direct3DFailures, BuffersThatCannotBeHadAreExplained) {
  const std::string shortOf = "There was not enough ";
  constexpr DWORD kAllCopies = DDCAPS_CANBLTSYSMEM | DDCAPS_ZBLTS;
  const struct {
    DWORD refused;
    HRESULT failure;
    // The copies from system memory that the driver claims. They decide whether a buffer refused
    // in video memory can be tried there.
    DWORD copies;
    std::string text;
    // The questions before the closing one that ExpectRefusal adds. The unsupported back buffer
    // lists Direct3DSetupFailed here, so it expects that question twice.
    std::vector<HostQuestionCode> questions;
  } cases[] = {
      {kFront, DDERR_OUTOFVIDEOMEMORY, 0, shortOf + "video memory", {ShortOfVideoMemory}},
      {kFront, DDERR_OUTOFMEMORY, 0, shortOf + "system memory", {ShortOfSystemMemory}},
      {kBack,
       DDERR_OUTOFVIDEOMEMORY,
       0,
       shortOf + "video memory to create the rendering surface.\nTo run",
       {ShortOfVideoMemory}},
      {kBack, DDERR_OUTOFMEMORY, kAllCopies, shortOf + "system memory", {ShortOfSystemMemory}},
      {kBack,
       DDERR_UNSUPPORTED,
       kAllCopies,
       "CreateSurface for window back buffer failed.\nAction not supported.\r\n",
       {Direct3DSetupFailed}},
      {kZ, DDERR_OUTOFVIDEOMEMORY, DDCAPS_CANBLTSYSMEM, "", {ShortOfVideoMemory}},
      {kZ,
       DDERR_OUTOFMEMORY,
       kAllCopies,
       shortOf + "system memory to create the Z-buffer surface.",
       {ShortOfSystemMemory}},
      {kZ, DDERR_GENERIC, kAllCopies, "CreateSurface for Z-buffer failed.\nGeneric failure.", {}},
  };
  for (const auto& each : cases) {
    Refuse(each.refused, each.failure);
    SetSystemMemoryCopies(each.copies);
    ExpectRefusal(each.text, each.questions);
    // The code of the DirectX call that failed must survive the cleaning up.
    EXPECT_EQ(device.Errors().LastCode(), each.failure);
  }
}

TEST_F(Direct3DFailures, OtherFailuresOfTheSetUpLeaveNothingBehind) {
  directX.hasDirectDraw = false;
  EXPECT_FALSE(device.Initialize({}));
  ExpectRefusal("DirectDrawCreate failed.\n");
  // Put back before the next case, which would otherwise stop at this failure and never reach its
  // own.
  directX.hasDirectDraw = true;

  directX.hasSeparateCard = true;
  ExpectRefusal("Cannot render to a window when the DirectDraw device is not the primary.\n");
  directX.hasSeparateCard = false;
  {
    const Patch<&IDirectDrawSurface::SetClipper> patch(DDERR_INVALIDPARAMS);
    ExpectRefusal("Attaching clipper to front buffer failed.\nOne or more of the parameters");
  }
  {
    const Patch<&IDirect3DDevice2::EnumTextureFormats> patch(D3DERR_TEXTURE_LOCKED);
    ExpectRefusal("Enumeration of texture formats failed.\nD3DERR_TEXTURELOCKED\r\n");
  }
  // The result says whether the driver is offered at all. Software drivers have no flags in their
  // hardware description and are dropped, and the hardware one is left without a Z-buffer, so none
  // will do.
  directX.editDriver = [](D3DDEVICEDESC& hardware) {
    hardware.dwDeviceZBufferBitDepth = 0;
    return hardware.dwFlags != 0;
  };
  ExpectRefusal("");
}

TEST_F(Direct3DFailures, OnlyAFailingViewportIsShownToTheUser) {
  // Static because Show is a plain function that stands in for MessageBoxA and cannot capture a
  // local variable.
  static std::string shown;
  struct Recorder {
    static int WINAPI Show(HWND, const char* text, const char* title, UINT) {
      shown = std::string(title) + ": " + text;
      return IDOK;
    }
  };
  void* const real = ExchangePointer(&messageBoxImport, reinterpret_cast<void*>(Recorder::Show));
  // Puts the real message box back however the test ends; later tests would otherwise call Show.
  const ScopeGuard restore([&] { ExchangePointer(&messageBoxImport, real); });

  const Patch<&IDirect3DDevice2::AddViewport> patch(DDERR_GENERIC);
  ExpectRefusal("");
  EXPECT_EQ(shown, "D3D Example Message: Add D3D viewport failed.\nGeneric failure.\r\n");
}

TEST_F(Direct3DFailures, AMachineOf256ColoursGetsPalettes) {
  const DDPIXELFORMAT indexed = ToPixelFormat({SurfaceFormat::Kind::Indexed8, 8});
  const Patch<&IDirectDraw::GetDisplayMode> mode([&](auto*, DDSURFACEDESC* display) {
    display->ddpfPixelFormat = indexed;
    return DD_OK;
  });
  // Offers a single texture format, the indexed one, so the device cannot choose a format with
  // true colours.
  const Patch<&IDirect3DDevice2::EnumTextureFormats> formats([&](auto*, auto add, void* list) {
    DDSURFACEDESC format{.ddpfPixelFormat = indexed};
    add(&format, list);
    return DD_OK;
  });
  directX.editDriver = [](D3DDEVICEDESC& hardware) {
    hardware.dwDeviceRenderBitDepth = DDBD_8;
    hardware.dwDevCaps &= ~D3DDEVCAPS_TEXTUREVIDEOMEMORY;  // Wine has no indexed ones there.
    return true;
  };
  std::vector<PALETTEENTRY> reds;
  // Notes the entry for red in each palette given to a texture. The palette is not really set, so
  // the test checks texels and entries rather than the screen.
  const Patch<&IDirectDrawSurface3::SetPalette> palettes([&](auto*, IDirectDrawPalette* palette) {
    return palette->GetEntries(0, DefaultPaletteIndex(kRed), 1, &reds.emplace_back());
  });

  ASSERT_EQ(Attach(), DeviceStatus::Done) << LastText();
  EXPECT_THAT(directX.Alive(), testing::Contains("palette")) << "the display's";
  ASSERT_EQ(device.BuildAllObjects(), DeviceStatus::Done) << LastText();
  EXPECT_EQ(*DeviceTextures().FindDeviceTexture(picture)->GetPixelData(),
            DefaultPaletteIndex(kRed));
  ASSERT_FALSE(reds.empty());
  EXPECT_THAT(Pixel::FromRgb(reds[0].peRed, reds[0].peGreen, reds[0].peBlue), IsColour(kRed, 32));
}

TEST_F(Direct3DFailures, BuffersFallBackOnOtherMemory) {
  // Wine's hardware driver draws only in video memory, so that is what the fall-back really gets.
  const auto shortOfVideoMemoryFor = [](DWORD caps) {
    return [=](DDSURFACEDESC& surface) {
      DWORD& asked = surface.ddsCaps.dwCaps;
      // Non-local video memory is let through, so a later request for it can succeed where local
      // memory was short.
      if (Has(surface, caps | kVideo) && !Has(surface, DDSCAPS_NONLOCALVIDMEM)) {
        return DDERR_OUTOFVIDEOMEMORY;
      }
      // Moves the buffer into video memory after the request was noted, so the list still shows
      // the system memory that was asked for.
      if (asked & (kBack | kZ)) asked = (asked & ~(kSystem | DDSCAPS_NONLOCALVIDMEM)) | kVideo;
      return DD_OK;
    };
  };
  const auto expectRequests = [&](const std::vector<DWORD>& expected) {
    directX.requests.clear();
    AttachAndExpectScene();
    ASSERT_GE(directX.requests.size(), expected.size());
    // Compares just the first requests, and just the bits named; the textures that follow are
    // ignored.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Has(directX.requests[i], expected[i]));
    device.Detach();
  };

  SetSystemMemoryCopies(DDCAPS_CANBLTSYSMEM | DDCAPS_ZBLTS);
  directX.onCreateSurface = shortOfVideoMemoryFor(kBack);
  expectRequests({kFront, kBack | kVideo, kBack | kSystem});
  directX.onCreateSurface = shortOfVideoMemoryFor(kZ);
  // A Z-buffer that does not fit takes the back buffer along: both are made again in system
  // memory.
  expectRequests({kFront, kBack | kVideo, kZ | kVideo, kBack | kSystem, kZ | kSystem});
  directX.editCaps = [](DDCAPS& hardware) { hardware.dwCaps2 |= DDCAPS2_NONLOCALVIDMEM; };
  // With non-local memory the back buffer stays where it is, and the Z-buffer alone moves.
  expectRequests({kFront, kBack | kVideo, kZ | kVideo, kZ | DDSCAPS_NONLOCALVIDMEM});
  EXPECT_THAT(host.questions, IsEmpty());
}

TEST_F(Direct3DFailures, ASoftwareDriverDrawsWhenThereIsNoOther) {
  // Keeps just the drivers without a hardware description. Drawing still works, but the user is
  // told, and the back buffer goes to system memory.
  directX.editDriver = [](D3DDEVICEDESC& hardware) { return hardware.dwFlags == 0; };
  AttachAndExpectScene();
  EXPECT_EQ(LastText(), "Could only find a s/w driver.\n\r\n");
  EXPECT_THAT(host.questions, ElementsAre(OnlySoftwareDriver));
  EXPECT_TRUE(Has(directX.requests.at(1), kBack | kSystem));
}

TEST_F(Direct3DFailures, TexturesShrinkWhenMemoryIsShortAndFailOnce) {
  // At 16 bits, rows of one texel are closer together than DirectDraw's.
  const ImageHandle narrow = AddPicture({kRed, kRed, kBlue, kBlue}, {1, 8});
  AddPanels({{{70, -40}, {90, 40}, {}, narrow}});
  // Refuses surfaces of 32 bits, so the textures have to be made with fewer. At 16 bits a row of
  // one texel takes 2 bytes, the stride expected below.
  directX.onCreateSurface = [](DDSURFACEDESC& surface) {
    return surface.ddpfPixelFormat.dwRGBBitCount == 32 ? DDERR_OUTOFMEMORY : DD_OK;
  };
  AttachAndExpectScene(8);
  EXPECT_EQ(DeviceTextures().FindDeviceTexture(narrow)->Stride(), 2u);
  EXPECT_THAT(window.Capture().FromCentre(80, 10), IsColour(kRed, 8));
  EXPECT_THAT(window.Capture().FromCentre(80, -30), IsColour(kBlue, 8));
  EXPECT_THAT(host.questions, IsEmpty());

  Refuse(DDSCAPS_TEXTURE, DDERR_OUTOFMEMORY);
  // New pixels make the textures out of date, so the next paint has to create them again and meets
  // the refusal.
  RepaintPicture(picture, kFourColours);
  RepaintPicture(narrow, kFourColours);
  Paint();
  EXPECT_THAT(Paint().FromCentre(0, 0), testing::Not(IsColour(kBackdropColour)));
  EXPECT_EQ(LastText(), "D3D Create Texture Surface Error.\n\r\n");
  // Two textures failed over two paints, yet the host is asked once.
  EXPECT_THAT(host.questions, ElementsAre(TextureSurfaceFailed));
  EXPECT_EQ(device.BuildAllObjects(), DeviceStatus::OutOfMemory);
}

TEST_F(Direct3DFailures, TexturesStayInSystemMemoryIfTheDriverCanReadThemThere) {
  directX.editDriver = [](D3DDEVICEDESC& hardware) {
    hardware.dwDevCaps |= D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    hardware.dwMaxTextureWidth = 8;
    return true;
  };
  Refuse(DDSCAPS_TEXTURE | kVideo, DDERR_OUTOFVIDEOMEMORY);
  AttachAndExpectScene();
  EXPECT_TRUE(Has(directX.requests.at(4), DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM));
  // The width is cut to the driver's limit of 8 and the height is kept.
  EXPECT_EQ(DeviceTextures().FindDeviceTexture(picture)->GetSize(), (PixelSize{8, 16}));
}

TEST_F(Direct3DFailures, AShowSavesOnTexelsAndDoesWithoutItsBackgroundSurface) {
  SetBackgroundPicture(AddPicture({kWhite, kWhite, kWhite, kWhite}, kTargetSize));
  directX.editCaps = [](DDCAPS& hardware) { hardware.dwVidMemFree = 1 << 20; };
  // Hits the surface that holds a background of the window's size. The picture must show all the
  // same, which the white pixel below proves.
  Refuse(DDSCAPS_OFFSCREENPLAIN | kSystem, DDERR_OUTOFMEMORY);
  ASSERT_TRUE(device.Initialize({.features = DeviceFeature::SlideShow}));
  AttachAndExpectScene(8);
  EXPECT_THAT(window.Capture().At(10, 10), IsColour(kWhite, 8));
  // With 1 << 20 bytes of video memory free, a show takes textures of 2 bytes a texel.
  EXPECT_EQ(DeviceTextures().FindDeviceTexture(picture)->GetPixelFormat().BytesPerPixel(), 2);
  EXPECT_EQ(LastText(), "D3D Create Background Surface Error.\n\r\n");
  EXPECT_THAT(host.questions, ElementsAre(BackgroundSurfaceFailed));
}

/// Every surface is lost, and black, until it is restored.
template <typename Surface>
struct Loss {
  std::set<Surface*> restored;
  HRESULT answer = DD_OK;
  Patch<&Surface::IsLost> isLost{
      [this](Surface* self) { return restored.contains(self) ? DD_OK : DDERR_SURFACELOST; }};
  Patch<&Surface::Restore> restore{[this](Surface* self) {
    auto fill = Sized<DDBLTFX>();
    self->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
    // A surface whose restoring failed stays lost, so the device meets the loss again if it asks.
    if (SUCCEEDED(answer)) restored.insert(self);
    return answer;
  }};
};

TEST_F(Direct3DFailures, LostSurfacesAreRestoredOrEndTheDrawing) {
  AttachAndExpectScene();
  {
    const Loss<IDirectDrawSurface> buffers;
    const Loss<IDirectDrawSurface3> textures;
    ExpectScene();
    // The front, back and Z-buffers. The one texture is counted apart because it is reached
    // through another interface. Restored surfaces are black, so the scene shows only if their
    // contents are made again.
    EXPECT_EQ(buffers.restored.size(), 3u);
    EXPECT_EQ(textures.restored.size(), 1u);
  }
  {
    const Loss<IDirectDrawSurface> buffers{.answer = DDERR_WRONGMODE};
    EXPECT_EQ(device.PaintClientArea(), DeviceStatus::Failed);
    EXPECT_EQ(device.Errors().LastCode(), DDERR_WRONGMODE);
    // A loss that cannot be mended frees the window's objects but keeps DirectDraw. Building still
    // reports success after that, while painting fails until the window is attached again.
    EXPECT_THAT(directX.Alive(), ElementsAre("DirectDraw"));
  }
  EXPECT_EQ(device.BuildAllObjects(), DeviceStatus::Done);
  EXPECT_EQ(device.PaintClientArea(), DeviceStatus::Failed);
  AttachAndExpectScene();

  Refuse(kBack, DDERR_GENERIC);
  // The new size forces new buffers at the next paint, where the back buffer is refused.
  window.Resize({220, 160});
  EXPECT_EQ(device.PaintClientArea(), DeviceStatus::Failed);
  EXPECT_THAT(directX.Alive(), ElementsAre("DirectDraw"));
}

TEST_F(Direct3DFailures, AFailingFrameIsReportedOnceAndHarmsNoOther) {
  AddPanels({{{70, 0}, {80, 10}, {}, picture}, {{80, 0}, {90, 10}}});
  AttachAndExpectScene();
  {
    using LightStates = Patch<&IDirect3DDevice2::SetLightState>;
    const LightStates patch(DDERR_GENERIC);
    Paint();
    Paint();
    EXPECT_THAT(host.questions,
                ElementsAre(LinkMaterialFailed, PolygonTextureFailed, PolygonMaterialFailed));
    EXPECT_EQ(device.BuildAllObjects(), DeviceStatus::Done);
    Paint();
    // The second paint added nothing to the first three questions. Building the objects allows
    // each to be asked once more, which makes six.
    EXPECT_EQ(host.questions.size(), 6u);
    EXPECT_EQ(LastText(), "D3D ProcessPolyMaterial Error.\n\r\n");
  }
  {
    int draws = 0;
    const Patch<&IDirect3DDevice2::DrawPrimitive> patch([&](auto...) {
      ++draws;
      return DDERR_GENERIC;
    });
    EXPECT_EQ(Paint().Count(kBackdropColour), 200 * 150);
    // An object is given up at its first failing draw, and the next object is still tried.
    EXPECT_EQ(draws, 2) << "one for each object";
  }
  ExpectScene();
}

TEST_F(Direct3DFailures, TakesTheScreenWhenVideoMemoryIsShortAndGivesItBack) {
  // The hidden screen has only one mode, so the changes are only written down.
  std::vector<std::string> calls;
  using Levels = Patch<&IDirectDraw::SetCooperativeLevel>;
  const Levels levels([&](IDirectDraw* self, HWND, DWORD level) {
    calls.push_back(level & DDSCL_EXCLUSIVE ? "exclusive" : "normal");
    // The real call gets the normal level and no window, so the screen is never really taken.
    return Levels::Real(self, nullptr, DDSCL_NORMAL);
  });
  const Patch<&IDirectDraw::SetDisplayMode> setMode([&](auto*, DWORD width, DWORD, DWORD bits) {
    calls.push_back(std::to_string(width) + 'x' + std::to_string(bits));
    return DD_OK;
  });
  const Patch<&IDirectDraw::RestoreDisplayMode> restoreMode([&](auto*) {
    calls.push_back("restore");
    return DD_OK;
  });
  const Patch<&IDirectDraw::EnumDisplayModes> modes([](auto*, DWORD, auto*, void* list, auto add) {
    for (const int width : {512, 640, 800, 1024}) {
      DDSURFACEDESC mode = DescribeSurface(0, {width, width * 3 / 4});
      mode.ddpfPixelFormat.dwRGBBitCount = 16;
      add(&mode, list);
    }
    return DD_OK;
  });
  // A Z-buffer wider than 640 does not fit. From a screen of 1024 the device tries 800, then 640,
  // and stops there without reaching 512.
  directX.onCreateSurface = [](DDSURFACEDESC& surface) {
    return Has(surface, kZ) && surface.dwWidth > 640 ? DDERR_OUTOFVIDEOMEMORY : DD_OK;
  };

  ASSERT_TRUE(device.Initialize({.features = DeviceFeature::MayGoFullScreen}));
  EXPECT_THAT(calls, ElementsAre("normal", "exclusive", "800x16", "640x16"));

  calls.clear();
  // Lets all surfaces through. The mode was never really changed, so the buffers are still 1024
  // wide and would be refused.
  Refuse(0, DD_OK);
  ASSERT_EQ(Attach(), DeviceStatus::Done);
  EXPECT_EQ(device.Context()->Buffers().Size(), (PixelSize{1024, 768})) << "the whole screen";
  EXPECT_THAT(directX.Alive(), testing::Not(testing::Contains("clipper")));
  device.Detach();
  // The display mode is restored before the exclusive level is given up.
  EXPECT_THAT(calls, ElementsAre("restore", "normal"));
}

TEST_F(Direct3DFailures, AWindowNeedsADisplayModeThatTheDriverRenders) {
  // Only modes of 8 bits, which the driver does not render.
  const Patch<&IDirectDraw::EnumDisplayModes> modes([](auto*, DWORD, auto*, void* list, auto add) {
    DDSURFACEDESC mode = DescribeSurface(0, {640, 480});
    mode.ddpfPixelFormat.dwRGBBitCount = 8;
    add(&mode, list);
    return DD_OK;
  });
  ExpectRefusal("");
  // The modes are checked before the first surface is asked for.
  EXPECT_THAT(directX.requests, IsEmpty()) << "no surface is made";
}

// Asks the real machine, so it passes only where no such board is fitted.
TEST_F(Direct3DFailures, ThisMachineHasNoPowerVRBoard) {
  SystemBoardProbe probe;
  PowerVRBoardInfo info;
  EXPECT_FALSE(probe.IsPC98());
  EXPECT_FALSE(probe.FindPciDevice(0x1033, 0x46));
  EXPECT_FALSE(probe.DetectMatroxM3D());
  EXPECT_FALSE(probe.GetHALDLLVersion(&info));
  EXPECT_FALSE(probe.TestPowerVRTexture(&info));
  EXPECT_EQ(info.stage, PowerVRStage::HardwareDeviceFound);
}

}  // namespace
}  // namespace loomcast
