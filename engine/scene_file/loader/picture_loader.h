// Finding or making the pictures that one scene file refers to.
//
// Until `Commit` this only adds pictures to the registry, which a `SceneCheckpoint` can undo.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/file_path.h"
#include "engine/image/bitmap.h"
#include "engine/scene_file/picture_table.h"
#include "engine/scene_file/records/material_codecs.h"

namespace loomcast {

/// The first argument of the host question `FileMissing` about a picture is the address of its
/// `ImageFileRecord`, which starts with its path. The second is 1 the first time it is asked.
class PictureLoader {
 public:
  /// Enters the record's picture in the table, unless it cannot be had. A registered picture of the
  /// same file name serves, whatever its folder. False when the load is to stop.
  [[nodiscard]] bool LoadImageFileRecord(ImageFileRecord record);

  const PictureTable& Table() const { return table_; }

  /// Publishes the table, sets the background and foreground pictures, and makes the changes to
  /// older pictures that the host asked for.
  void Commit();

 private:
  /// What became of a path that was not found, so that the host is asked only once.
  struct MissingFile {
    FilePath requested;
    std::optional<FilePath> replacement;
  };

  struct Rebinding {
    ImageHandle picture;
    std::unique_ptr<Bitmap> bitmap;
  };

  /// Empty for a picture that is missing; nothing when the load is to stop.
  std::optional<ImageHandle> FindPicture(ImageFileRecord& record);
  ImageHandle AskHostForPicture(ImageFileRecord& record);
  ImageHandle RebindRegisteredPicture(const ImageFileRecord& record);

  PictureTable table_;
  ImageHandle background_;
  ImageHandle foreground_;
  std::vector<MissingFile> missingFiles_;
  std::vector<Rebinding> rebindings_;
  std::vector<ImageHandle> livePictures_;
  bool metProcedurePicture_ = false;
};

}  // namespace loomcast
