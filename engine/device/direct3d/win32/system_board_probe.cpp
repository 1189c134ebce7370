/*
 * Looks for signs of a PowerVR board in the keyboard type, the list of devices, a driver's control
 * interface, the version of the driver library and a trial texture. The methods share no state:
 * each opens what it needs and gives it back before it returns. Most steps go through a small
 * helper that sends a complaint to the debugger and passes the verdict on, so a chain of
 * conditions stops at its first failure. The methods that fill a record also accept null, for a
 * caller who wants just the yes or no.
 */
#include "engine/device/direct3d/win32/system_board_probe.h"

#include <windows.h>
// These need the one above.
#include <setupapi.h>

#include <cstdio>
#include <cstring>

#include "engine/core/scope_guard.h"
#include "engine/core/text.h"
#include "engine/device/direct3d/win32/directx.h"

namespace loomcast {
namespace {

constexpr char kDriverLibrary[] = "PVRHAL32.DLL";

/// Tells the debugger when a step has failed.
bool Passes(bool succeeded, const char* complaint) {
  if (!succeeded) OutputDebugStringA(complaint);
  return succeeded;
}

bool Succeeds(HRESULT result, const char* complaint) {
  return Passes(SUCCEEDED(result), complaint);
}

HRESULT CALLBACK TakeRgbHardware(GUID* guid, char*, char*, D3DDEVICEDESC* hardware, D3DDEVICEDESC*,
                                 void* result) {
  // The comparison is exact, so a device that offers another colour model beside RGB is passed
  // over, and so is one whose hardware record is empty. The GUID is copied because the
  // enumeration's pointer need not last beyond the callback.
  if (hardware->dcmColorModel != D3DCOLOR_RGB) return D3DENUMRET_OK;
  *static_cast<std::optional<GUID>*>(result) = *guid;
  return D3DENUMRET_CANCEL;
}

/// The board's driver leaves a word of its own in a texture of its private format.
bool MarksItsOwnTexture(IDirectDraw2& directDraw, IDirect3DDevice& device) {
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_TEXTURE, {2, 2});
  description.dwFlags |= DDSD_PIXELFORMAT;
  description.ddpfPixelFormat = Sized<DDPIXELFORMAT>();
  description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  // A FOURCC format is named by its code alone, so the bit count and the masks stay zero. If the
  // surface is refused, the answer is false.
  description.ddpfPixelFormat.dwFourCC = MAKEFOURCC('P', 'V', 'R', 'C');

  ComPtr<IDirectDrawSurface> surface;
  auto locked = Sized<DDSURFACEDESC>();
  if (!Succeeds(directDraw.CreateSurface(&description, &surface, nullptr),
                "Failed to create surface\n") ||
      !Succeeds(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr),
                "Failed to lock surface\n")) {
    return false;
  }
  // This is the second 32-bit word, bytes 4 to 7 of the texels. It must be read before Unlock,
  // after which the address is no longer valid, but it is judged last, once the surface has also
  // proved usable as a texture.
  const uint32_t mark = static_cast<const uint32_t*>(locked.lpSurface)[1];

  ComPtr<IDirect3DTexture> texture;
  D3DTEXTUREHANDLE handle = 0;
  return Succeeds(surface->Unlock(nullptr), "Failed to Unlock surface\n") &&
         Succeeds(Query(*surface.Get(), IID_IDirect3DTexture, texture),
                  "Failed to get texturing interface\r\n") &&
         Succeeds(texture->GetHandle(&device, &handle), "Failed to get texture handle\n") &&
         Passes(mark != 0, "Reserved word is NULL\n");
}

}  // namespace

bool SystemBoardProbe::IsPC98() {
  // The namespace is spelled out because the bare name would find this method, which takes no
  // arguments, instead of the free function that judges the keyboard's type and subtype.
  const bool pc98 = loomcast::IsPC98(GetKeyboardType(0), GetKeyboardType(1));
  if (pc98) OutputDebugStringA("PC98 detected!\n");
  return pc98;
}

bool SystemBoardProbe::FindPciDevice(int vendorId, int deviceId) {
  const HDEVINFO devices =
      SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  // This call reports failure with INVALID_HANDLE_VALUE and not with null.
  if (devices == INVALID_HANDLE_VALUE) return false;
  const ScopeGuard destroy([&] { SetupDiDestroyDeviceInfoList(devices); });

  char wanted[40];
  // Vendor 0x12 and device 0x3A give PCI\VEN_0012&DEV_003A, as Windows pads both numbers to four
  // capital hex digits. Even two numbers of eight digits would need just 30 of the 40 bytes.
  std::snprintf(wanted, sizeof wanted, "PCI\\VEN_%04X&DEV_%04X", vendorId, deviceId);
  // The record must state its own size, or the enumeration refuses it.
  SP_DEVINFO_DATA device{sizeof device};
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    char id[MAX_PATH];
    // An instance ID goes on with the subsystem, the revision and the place of the device, so only
    // its beginning is compared.
    if (SetupDiGetDeviceInstanceIdA(devices, &device, id, sizeof id, nullptr) &&
        std::string_view(id).starts_with(wanted)) {
      return true;
    }
  }
  return false;
}

