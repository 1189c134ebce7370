// While only a region of the target is redrawn, the reflections are brought up to date only for
// what the region shows: the objects in it carry a mark for the length of the preparation, and
// only reflectors whose owners carry it take part.
#pragma once

namespace loomcast {

/// Marks, during a region redraw, every visible mesh whose box meets the region's part of the
/// current camera's view, and unmarks every other object; when it goes, every mark is cleared.
/// Outside a region redraw it does nothing.
class RegionMarks {
 public:
  RegionMarks();
  RegionMarks(const RegionMarks&) = delete;
  RegionMarks& operator=(const RegionMarks&) = delete;
  ~RegionMarks();

 private:
  bool marked_ = false;
};

}  // namespace loomcast
