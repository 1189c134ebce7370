// A device texture whose texels read red, green, blue, alpha, as OpenGL 1.1 takes them.
#pragma once

#include "engine/device/device_texture.h"

namespace loomcast {

class OpenGLTexture final : public DeviceTexture {
 private:
  void AfterLoad() override {
    for (Pixel& texel : AsMutablePixels(GetPixelBuffer())) std::swap(texel.red, texel.blue);
  }
};

}  // namespace loomcast