bool SystemBoardProbe::DetectMatroxM3D() {
  // On Windows 95 and 98, opening this name loads the VxD, and the delete flag has it unloaded
  // when the handle is closed. No read or write access is needed to send it control codes.
  const HANDLE driver = CreateFileA("\\\\.\\VSGL.VXD", 0, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (!Passes(driver != INVALID_HANDLE_VALUE, "Failed to open VxD\n")) return false;
  const ScopeGuard close([&] { CloseHandle(driver); });

  constexpr DWORD kGetPhysicalBoardInfo = 27;
  uint32_t board = 0;
  // Only the first four bytes of the answer are used. The rest gives the driver room for its whole
  // record.
  struct {
    uint32_t portAddress;
    uint8_t rest[160];
  } answer{};
  DWORD answered = 0;
  if (!Passes(DeviceIoControl(driver, kGetPhysicalBoardInfo, &board, sizeof board, &answer,
                              sizeof answer, &answered, nullptr),
              "Unable to get physical board info\n")) {
    return false;
  }

  // Through the system, so that a bad address fails instead of crashing the host.
  void* const port = reinterpret_cast<void*>(uintptr_t{answer.portAddress});
  // Zero is written to the port, and after a short wait the port is read back. If the read fails,
  // the value is still zero and cannot match the mark.
  uint16_t value = 0;
  WriteProcessMemory(GetCurrentProcess(), port, &value, sizeof value, nullptr);
  Sleep(10);
  ReadProcessMemory(GetCurrentProcess(), port, &value, sizeof value, nullptr);

  char report[64];
  std::snprintf(report, sizeof report, "GP PORT address=0x%X\nGP PORT value=0x%X\n",
                answer.portAddress, value);
  OutputDebugStringA(report);
  constexpr uint16_t kMatroxMark = 0xF6F6;
  if (value == kMatroxMark) OutputDebugStringA("Matrox M3D detected\n");
  return value == kMatroxMark;
}

bool SystemBoardProbe::GetHALDLLVersion(PowerVRBoardInfo* info) {
  const DWORD size = GetFileVersionInfoSizeA(kDriverLibrary, nullptr);
  if (!Passes(size != 0, "GetFileVersionInfoSize() failed in GetSGLDLLVersion()\n")) return false;
  // Without a record to fill, it is enough that the library was found and has version information.
  if (!info) return true;

  const std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
  if (!Passes(block != nullptr, "Memory could not be allocated\n") ||
      !Passes(GetFileVersionInfoA(kDriverLibrary, 0, size, block.get()),
              "GetFileVersionInfo() failed in GetHALDLLVersion()\n")) {
    return false;
  }

  void *numbers = nullptr, *text = nullptr;
  UINT length = 0;
  // Both pointers lead into `block` and last no longer than it does. The text is queried second
  // because `length` must be left holding the text's length and not that of the numbers.
  if (!Passes(VerQueryValueA(block.get(), "\\", &numbers, &length) &&
                  VerQueryValueA(block.get(), "\\StringFileInfo\\040904E4\\FileVersion", &text,
                                 &length),
              "VerQueryValue() failed in GetHALDLLVersion()\n")) {
    return false;
  }
  const auto& version = *static_cast<const VS_FIXEDFILEINFO*>(numbers);
  // Each 32-bit half packs two numbers, the higher one first: 0x00040002 gives 4 and 2.
  info->driverVersion = {HIWORD(version.dwFileVersionMS), LOWORD(version.dwFileVersionMS),
                         HIWORD(version.dwFileVersionLS), LOWORD(version.dwFileVersionLS)};
  info->driverVersionText = UpToZero({static_cast<const char*>(text), length});
  return true;
}

bool SystemBoardProbe::TestPowerVRTexture(PowerVRBoardInfo* info) {
  ComPtr<IDirectDraw> first;
  ComPtr<IDirectDraw2> directDraw;
  if (!Succeeds(DirectDrawCreate(nullptr, &first, nullptr), "Error in DirectDrawCreate\n") ||
      !Succeeds(Query(*first.Get(), IID_IDirectDraw2, directDraw),
                "Failed to find a interface to DirectDraw2\n")) {
    return false;
  }
  // A stage is noted as soon as it is reached, so the record shows how far the test came even when
  // the answer is false.
  if (info) info->stage = PowerVRStage::DirectDraw2Found;

  ComPtr<IDirect3D> direct3D;
  ComPtr<IDirectDrawSurface> target;
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {2, 2});
  // The enumeration can succeed without a match and leave this empty, so it is tested apart from
  // the result.
  std::optional<GUID> hardware;
  if (!Succeeds(Query(*directDraw.Get(), IID_IDirect3D, direct3D),
                "Failed to detect Direct3D version 2.0\n") ||
      !Succeeds(directDraw->SetCooperativeLevel(GetActiveWindow(), DDSCL_NORMAL),
                "Error in SetCooperativeLevel\n") ||
      !Succeeds(directDraw->CreateSurface(&description, &target, nullptr),
                "Failed to create surface\n") ||
      !Succeeds(direct3D->EnumDevices(TakeRgbHardware, &hardware), "Failed in EnumDevices\n") ||
      !hardware) {
    return false;
  }
  if (info) info->stage = PowerVRStage::HardwareDeviceFound;

  ComPtr<IDirect3DDevice> device;
  // In this generation of Direct3D, a device is had by asking the surface it will draw on for the
  // driver's GUID.
  return Succeeds(Query(*target.Get(), *hardware, device), "Failed in getting a device\n") &&
         MarksItsOwnTexture(*directDraw.Get(), *device.Get());
}

}  // namespace loomcast
