// Which layouts the records of a file have.
//
// Every decoder in this folder reads one whole record and checks none of its indices. Past the end
// of the stream it reads zeros, so ask the stream's `Error` before using the result. Numbers that
// are not finite are replaced, and noted in the stream's `LoadWarningFlags`. Encoders write the
// newest layout, and leave failures to the stream as well.

#pragma once

namespace loomcast {

struct RecordFormat {
  int number = 9;

  constexpr bool IsOld() const { return number < 3; }
  constexpr bool HasRefractionIndex() const { return number >= 9; }

  bool operator==(const RecordFormat&) const = default;
};

inline constexpr RecordFormat kOldRecordFormat{2};

}  // namespace loomcast
