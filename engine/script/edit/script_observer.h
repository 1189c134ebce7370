// Keeps the script's snapshots in step with the structure of the scene. `EngineSystem` installs one
// as the scene's observer.
#pragma once

#include "engine/scene/hooks.h"

namespace loomcast {

class ScriptObserver final : public SceneObserver {
 public:
  bool IsScriptActive() const override;
  void DeactivateScript() override;
  void SceneReset() override;

  void NoteSceneChange(SceneChange change, ObjectId object) override;
  void ScriptObjectDeleted(ObjectId object) override;
  void ScriptModelDeleted(ModelId model) override;
  void ScriptLightDeleted(ObjectId object) override;
  void DeleteObjectScript(ObjectId object) override;

  bool FindOrCreateMediaSource(ImageHandle image) override;
};

}  // namespace loomcast
