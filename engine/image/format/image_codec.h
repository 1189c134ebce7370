// How a picture file packs its rows. A format picks one codec and moves rows through it without
// knowing which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/image/format/image_stream.h"

namespace loomcast {

/// The base class is the raw codec: rows are stored as they are.
class ImageCodec {
 public:
  virtual ~ImageCodec() = default;

  /// Writes one row. A failure shows in the stream.
  virtual void Encode(std::span<const uint8_t> row, ImageStream& stream) { stream.Write(row); }

  /// Fills `row` with the next bytes of the picture. Packets and strings may run on from one call
  /// into the next. False when the data is corrupt or ends too soon; `Reset` must follow.
  [[nodiscard]] virtual bool Decode(ImageStream& stream, std::span<uint8_t> row) {
    return stream.Read(row);
  }

  /// Forgets half-read data. Called whenever the stream is moved to the start of a strip or image.
  virtual void Reset() {}

  /// An upper bound on what `storedBytes` can expand to, against which a header's claims are
  /// checked before anything is allocated.
  virtual int64_t MaxDecodedBytes(int64_t storedBytes) const { return storedBytes; }

  virtual bool IsCompressed() const { return false; }
};

}  // namespace loomcast
