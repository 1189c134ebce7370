// The DirectX 5 headers, and small steps between their records and ours.
#pragma once

#include <d3d.h>
#include <ddraw.h>
#include <wrl/client.h>

#include <new>
#include <vector>

#include "engine/device/direct3d/surface_format.h"
#include "engine/image/surface.h"

namespace loomcast {

using Microsoft::WRL::ComPtr;

/// A record of zeros that knows its size, as DirectX wants them.
template <typename Record>
Record Sized() {
  Record record{};
  record.dwSize = sizeof record;
  return record;
}

template <typename Interface>
HRESULT Query(IUnknown& object, REFIID id, ComPtr<Interface>& result) {
  return object.QueryInterface(id, reinterpret_cast<void**>(result.ReleaseAndGetAddressOf()));
}

inline bool IsOutOfMemory(HRESULT result) {
  return result == DDERR_OUTOFMEMORY || result == DDERR_OUTOFVIDEOMEMORY;
}

/// For an enumeration's callback, through which no exception may pass. Answers whether to go on.
template <typename Item>
HRESULT AppendEnumerated(void* list, const Item& item) noexcept {
  try {
    static_cast<std::vector<Item>*>(list)->push_back(item);
    return DDENUMRET_OK;
  } catch (const std::bad_alloc&) {
    return DDENUMRET_CANCEL;
  }
}

DDSURFACEDESC DescribeSurface(DWORD caps, PixelSize size);
DDSURFACEDESC DescribePrimarySurface();

SurfaceFormat ToSurfaceFormat(const DDPIXELFORMAT& format);
DDPIXELFORMAT ToPixelFormat(const SurfaceFormat& format);

}  // namespace loomcast
