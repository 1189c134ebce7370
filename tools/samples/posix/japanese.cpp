#include "tools/samples/japanese.h"

#include "platform/posix/native_path.h"

namespace loomcast::samples {

// A name without separators is only recoded.
std::string ToCodePage932(std::string_view utf8) { return FromNativePath(utf8); }

}  // namespace loomcast::samples
