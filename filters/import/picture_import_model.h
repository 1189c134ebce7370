// The elements of one imported picture, and what building them into the scene shares: the group
// that collects the new objects, the depth of the next polygon and the progress.
//
// An import filter's element source fills the model through the client data of its run: with
// elements, or, for a raster import, with the picture's image file and palette. The engine's own
// element callback keeps nothing, so a run of a real filter leaves it empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/palette.h"
#include "engine/scene/ids.h"
#include "filters/filter_image_file.h"
#include "filters/import/import_element.h"

namespace loomcast {

enum class ImportKind : int32_t {
  PostScript = 0,  ///< Touching polygons of one colour are joined before building.
  OtherVector = 1,
  Raster = 2,
};

class PictureImportModel {
 public:
  explicit PictureImportModel(ImportKind kind) : kind_(kind) {}

  ImportKind Kind() const { return kind_; }
  void SetSourceName(std::string_view name) { sourceName_ = name; }
  const std::string& SourceName() const { return sourceName_; }

  void AddElement(std::unique_ptr<ImportElement> element);
  int ElementCount() const { return static_cast<int>(elements_.size()); }
  /// Counting from 1; null for a number out of range.
  ImportElement* Element(int n) const;
  void DeleteAllElements() { elements_.clear(); }
  /// The elements' counts added up.
  int TotalCount() const;
  void ReportAll() const;

  // The stack on which an element source keeps the groups it is filling.
  void PushElement(std::unique_ptr<ImportElement> element);
  std::unique_ptr<ImportElement> PopElement();
  ImportElement* TopElement() const;

  /// The extent of picture element `n`; none unless it is a picture with an extent.
  const ExtentImportElement* PictureExtent(int n) const;
  /// Builds element `n`, its polygons from the depth 0 down.
  void BuildElement(const ImportTransform& transform, int n);

  /// The depth of the next polygon: 0, -0.01, -0.02 and so on. Always 0 with stepping off.
  double NextDepth();
  void SetDepthStepping(bool on) { depthStepping_ = on; }

  /// Counts one more built polygon and tells the host how far the build has got.
  void CountBuiltPolygon();
  int BuiltCount() const { return builtCount_; }
  void SetTotal(int total) { total_ = total; }

  ObjectId Group() const { return group_; }
  void SetGroup(ObjectId group) { group_ = group; }

  void SetStopped() { stopped_ = true; }
  bool IsStopped() const { return stopped_; }

  /// Set when a polygon could not be built for want of memory; the import then fails as a whole.
  void NoteOutOfMemory() { outOfMemory_ = true; }
  bool RanOutOfMemory() const { return outOfMemory_; }

  /// The picture of a raster import, and the palette that goes with it.
  void SetImage(std::unique_ptr<FilterImageFile> image) { image_ = std::move(image); }
  std::unique_ptr<FilterImageFile> TakeImage() { return std::move(image_); }
  bool HasImage() const { return image_ != nullptr; }
  void SetPalette(SharedPalette palette) { palette_ = std::move(palette); }
  const SharedPalette& GetPalette() const { return palette_; }

 private:
  static constexpr double kDepthStep = 0.01;

  ImportKind kind_;
  std::vector<std::unique_ptr<ImportElement>> elements_;
  std::vector<std::unique_ptr<ImportElement>> stack_;
  int total_ = 0;
  int builtCount_ = 0;
  std::string sourceName_;
  bool depthStepping_ = true;
  double depth_ = 0;
  ObjectId group_;
  bool stopped_ = false;
  bool outOfMemory_ = false;
  std::unique_ptr<FilterImageFile> image_;
  SharedPalette palette_;
};

}  // namespace loomcast
