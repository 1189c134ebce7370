/*
 * Keeps one shared factory pointer, which it does not own, and falls back to a plain factory built
 * on first use.
 */
#include "engine/core/stream_factory.h"

#include <utility>

namespace loomcast {
namespace {

StreamFactory* installedFactory = nullptr;

}  // namespace

StreamFactory* SetStreamFactory(StreamFactory* factory) {
  return std::exchange(installedFactory, factory);
}

StreamFactory& Streams() {
  static StreamFactory plainStreams;
  return installedFactory ? *installedFactory : plainStreams;
}

}  // namespace loomcast
