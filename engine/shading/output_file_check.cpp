#include "engine/shading/output_file_check.h"

#include "engine/image/image_file.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace loomcast {

namespace {

bool IsSourceKind(OutputFileKind kind) {
  return kind == OutputFileKind::OverSource || kind == OutputFileKind::ReplaceSource;
}

/// Free bytes of the target's disk, and the file it replaces. A disk that cannot say, as one of a
/// folder that does not exist, counts as roomy: opening the file then tells what is wrong.
int64_t RoomFor(const FrameOutputFile& target) {
  int64_t room = GetDiskFreeBytes(target.folder).value_or(UINT32_MAX);
  File existing;
  if (existing.Open(target.Path(), FileAccess::Read)) room += existing.Length().value_or(0);
  return room;
}

/// The writer's own estimate.
int64_t WriterBytesNeeded(const FrameOutputDescriptor& d, int64_t pixels) {
  const int64_t b = d.outputFormat == PixelCode::Indexed8 ? 4 : d.bytesPerPixel;
  switch (d.writer) {
    case OutputWriterCode::Movie:
      return (d.keepTarget ? 65536 : 0) + 500 + 2 * (b == 1 ? 1 : 3) * pixels;
    case OutputWriterCode::Packed:
    case OutputWriterCode::PackedAlso: {
      int64_t bytes = (d.width * b + 8) * d.height + 1544;
      bytes += bytes & 1;
      if (b > 1) bytes += 2 * b;
      return bytes + 214;
    }
    case OutputWriterCode::Other:
      break;
  }
  return pixels * b + 600;
}

}  // namespace

int64_t OutputBytesNeeded(const FrameOutputDescriptor& d) {
  const int64_t pixels = int64_t{d.width} * d.height;
  // An 8-bit frame is rendered in 32 bits, which the estimate counts; the 8-bit file made from it
  // comes on top. Any other staged frame's copy comes on top of its file.
  const int64_t staged =
      d.staged ? pixels * (d.outputFormat == PixelCode::Indexed8 ? 1 : 4) + 600 : 0;
  return WriterBytesNeeded(d, pixels) + staged;
}

OutputFileCheck CheckOutputFile(FrameOutputDescriptor& d, bool takeSourceSize) {
  if (IsSourceKind(d.kind)) {
    if (d.source.name.empty()) return OutputFileCheck::NoSourceName;
    if (d.kind == OutputFileKind::ReplaceSource) d.target = d.source;
  }
  if (d.target.name.empty()) return OutputFileCheck::NoTargetName;
  if (d.kind == OutputFileKind::ReplaceSource) d.keepTarget = false;
  // Names compare as the file system compares them, or a change of case would slip through.
  if (d.kind == OutputFileKind::OverSource && EqualsIgnoringCase(d.target.name, d.source.name)) {
    return OutputFileCheck::TargetIsSource;
  }

  if (IsSourceKind(d.kind)) {
    const std::string path = d.source.Path();
    const std::unique_ptr<ImageFile> file = CreateImageFile(ProbeImageFile(path), path);
    ImageFileInfo info;
    if (!file || file->Open(OpenMode::Read) != ImageStatus::Done ||
        file->ReadInfo(info) != ImageStatus::Done) {
      return OutputFileCheck::SourceUnreadable;
    }
    const bool rewritable = !file->GetImageFileMode().Has(TransferFlag::NoRewrite);
    (void)file->Close();
    if (d.kind == OutputFileKind::ReplaceSource && !rewritable) {
      return OutputFileCheck::SourceNotRewritable;
    }
    if (takeSourceSize) {
      d.width = info.size.width;
      d.height = info.size.height;
      d.bytesPerPixel = info.format.BytesPerPixel();
    }
  }

  if (!d.keepTarget && OutputBytesNeeded(d) > RoomFor(d.target)) return OutputFileCheck::DiskFull;
  return OutputFileCheck::Ok;
}

}  // namespace loomcast
