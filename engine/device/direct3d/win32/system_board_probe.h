// Asks this machine about its PowerVR board. What goes wrong is told only to the debugger.
#pragma once

#include "engine/device/direct3d/power_vr.h"

namespace loomcast {

class SystemBoardProbe final : public BoardProbe {
 public:
  /// From the keyboard, which is NEC's own on a PC-98.
  bool IsPC98() override;
  /// In Windows' list of devices, which serves both kinds of machine.
  bool FindPciDevice(int vendorId, int deviceId) override;
  bool DetectMatroxM3D() override;
  bool GetHALDLLVersion(PowerVRBoardInfo* info) override;
  bool TestPowerVRTexture(PowerVRBoardInfo* info) override;
};

}  // namespace loomcast
