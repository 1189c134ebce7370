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
  // A non-zero call word would be a movable-memory handle to free; but the block is built above
  // with 0, and the filter is handed only a copy in its call block, so there is nothing to free.
  std::unique_ptr<FilterImageFile> image = model.TakeImage();
  if (image) image->SetPalette(model.GetPalette());
  return {status, std::move(image)};
}

}  // namespace loomcast
