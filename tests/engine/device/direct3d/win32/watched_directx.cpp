/*
 * Swaps function pointers in two import slots and in the shared method tables of DirectDraw and
 * Direct3D, so that calls land in hooks which may record, edit or refuse them. The tables are
 * found once, by making one object of each kind and keeping only the table addresses. Creation
 * hooks enter an object's address and kind in `alive_`, and `Release` hooks strike it out when the
 * count reaches zero. All hooks reach the watcher through one static pointer, set before any of
 * them is installed, so only one watcher can exist at a time.
 */
#include "tests/engine/device/direct3d/win32/watched_directx.h"

#include <gmock/gmock.h>

#include <tuple>

DECLARE_IMPORT(createImport, DirectDrawCreate, 12);
DECLARE_IMPORT(enumerateImport, DirectDrawEnumerateA, 8);

namespace loomcast {
namespace {

// A COM object begins with a pointer to its method table, and that first word is kept. The
// interface stays in the type, so `MethodTable` can pick by it.
template <typename Interface>
struct Table {
  Table(const ComPtr<Interface>& object) : methods(*reinterpret_cast<void***>(object.Get())) {}
  void** methods;
};

/// From one object of each kind.
auto FindMethodTables() {
  ComPtr<IDirectDraw> directDraw;
  DirectDrawCreate(nullptr, &directDraw, nullptr);
  // DirectDraw refuses to create surfaces until a cooperative level is set.
  directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);

  ComPtr<IDirectDrawSurface> surface;
  ComPtr<IDirectDrawSurface3> surface3;
  ComPtr<IDirectDrawClipper> clipper;
  ComPtr<IDirectDrawPalette> palette;
  DDSURFACEDESC description = DescribeSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {8, 8});
  PALETTEENTRY entries[256] = {};
  directDraw->CreateSurface(&description, &surface, nullptr);
  Query(*surface.Get(), IID_IDirectDrawSurface3, surface3);
  directDraw->CreateClipper(0, &clipper, nullptr);
  directDraw->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr);

  ComPtr<IDirect3D2> direct3D;
  ComPtr<IDirect3DDevice2> device;
  ComPtr<IDirect3DViewport2> viewport;
  ComPtr<IDirect3DMaterial2> material;
  ComPtr<IDirect3DLight> light;
  Query(*directDraw.Get(), IID_IDirect3D2, direct3D);
  direct3D->CreateDevice(IID_IDirect3DHALDevice, surface.Get(), &device);
  direct3D->CreateViewport(&viewport, nullptr);
  direct3D->CreateMaterial(&material, nullptr);
  direct3D->CreateLight(&light, nullptr);
  // Only the table addresses leave; the objects are released on return. An interface may appear
  // once only, since `std::get` by type does not compile with duplicates.
  return std::tuple(Table(directDraw), Table(surface), Table(surface3), Table(clipper),
                    Table(palette), Table(direct3D), Table(device), Table(viewport),
                    Table(material), Table(light));
}

// Runs the search on first use. `Patch` and `Released` work out their slot before they swap
// anything, so the search sees the real methods.
const auto& MethodTables() {
  static const auto tables = FindMethodTables();
  return tables;
}

}  // namespace

template <typename Interface>
void** MethodTable() {
  return std::get<Table<Interface>>(MethodTables()).methods;
}
// The template's body is in this source alone, so a test can patch a method of another interface
// only after a line for it is added here.
template void** MethodTable<IDirectDraw>();
template void** MethodTable<IDirectDrawSurface>();
template void** MethodTable<IDirectDrawSurface3>();
template void** MethodTable<IDirect3DDevice2>();
template void** MethodTable<IDirect3DViewport2>();
template void** MethodTable<IDirect3DMaterial2>();

struct WatchedDirectX::Diversions {
  static inline WatchedDirectX* watch;

  /// For a function or a method that `Patch` cannot name.
  template <auto Replacement>
  struct Redirect {
    explicit Redirect(void** where) : place(where) {
      real = reinterpret_cast<decltype(real)>(
          ExchangePointer(place, reinterpret_cast<void*>(Replacement)));
    }
    ~Redirect() { ExchangePointer(place, reinterpret_cast<void*>(real)); }

    // One per replacement function. A second `Redirect` of the same place to the same function
    // would store the hook itself here, and the hook would then call itself.
    static inline decltype(Replacement) real;
    void** place;
  };

  /// Passes `result` on.
  static HRESULT Note(HRESULT result, auto** made, const char* kind) {
    if (SUCCEEDED(result)) watch->alive_[*made] = kind;
    return result;
  }

  // The caller's GUID is dropped and null, the primary display, is passed on. That lets the
  // invented card from `Enumerate` open as well.
  static HRESULT WINAPI Create(GUID*, IDirectDraw** made, IUnknown* outer) {
    if (!watch->hasDirectDraw) return DDERR_NODIRECTDRAWHW;
    return Note(Redirect<&Create>::real(nullptr, made, outer), made, "DirectDraw");
  }

