/*
 * Picks a DirectDraw object, records what its hardware and drivers offer, and moves between the
 * desktop and the full screen. SetupDirectDraw comes first, and Survey must succeed before the
 * Direct3D object or the driver records are used. ConsiderFullScreen runs that survey itself,
 * chooses a mode with the help of trial buffers, and then takes the screen. The surface functions
 * serve those trials as well as other classes, and hand back the raw result so that a caller can
 * tell a shortage of memory from other failures.
 */
#include "engine/device/direct3d/win32/display.h"

#include <bit>

#include "engine/device/direct3d/win32/system_board_probe.h"

namespace loomcast {
namespace {

// DirectDraw's emulation record is fetched but dropped, since it would claim abilities that the
// card lacks. The zeros given on failure make each test of a capability bit come out false.
DDCAPS HardwareCaps(IDirectDraw& directDraw) {
  auto hardware = Sized<DDCAPS>(), emulation = Sized<DDCAPS>();
  return SUCCEEDED(directDraw.GetCaps(&hardware, &emulation)) ? hardware : DDCAPS();
}

// The desktop's own display is listed with a null GUID and is passed over, as is a card that
// cannot be opened. The first card with 3D hardware is stored, which adds a reference that
// outlives `card`, and ends the enumeration.
BOOL CALLBACK TakeSeparate3DCard(GUID* guid, char*, char*, void* result) {
  ComPtr<IDirectDraw> card;
  if (!guid || FAILED(DirectDrawCreate(guid, &card, nullptr))) return DDENUMRET_OK;
  if (!(HardwareCaps(*card.Get()).dwCaps & DDCAPS_3D)) return DDENUMRET_OK;
  *static_cast<ComPtr<IDirectDraw>*>(result) = card;
  return DDENUMRET_CANCEL;
}

PixelSize ToSize(DWORD width, DWORD height) {
  return {Saturate<int>(width), Saturate<int>(height)};
}

HRESULT CALLBACK AppendMode(DDSURFACEDESC* mode, void* list) {
  return AppendEnumerated(list,
                          DisplayModeRecord{ToSize(mode->dwWidth, mode->dwHeight),
                                            static_cast<int>(mode->ddpfPixelFormat.dwRGBBitCount)});
}

HRESULT CALLBACK AppendDriver(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                              D3DDEVICEDESC* emulation, void* list) {
  // A software driver has zero flags in its hardware record, and its abilities are then in the
  // emulation record.
  const D3DDEVICEDESC& device = hardware->dwFlags != 0 ? *hardware : *emulation;
  // The capability word counts only when its flag is set. Without the flag it is taken as zero,
  // and the three questions about texture memory below are answered with no.
  const DWORD deviceCaps = device.dwFlags & D3DDD_DEVCAPS ? device.dwDevCaps : 0;
  const DWORD textureCaps = device.dpcTriCaps.dwTextureCaps;
  return AppendEnumerated(
      list, D3DDriverRecord{
                .name = name,
                .description = description,
                .guid = std::bit_cast<std::array<uint8_t, 16>>(*guid),
                .hardware = hardware->dwFlags != 0,
                .rgbColourModel = (device.dcmColorModel & D3DCOLOR_RGB) != 0,
                .renderDepths = Depths::FromBits(device.dwDeviceRenderBitDepth),
                .zBufferDepths = Depths::FromBits(device.dwDeviceZBufferBitDepth),
                .perspectiveTextures = (textureCaps & D3DPTEXTURECAPS_PERSPECTIVE) != 0,
                .squareTexturesOnly =
                    (device.dwFlags & D3DDD_TRICAPS) && (textureCaps & D3DPTEXTURECAPS_SQUAREONLY),
                .texturesInVideoMemory = (deviceCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY) != 0,
                .texturesInSystemMemory = (deviceCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY) != 0,
                .texturesInNonLocalMemory = (deviceCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM) != 0,
                .smallestTexture = ToSize(device.dwMinTextureWidth, device.dwMinTextureHeight),
                .largestTexture = ToSize(device.dwMaxTextureWidth, device.dwMaxTextureHeight)});
}

DWORD MemoryCaps(bool inVideoMemory) {
  return inVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
}

}  // namespace

std::unique_ptr<DirectDrawDisplay> DirectDrawDisplay::SetupDirectDraw(D3DErrorLog& errors) {
  ComPtr<IDirectDraw> directDraw;
  if (!errors.Check(DirectDrawEnumerateA(TakeSeparate3DCard, std::addressof(directDraw)),
                    "DirectDrawEnumerate failed.\n%s")) {
    return nullptr;
  }
  // The enumeration also succeeds when no card qualifies, so the empty pointer and not the result
  // tells that the desktop's display must serve.
  const bool isPrimary = !directDraw;
  if (isPrimary && !errors.Check(DirectDrawCreate(nullptr, &directDraw, nullptr),
                                 "DirectDrawCreate failed.\n%s")) {
    return nullptr;
  }
  return std::make_unique<DirectDrawDisplay>(std::move(directDraw), isPrimary, errors);
}

DirectDrawDisplay::DirectDrawDisplay(ComPtr<IDirectDraw> directDraw, bool isPrimary,
                                     D3DErrorLog& errors)
    : errors_(errors), directDraw_(std::move(directDraw)), info_{.isPrimary = isPrimary} {}

// What it can do

DDCAPS DirectDrawDisplay::Caps() const { return HardwareCaps(*directDraw_.Get()); }

bool DirectDrawDisplay::Survey(bool onlyFourByThree) {
  // The order matters, because ListDrivers enumerates through the object that CreateDirect3D
  // obtains. The first failure stops the chain and leaves the later parts of `info_` as they were.
  return ReadDisplayMode() && ListDisplayModes(onlyFourByThree) && CreateDirect3D() &&
         ListDrivers();
}

bool DirectDrawDisplay::ReadDisplayMode() {
  auto mode = Sized<DDSURFACEDESC>();
  if (!errors_.Check(directDraw_->GetDisplayMode(&mode),
                     "Getting the current display mode failed.\n%s")) {
    return false;
  }
  info_.size = ToSize(mode.dwWidth, mode.dwHeight);
  info_.pitch = mode.lPitch;
  info_.format = ToSurfaceFormat(mode.ddpfPixelFormat);
  SystemBoardProbe probe;
  info_.powerVR = DetectPowerVRBoard(probe);
  return true;
}

bool DirectDrawDisplay::ListDisplayModes(bool onlyFourByThree) {
  std::vector<DisplayModeRecord> offered;
  const HRESULT result = directDraw_->EnumDisplayModes(0, nullptr, &offered, AppendMode);
  info_.modes = DisplayModeTable(offered, onlyFourByThree);
  return errors_.Check(result, "EnumDisplayModes failed.\n%s");
}

bool DirectDrawDisplay::CreateDirect3D() {
  return errors_.Check(Query(*directDraw_.Get(), IID_IDirect3D2, direct3D_),
                       "Creation of IDirect3D failed.\n%s");
}

bool DirectDrawDisplay::ListDrivers() {
  info_.drivers.clear();
  const HRESULT result = direct3D_->EnumDevices(AppendDriver, &info_.drivers);
  // The smaller of the two counts is used because a plain resize to kMaxDrivers would pad a
  // shorter list with blank drivers.
  info_.drivers.resize(std::min(info_.drivers.size(), DisplayInfo::kMaxDrivers));
  return errors_.Check(result, "Enumeration of drivers failed.\n%s");
}

// The screen

bool DirectDrawDisplay::SetCooperative(HWND window, bool exclusive) {
  // DirectDraw accepts the exclusive level only together with the full-screen flag.
  const DWORD level =
      exclusive ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT : DDSCL_NORMAL;
  if (!errors_.Check(directDraw_->SetCooperativeLevel(window, level),
                     "SetCooperativeLevel to normal failed.\n%s")) {
    return false;
  }
  // Changed only after success, so that LeaveFullScreen, which the destructor also calls, undoes
  // no more than was really done.
  exclusive_ = exclusive;
  return true;
}

bool DirectDrawDisplay::ConsiderFullScreen(const DeviceInitRecord& init) {
  if (!Survey(init.features.Has(DeviceFeature::SlideShow))) return false;
  // This points into `info_.drivers`, so no new survey may run until EnterFullScreen has finished
  // with the choice.
  const D3DDriverRecord* driver = PickDriver(info_.drivers, DepthToDDBD(info_.format.bitsPerPixel));
  if (!driver) return false;

  // Trials are made at the normal level, before the screen is taken. A refused level counts as a
  // failed trial.
  const auto probe = [&](PixelSize size, const D3DDriverRecord& candidate) {
    return SetCooperative(GetDesktopWindow(), false) ? ProbeBuffers(size, candidate)
                                                     : ProbeResult::Failed;
  };
  const std::optional<FullScreenChoice> choice =
      ChooseFullScreenMode(info_, *driver, Caps().dwVidMemTotal, init.reserveBytes, probe);
  // No choice means that the desktop can stay as it is, which is a success.
  return !choice || EnterFullScreen(*choice);
}

bool DirectDrawDisplay::EnterFullScreen(const FullScreenChoice& choice) {
  if (!SetCooperative(GetDesktopWindow(), true)) return false;
  // A choice without a mode gets the standard one, and no buffers are tried in it.
  if (!choice.mode) return SetDisplayModeTo(kStandardMode);

  // The buffers are tried again once the mode is really set, and only a shortage of video memory
  // leads on to a smaller mode. Say 1024 by 768 runs short and 800 by 600 fits: the loop stops at
  // the second and leaves it set. When nothing smaller remains, the last mode stays and the answer
  // is still true, as it is when a trial fails for another reason.
  for (auto mode = choice.mode; mode; mode = info_.modes.NextSmallerMode(*mode)) {
    if (!SetDisplayModeTo(*mode)) return false;
    if (ProbeBuffers(mode->size, *choice.driver) != ProbeResult::OutOfVideoMemory) break;
  }
  return true;
}

void DirectDrawDisplay::LeaveFullScreen() {
  if (!exclusive_) return;
  // The mode goes back while the exclusive level is still held. The level is lowered afterwards,
  // which also clears `exclusive_`.
  RestoreDisplayModeNow();
  (void)SetCooperative(GetDesktopWindow(), false);
}

bool DirectDrawDisplay::SetDisplayModeTo(const DisplayModeRecord& mode) {
  const auto [width, height] = mode.size;
  return errors_.Check(directDraw_->SetDisplayMode(width, height, mode.bitsPerPixel),
                       "SetDisplayMode to " + FormatInteger(width) + 'x' + FormatInteger(height) +
                           'x' + FormatInteger(mode.bitsPerPixel) + " failed\n%s");
}

void DirectDrawDisplay::RestoreDisplayModeNow() {
  errors_.Check(directDraw_->RestoreDisplayMode(), "RestoreDisplayMode failed.\n%s");
}

// Makes real surfaces and lets them go on return. The back buffer is still held while the z-buffer
// is made, so the two must fit side by side. OutOfVideoMemory speaks of the z-buffer alone;
// trouble with the other surfaces counts as Failed.
ProbeResult DirectDrawDisplay::ProbeBuffers(PixelSize size, const D3DDriverRecord& driver) const {
  ComPtr<IDirectDrawSurface> front, back, zBuffer;
  if (FAILED(CreateSurface(DescribePrimarySurface(), front)) ||
      FAILED(CreateBackBuffer(size, driver.hardware, back))) {
    return ProbeResult::Failed;
  }
  if (!driver.UsesZBuffer()) return ProbeResult::Fits;
  const HRESULT result = CreateZBuffer(size, driver.ZBufferDepth(), driver.hardware, zBuffer);
  if (result == DDERR_OUTOFVIDEOMEMORY) return ProbeResult::OutOfVideoMemory;
  return SUCCEEDED(result) ? ProbeResult::Fits : ProbeResult::Failed;
}

// Surfaces

HRESULT DirectDrawDisplay::CreateSurface(DDSURFACEDESC description,
                                         ComPtr<IDirectDrawSurface>& surface) const {
  // Any surface that the caller's pointer still holds is released before DirectDraw is called, so
  // its memory may already be free for the new one.
  const HRESULT result =
      directDraw_->CreateSurface(&description, surface.ReleaseAndGetAddressOf(), nullptr);
  errors_.Check(result);
  return result;
}

HRESULT DirectDrawDisplay::CreateBackBuffer(PixelSize size, bool inVideoMemory,
                                            ComPtr<IDirectDrawSurface>& surface) const {
  const DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | MemoryCaps(inVideoMemory);
  return CreateSurface(DescribeSurface(caps, size), surface);
}

HRESULT DirectDrawDisplay::CreateZBuffer(PixelSize size, int bits, bool inVideoMemory,
                                         ComPtr<IDirectDrawSurface>& surface) const {
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_ZBUFFER | MemoryCaps(inVideoMemory), size);
  description.dwFlags |= DDSD_ZBUFFERBITDEPTH;
  description.dwZBufferBitDepth = bits;
  const HRESULT result = CreateSurface(description, surface);
  // A second attempt is worthwhile only if video memory was asked for, it ran out, and the card
  // can use the non-local kind. Any other result goes straight back to the caller.
  if (!inVideoMemory || !IsOutOfMemory(result) || !(Caps().dwCaps2 & DDCAPS2_NONLOCALVIDMEM)) {
    return result;
  }
  // The video memory flag stays set beside this one, because DirectDraw regards non-local memory
  // as a kind of video memory.
  description.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
  return CreateSurface(description, surface);
}

HRESULT DirectDrawDisplay::CreateClipper(ComPtr<IDirectDrawClipper>& clipper) const {
  return directDraw_->CreateClipper(0, clipper.ReleaseAndGetAddressOf(), nullptr);
}

// The entries are taken by value because DirectDraw wants a pointer to entries that it could
// change, and the caller's table should not be exposed to that.
ComPtr<IDirectDrawPalette> DirectDrawDisplay::CreatePalette(std::array<PALETTEENTRY, 256> entries,
                                                            DWORD moreCaps) const {
  ComPtr<IDirectDrawPalette> palette;
  errors_.Check(directDraw_->CreatePalette(DDPCAPS_8BIT | DDPCAPS_INITIALIZE | moreCaps,
                                           entries.data(), &palette, nullptr),
                "CreatePalette failed.\n%s");
  return palette;
}

}  // namespace loomcast
