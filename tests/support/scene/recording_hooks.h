// Stands in for the layers above the scene and writes down what they are told, as "Created #3". It
// is installed while it lives.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scope_guard.h"
#include "engine/scene/hooks.h"

namespace loomcast {

// Implements four hook interfaces in one object, so that the calls to all of them land in `calls`
// in the order they were made. Queries answer from the public fields, which a test can set
// beforehand, and leave no entry. The other hooks write theirs through Note, except
// DeactivateScript, which just clears a flag. An argument that is not handed to Note leaves no
// trace.
class RecordingHooks : public SceneObserver,
                       public ViewRedraw,
                       public AuthoringServices,
                       public DeviceServices {
 public:
  bool scriptActive = false;
  bool deviceEnabled = false;
  PixelSize targetSize{640, 480};
  std::vector<std::string> calls;

  /// The calls since the last time.
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  bool IsScriptActive() const override { return scriptActive; }
  // This adds nothing to `calls`; a test sees it in `scriptActive`, and later queries answer
  // false.
  void DeactivateScript() override { scriptActive = false; }
  void SceneReset() override { Note("SceneReset"); }
  void NoteSceneChange(SceneChange change, ObjectId object) override {
    switch (change) {
      case SceneChange::Detached:
        return Note("Detached", object);
      case SceneChange::LinksChanged:
        return Note("LinksChanged", object);
      case SceneChange::Created:
        return Note("Created", object);
      case SceneChange::Renamed:
        return Note("Renamed", object);
    }
  }
  void ScriptObjectDeleted(ObjectId object) override { Note("ObjectDeleted", object); }
  void ScriptModelDeleted(ModelId model) override { Note("ModelDeleted", model); }
  void ScriptLightDeleted(ObjectId object) override { Note("LightDeleted", object); }
  void DeleteObjectScript(ObjectId object) override { Note("DeleteScript", object); }

  PixelSize TargetSize() const override { return targetSize; }
  void BeginUpdate() override { Note("BeginUpdate"); }
  void EndUpdate() override { Note("EndUpdate"); }
  void SetDrawColour(SceneColour colour) override {
    // The plus signs promote small integers to int, as a stream would write an 8-bit channel as a
    // character, 65 as "A".
    Note("Colour", +colour.red, +colour.green, +colour.blue);
  }
  void TargetMoveTo(int x, int y) override { Note("MoveTo", x, y); }
  void TargetLineTo(int x, int y) override { Note("LineTo", x, y); }
  // The matrix is dropped here and in the other drawing hooks, so a wrong transform does not show
  // in `calls`.
  void DrawObjectWithMatrix(ObjectId object, const Matrix4&) override { Note("DrawMesh", object); }
  void DrawHierarchyWireframe(ObjectId first, const Matrix4&) override {
    Note("DrawHierarchy", first);
  }
  void RenderAllViews() override { Note("RenderAllViews"); }

  void RecordEdit(SceneEdit edit, ObjectId object) override {
    Note("RecordEdit", static_cast<int>(edit), object);
  }
  void DrawLightIcon(ObjectId object, const Matrix4&) override { Note("DrawLight", object); }
  void DrawCameraIcon(ObjectId object, const Matrix4&) override { Note("DrawCamera", object); }
  void BuildSubtreePaths(ObjectId object) override { Note("BuildPaths", object); }
  void HideObjectPath(ObjectId object) override { Note("HidePath", object); }
  void ClearMotionPaths() override { Note("ClearPaths"); }

  bool IsRenderDeviceEnabled() const override { return deviceEnabled; }
  void RebuildObjectOnDevice(ObjectId object, bool) override { Note("DeviceRebuild", object); }
  void RedrawObjectOnDevice(ObjectId object) override { Note("DeviceRedraw", object); }
  void DeleteObjects(std::span<const ObjectId> objects) override {
    // There is one entry per object, so an empty list leaves none.
    for (ObjectId object : objects) Note("DeviceDelete", object);
  }
  void CreateDeviceTextures() override { Note("DeviceTextures"); }

 private:
  // Puts a space before each argument: "MoveTo" with 3 and 4 becomes "MoveTo 3 4". Every
  // argument's type needs a stream operator.
  void Note(const char* call, auto... arguments) {
    std::ostringstream text;
    text << call;
    ((text << ' ' << arguments), ...);
    calls.push_back(text.str());
  }

  // There is one `this` for each interface. As the last member it is made after `calls` and the
  // answer fields and destroyed before them, so they exist for as long as the hooks are installed.
  ScopedValue<SceneHooks> installed_{InstalledHooks(), {this, this, this, this}};
};

}  // namespace loomcast
