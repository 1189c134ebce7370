// Reading scene files into the scene.
//
// A file adds to what is there; to replace the scene, reset it first. A file is taken whole or not
// at all: whatever returns false here has left the scene, its pictures and its settings exactly as
// they were, and whatever returns true has left every index in the scene valid. A picture that
// cannot be found is no failure: the materials that show it are dropped.
//
// A load clears the stop flag when it starts, and fails if the flag is raised while it runs.
// Streams are read from their first byte and are left open.

#pragma once

#include <cstdint>
#include <string>

#include "engine/core/byte_stream.h"
#include "engine/core/file_path.h"

namespace loomcast {

/// Why the last load or merge refused its file, in words for a user: what is wrong, and the byte of
/// the file at which reading stopped (-1 where the problem has no one place). Empty after a file
/// that was taken.
struct SceneFileProblem {
  std::string what;
  int64_t offset = -1;
};
const SceneFileProblem& LastSceneFileProblem();
void NoteSceneFileProblem(SceneFileProblem problem);

/// Loads a file with its settings. Its lights replace those of a scene that has no models yet. The
/// scene keeps its own cameras: the file's top-level ones are deleted.
[[nodiscard]] bool LoadSceneFile(ByteStream& stream);
[[nodiscard]] bool LoadSceneFileByPath(const FilePath& path);

/// Loads a file and makes the scene ready to draw: places the lights in the world, and turns the
/// shadow wall and floor into settings.
[[nodiscard]] bool OpenSceneFromStream(ByteStream& stream);
[[nodiscard]] bool OpenSceneFile(const FilePath& path);

enum class MergePictures {
  Skip,  ///< The merged objects lose their materials.
  Load,
};

/// Adds a file's objects and lights, but none of its settings, and selects the first of them.
/// Those whose names are taken get new ones. Files before format digit 8 bring objects only in an
/// object chunk of their own.
[[nodiscard]] bool MergeSceneFile(ByteStream& stream, MergePictures pictures);
/// False also for a file that cannot be opened.
[[nodiscard]] bool MergeSceneFileByPath(const FilePath& path, MergePictures pictures);

/// Whether the host has replaced `path` with that of a file to use instead. `fileKind` tells it
/// what the file is for.
[[nodiscard]] bool AskHostForFile(FilePath& path, int fileKind);

}  // namespace loomcast
