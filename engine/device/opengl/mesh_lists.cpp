/*
 * Draws meshes from vertex arrays the first time they are selected and from display lists after
 * that, so a mesh that is drawn once costs no compiling. `Select` must come before `DrawBatch`,
 * and `DeleteUndrawn` drops the meshes not selected since its last call.
 */
#include "engine/device/opengl/mesh_lists.h"

#include <utility>

#include "platform/opengl.h"

namespace loomcast {
namespace {

// OpenGL keeps these addresses and reads them while drawing, so the vertices must stay where they
// are.
void PointArraysAt(const DeviceVertex& first) {
  for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
    glEnableClientState(array);
  }
  glVertexPointer(3, GL_FLOAT, sizeof first, &first.position);
  glNormalPointer(GL_FLOAT, sizeof first, &first.normal);
  glTexCoordPointer(2, GL_FLOAT, sizeof first, &first.texture);
}

void DrawFromArrays(const MeshPart& batch) {
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.firstVertex),
               static_cast<GLsizei>(batch.vertexCount));
}

}  // namespace

void MeshLists::Select(const DeviceMesh& mesh) {
  const auto [entry, isNew] = lists_.try_emplace(mesh.buildNumber);
  Lists& lists = entry->second;
  // Also needed before compiling, which reads the arrays. The mesh must have at least one vertex.
  if (lists.first == 0) PointArraysAt(mesh.vertices.front());

  // When OpenGL has no lists to give, the arrays go on serving.
  if (lists.first == 0 && !isNew) {
    lists.count = static_cast<int>(mesh.batches.size());
    lists.first = glGenLists(lists.count);
    for (int i = 0; lists.first != 0 && i < lists.count; ++i) {
      glNewList(lists.first + i, GL_COMPILE);
      DrawFromArrays(mesh.batches[i]);
      glEndList();
    }
  }
  lists.drawn = true;
  selected_ = &mesh;
  selectedFirst_ = lists.first;
}

void MeshLists::DrawBatch(const MeshPart& batch) const {
  if (selectedFirst_ == 0) return DrawFromArrays(batch);
  // The list is found by the batch's place in the selected mesh, so `batch` must be an element of
  // it and not a copy.
  glCallList(selectedFirst_ + static_cast<GLuint>(&batch - selected_->batches.data()));
}

void MeshLists::DeleteUndrawn() {
  for (auto entry = lists_.begin(); entry != lists_.end();) {
    Lists& lists = entry->second;
    // Clears the mark for the next round while testing it.
    if (std::exchange(lists.drawn, false)) {
      ++entry;
      continue;
    }
    if (lists.first != 0) glDeleteLists(lists.first, lists.count);
    entry = lists_.erase(entry);
  }
}

}  // namespace loomcast
