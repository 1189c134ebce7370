/*
 * Looks for a PowerVR board in steps, from the PCI device through the driver to a trial texture,
 * and stops at the first that fails. `info`, if given, keeps the last stage passed.
 */
#include "engine/device/direct3d/power_vr.h"

#include <algorithm>

namespace loomcast {
namespace {

constexpr int kNecVendorId = 0x1033;
constexpr int kChipOfMatroxM3D = 0x46;
constexpr std::array kPowerVRChips{0x61, kChipOfMatroxM3D, 0x2A, 0x1F};

}  // namespace

bool DetectPowerVRBoard(BoardProbe& probe, PowerVRBoardInfo* info) {
  // One answer serves the search for every chip.
  probe.IsPC98();
  const auto chip = std::ranges::find_if(
      kPowerVRChips, [&](int deviceId) { return probe.FindPciDevice(kNecVendorId, deviceId); });
  if (chip == kPowerVRChips.end()) return false;
  if (info) {
    // This replaces the whole record, so it must come before the driver's version is asked for.
    const bool matrox = *chip == kChipOfMatroxM3D && probe.DetectMatroxM3D();
    *info = {PowerVRStage::BoardFound, *chip, kNecVendorId, matrox ? "Matrox" : "Generic"};
  }

  if (!probe.GetHALDLLVersion(info)) return false;
  if (info) info->stage = PowerVRStage::DriverFound;

  if (!probe.TestPowerVRTexture(info)) return false;
  if (info) info->stage = PowerVRStage::TextureTestPassed;
  return true;
}

}  // namespace loomcast
