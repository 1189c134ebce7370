#include "engine/shading/frame_settings.h"

namespace loomcast {

// What a scene's render settings do to a frame, field by field.
//
// Made into the frame's switches and output here:
//   fog.enabled              switches.fog, except in environment faces; the ramp is made from
//                            fog.start, fog.end and fog.density when the frame has its depths
//   specularMode             switches.specularMode, the highlight falloff of per-pixel lighting
//   edgeOptions              switches.edgeOptions, widenSpans, exactCoverage and doubleResolution;
//                            the steep-edge terms that the first bit gives edges change no pixel
//   flags FilteredTextures   switches.filteredTextures
//   flares.enabled           switches.collectFlares, outside picture passes
//   background.kind          backgroundMode
//   background.colour        output.background; also the fog colour
//   showBackground           output.showBackground
//   keepAlpha                output.keepAlpha
//
// Read by a stage of the frame, each from the settings, once per frame or object:
//   depthTolerance           the depth bias, at the frame's set-up
//   softEdgeSpread           the soft-edge table, at the frame's set-up
//   antiAlias                the line loop's filter
//   perPixelPointLights      the light switches, and the object pipeline's point-light list
//   shadows.enabled, everyObjectReceives, alwaysPrepared
//                            the light switches, with the frame's lights
//   shadows.mapSizeBits, sampleExponent, softnessExponent, depthBias
//                            the shadow maps
//   shadowPlanes             made into objects of the scene for the frame by the render target
//   cullBackFaces, blackout  the object pipeline
//   flags Materials, SphereMaps, SceneReflections, Textures
//                            the object pipeline's face layers
//   flags BumpMaps           the material render records
//   environmentReach         the environment lookup and the ray tracer
//   environmentPasses        the environment maps, before the frame
//   flags ReflectionFlippedX, ReflectionFlippedY
//                            the environment maps, while a reflection renders
//   flags OutputSizedPasses  frames rendered into pictures, and the material pictures
//   flags RegionClearsFrame  the render target, before a region renders; no file carries it,
//                            only a host that assigns the settings sets it
//   background.picture, background.placement, foreground
//                            the render target, which lays them under and over the frame
//   flares (the others)      the lens flares, drawn over the finished frame
//   fields                   the lens flares: only the chosen field's rows flare
//
// Read by nothing: background.extras, shadows.spareBias, notifyViewsDrawn (the views-drawn hooks
// do nothing) and optionWords.
void ApplyFrameSettings(ScanlineFrame& frame, const SceneRenderSettings& scene,
                        const FrameRequest& request) {
  FrameSwitches& switches = frame.switches;
  switches.aBuffer = request.aBuffer;
  switches.mirrorRender = request.mirrorRender;
  // An environment face is fogged where it shows, by the depth of the surface that reflects it.
  switches.fog = scene.fog.enabled && !request.environmentPass;
  switches.specularMode = static_cast<uint8_t>(scene.specularMode);
  // The precise-edge option: steep-edge coverage terms, spans a pixel wider on each side, and
  // partly covered pixels that take the depth of the outline inside them rather than that of
  // their covered samples.
  switches.edgeOptions = static_cast<uint8_t>(scene.edgeOptions.Bits());
  switches.widenSpans = scene.edgeOptions.Has(EdgeOption::SteepEdges);
  switches.exactCoverage = scene.edgeOptions.Has(EdgeOption::SteepEdges);
  switches.doubleResolution = scene.edgeOptions.Has(EdgeOption::DoubleResolution);
  switches.filteredTextures = scene.flags.Has(SceneRenderFlag::FilteredTextures);
  // A picture's pixels are not the frame's: only the frame itself has flares.
  switches.collectFlares = scene.flares.enabled && !request.intoPicture;

  frame.backgroundMode = static_cast<BackgroundMode>(scene.background.kind);
  const SceneColour background = scene.background.colour.ToSceneColour();
  frame.output.background = PackLinePixel(background.red, background.green, background.blue, 0xFF);
  frame.output.showBackground = scene.showBackground;
  frame.output.keepAlpha = scene.keepAlpha;
}

}  // namespace loomcast
