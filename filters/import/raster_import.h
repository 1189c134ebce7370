// Imports through the filters: a raster picture for a filter file, and a vector picture as flat
// mesh objects in the scene.
#pragma once

#include <memory>
#include <string_view>

#include "engine/image/image_file.h"
#include "filters/filter_host.h"

namespace loomcast {

class FilterImageFile;
class PictureImportModel;

struct RasterImport {
  FilterStatus status = FilterStatus::Done;
  /// The picture that the filter's element source handed over, with its palette; none when it
  /// handed over none, as the engine's own element callback never does.
  std::unique_ptr<FilterImageFile> file;
};

/// Runs the raster import filter of `type` on the file.
RasterImport ImportRasterFile(ImageFileTypeCode type, std::string_view fileName);

/// Runs the vector import filter that the file-type library names for the file, and builds what
/// the model then holds into one group of flat meshes, fitted into the current view.
/// `LibraryMissing` when the file-type library or the filter cannot be loaded; `OutOfMemory`, with
/// the scene as it was, when a polygon could not be built for want of memory.
FilterStatus ImportVectorFile(std::string_view fileName);

/// Builds a filled model into the scene as `ImportVectorFile` does after its run. Deletes the
/// partly built group when the engine is asked to stop or memory runs short.
void BuildPictureImport(PictureImportModel& model);

}  // namespace loomcast
