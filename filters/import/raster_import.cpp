#include "filters/import/raster_import.h"

#include "engine/core/host.h"
#include "filters/filter_image_file.h"
#include "filters/filter_ui.h"
#include "filters/import/picture_import_model.h"

namespace loomcast {
namespace {

struct RasterFilterName {
  ImageFileTypeCode type;
  const char* filter;
};

using enum ImageFileTypeCode;
constexpr RasterFilterName kRasterFilters[] = {
    {Tga, "ibtga2.flt"}, {Tiff, "ibtif2.flt"},    {Pcx, "ibpcx2.flt"},  {Bmp, "ibbmp2.flt"},
    {Gif, "ibgif2.flt"}, {Discard, "imps_2.flt"}, {Jpeg, "ibjpg2.flt"}, {Png, "ibpng2.flt"},
};

std::string_view RasterFilterFor(ImageFileTypeCode type) {
  for (const RasterFilterName& name : kRasterFilters) {
    if (name.type == type) return name.filter;
  }
  return {};
}

}  // namespace

RasterImport ImportRasterFile(ImageFileTypeCode type, std::string_view fileName) {
  const OwnerWindow owner = FilterUi().MainWindow();
  PictureImportModel model(ImportKind::Raster);
  model.SetSourceName(fileName);
  const FilterParameterBlock block{.ownerWindow = owner.window,
                                   .instanceA = owner.instance,
                                   .instanceB = owner.instance,
                                   .clientData = &model};

  ShowHostStatus(HostStatusCode::ImportStarted);
  const FilterStatus status =
      ImportThroughFilter(block, FilterPath(RasterFilterFor(type)), fileName);
  if (status != FilterStatus::Done) {
    ShowHostStatus(HostStatusCode::ImportFinished);
    return {status, nullptr};
  }
  // A successful run leaves two things to the caller, and neither arises here. A non-zero call
  // word in the parameter block is a movable-memory handle to unlock and free; but the block is
  // built above with 0, and the filter is handed only a copy in its call block, so the word is
  // still 0 and there is nothing to free. And the model's palette would go to the model's image
  // file; the element callback keeps no picture, so the model has no such file.
  return {status, nullptr};
}

}  // namespace loomcast
