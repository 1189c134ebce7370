/*
 * Makes the page of one pointer writable, swaps the pointer and puts the former protection back.
 */
#include "tests/support/platform/win32/imports.h"

#include <windows.h>

#include <utility>

namespace loomcast {

void* ExchangePointer(void** place, void* value) {
  DWORD protection = 0;
  VirtualProtect(place, sizeof value, PAGE_EXECUTE_READWRITE, &protection);
  std::swap(*place, value);
  // `VirtualProtect` fails without a place for the old protection, so the variable serves twice.
  VirtualProtect(place, sizeof value, protection, &protection);
  return value;
}

}  // namespace loomcast
