/*
 * Owns an import's elements in a numbered list and, apart from it, a stack of elements, and hands
 * out depth, group and progress while polygons build themselves. BuildElement restarts the depth;
 * the polygons then call back into NextDepth, SetGroup and CountBuiltPolygon.
 */
#include "filters/import/picture_import_model.h"

#include <numeric>

#include "engine/core/host.h"
#include "engine/core/numeric.h"

namespace loomcast {

void PictureImportModel::AddElement(std::unique_ptr<ImportElement> element) {
  if (element) elements_.push_back(std::move(element));
}

ImportElement* PictureImportModel::Element(int n) const {
  return n >= 1 && n <= ElementCount() ? elements_[n - 1].get() : nullptr;
}

int PictureImportModel::TotalCount() const {
  return std::accumulate(elements_.begin(), elements_.end(), 0,
                         [](int sum, const auto& element) { return sum + element->Count(); });
}

void PictureImportModel::ReportAll() const {
  for (const auto& element : elements_) element->Report();
}

void PictureImportModel::PushElement(std::unique_ptr<ImportElement> element) {
  if (element) stack_.push_back(std::move(element));
}

std::unique_ptr<ImportElement> PictureImportModel::PopElement() {
  if (stack_.empty()) return nullptr;
  std::unique_ptr<ImportElement> top = std::move(stack_.back());
  stack_.pop_back();
  return top;
}

ImportElement* PictureImportModel::TopElement() const {
  return stack_.empty() ? nullptr : stack_.back().get();
}

const ExtentImportElement* PictureImportModel::PictureExtent(int n) const {
  // A null from Element passes through the cast as null, so a number out of range and an element
  // that is no picture both answer none.
  const auto* picture = dynamic_cast<const PictureImportElement*>(Element(n));
  return picture ? picture->Extent() : nullptr;
}

void PictureImportModel::BuildElement(const ImportTransform& transform, int n) {
  depth_ = 0;
  if (ImportElement* element = Element(n)) element->Build(transform);
}

double PictureImportModel::NextDepth() {
  if (!depthStepping_) return 0;
  const double depth = depth_;
  depth_ -= kDepthStep;
  return depth;
}

void PictureImportModel::CountBuiltPolygon() {
  ++builtCount_;
  // Without a total there is nothing to divide by, so no progress is told. With a total of 3, the
  // first polygon gives 33.3 before Truncate.
  if (total_ > 0) {
    ShowHostProgress(HostProgressCode::ImportingPicture,
                     {Truncate(double(builtCount_) / total_ * 100.0)});
  }
}

}  // namespace loomcast