  // Never asks the real library. The primary display comes first, with a null GUID, and a callback
  // that returns zero ends the list before the second card.
  static HRESULT WINAPI Enumerate(LPDDENUMCALLBACKA callback, void* context) {
    GUID card{1};
    char name[] = "display";
    if (callback(nullptr, name, name, context) && watch->hasSeparateCard) {
      callback(&card, name, name, context);
    }
    return DD_OK;
  }

  static HRESULT WINAPI QuerySurface(IDirectDrawSurface* self, REFIID id, void** made) {
    const HRESULT result = Redirect<&QuerySurface>::real(self, id, made);
    return id == IID_IDirectDrawSurface3 ? Note(result, made, "texture") : result;
  }

  template <typename Interface>
  static ULONG WINAPI Release(Interface* self) {
    const ULONG left = Redirect<&Release<Interface>>::real(self);
    if (left == 0) watch->alive_.erase(self);
    // DirectDraw has just been erased itself, so whatever is left in the map outlived it.
    if (left == 0 && std::is_same_v<Interface, IDirectDraw>) {
      EXPECT_THAT(watch->Alive(), testing::IsEmpty()) << "outlived DirectDraw";
    }
    return left;
  }

  template <typename Interface>
  struct Released : Redirect<&Release<Interface>> {
    // COM tables start with QueryInterface, AddRef and Release, so Release is entry 2. By the same
    // order `querySurface` takes the table's own address, entry 0.
    Released() : Redirect<&Release<Interface>>(MethodTable<Interface>() + 2) {}
  };

  /// Notes the one argument through which an interface comes back.
  template <auto Method>
  struct Noted : Patch<Method> {
    explicit Noted(const char* kind)
        : Patch<Method>([kind](auto* self, auto... arguments) {
            const HRESULT result = Patch<Method>::Real(self, arguments...);
            const auto note = [&](auto argument) {
              // Compiles to nothing unless the argument points to an interface pointer. For
              // `CreatePalette` that singles out the palette and passes over the flags, the
              // entries and the outer object.
              if constexpr (requires { (*argument)->Release(); }) Note(result, argument, kind);
            };
            (note(arguments), ...);
            return result;
          }) {}
  };

  // Members install in order of declaration and are undone in reverse, so no object is recorded
  // while its releases go uncounted.
  std::tuple<Released<IDirectDraw>, Released<IDirectDrawSurface>, Released<IDirectDrawSurface3>,
             Released<IDirectDrawClipper>, Released<IDirectDrawPalette>, Released<IDirect3DDevice2>,
             Released<IDirect3DViewport2>, Released<IDirect3DMaterial2>, Released<IDirect3DLight>>
      releases;
  Redirect<&Create> create{&createImport};
  Redirect<&Enumerate> enumerate{&enumerateImport};
  Redirect<&QuerySurface> querySurface{MethodTable<IDirectDrawSurface>()};
  Noted<&IDirectDraw::CreateClipper> clippers{"clipper"};
  Noted<&IDirectDraw::CreatePalette> palettes{"palette"};
  Noted<&IDirect3D2::CreateDevice> devices{"device"};
  Noted<&IDirect3D2::CreateViewport> viewports{"viewport"};
  Noted<&IDirect3D2::CreateMaterial> materials{"material"};
  Noted<&IDirect3D2::CreateLight> lights{"light"};

  using Surfaces = Patch<&IDirectDraw::CreateSurface>;
  Surfaces surfaces{[](auto* self, DDSURFACEDESC* asked, auto** made, IUnknown* outer) {
    // `requests` keeps what was asked, while the handler edits a copy. A refusal never reaches
    // DirectDraw and leaves `*made` as it was.
    DDSURFACEDESC description = watch->requests.emplace_back(*asked);
    const HRESULT verdict = watch->onCreateSurface(description);
    return FAILED(verdict) ? verdict
                           : Note(Surfaces::Real(self, &description, made, outer), made, "surface");
  }};

  using Caps = Patch<&IDirectDraw::GetCaps>;
  Caps caps{[](auto* self, DDCAPS* hardware, DDCAPS* emulation) {
    const HRESULT result = Caps::Real(self, hardware, emulation);
    watch->editCaps(*hardware);
    return result;
  }};

  static inline LPD3DENUMDEVICESCALLBACK takeDriver;
  static HRESULT CALLBACK EditDriver(GUID* guid, char* description, char* name,
                                     D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                                     void* list) {
    if (!watch->editDriver(*hardware)) return D3DENUMRET_OK;
    return takeDriver(guid, description, name, hardware, emulation, list);
  }

  using Drivers = Patch<&IDirect3D2::EnumDevices>;
  Drivers drivers{[](auto* self, LPD3DENUMDEVICESCALLBACK callback, void* context) {
    takeDriver = callback;
    return Drivers::Real(self, EditDriver, context);
  }};
};

WatchedDirectX::WatchedDirectX() {
  Diversions::watch = this;
  diversions_ = std::make_unique<Diversions>();
}

// The body runs before the members go, so the map is still filled and the hooks are still in
// place.
WatchedDirectX::~WatchedDirectX() { EXPECT_THAT(Alive(), testing::IsEmpty()); }

std::vector<std::string> WatchedDirectX::Alive() const {
  std::vector<std::string> kinds;
  for (const auto& [object, kind] : alive_) kinds.push_back(kind);
  return kinds;
}

}  // namespace loomcast
