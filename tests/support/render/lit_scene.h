// A small scene that takes most of the software renderer's paths at once: a smooth sphere, a
// flat-shaded box that cuts into it, and a see-through panel in front of both, under a point light
// and ambient light. It fills about half of the default camera's frame.
#pragma once

namespace loomcast {

/// Adds the scene to the stage of `SetUpStage`.
void AddLitScene();

/// Makes the meshes at the top of the scene shiny and lit per pixel, so that its light makes
/// highlights, and they flare points.
void MakeTopLevelMeshesShiny();

}  // namespace loomcast
