// Where the scene, script and object-file readers get their file streams. The engine root makes
// them, and a host that derives from it may make them otherwise.
#pragma once

#include <memory>

#include "engine/core/file_stream.h"

namespace loomcast {

/// Each makes a new stream that is not yet open, or none, in which case the read fails.
class StreamFactory {
 public:
  virtual ~StreamFactory() = default;
  virtual std::unique_ptr<FileStream> CreateSceneStream() { return std::make_unique<FileStream>(); }
  virtual std::unique_ptr<FileStream> CreateScriptStream() {
    return std::make_unique<FileStream>();
  }
  virtual std::unique_ptr<FileStream> CreateObjectStream() {
    return std::make_unique<FileStream>();
  }
};

/// Installs `factory`, or none, and returns the one before it. The caller keeps it alive.
StreamFactory* SetStreamFactory(StreamFactory* factory);

/// The installed factory; without one, a factory of plain streams.
[[nodiscard]] StreamFactory& Streams();

}  // namespace loomcast
