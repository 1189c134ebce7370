/*
 * Folds one material into an object's feature summary; bits are only ever set, so calling it for
 * each material in any order gives the union of what they do.
 */
#include "engine/scene/material/material_features.h"

#include "engine/scene/material/material_record.h"

namespace loomcast {

void AccumulateMaterialFlags(Flags<MaterialFeature>& summary, const MaterialRecord& material) {
  if (material.useCount == 0) return;
  const auto add = [&summary](MaterialFeature feature, bool present) {
    if (present) summary.Set(feature);
  };
  // Grey, colour and colour with alpha all count alike here. The material's `maskMap` has no
  // feature of its own.
  add(MaterialFeature::ColourMap, material.colourMap != ColourMap::None);
  add(MaterialFeature::BumpMap, material.bumpMap != MapSource::None);
  add(MaterialFeature::OpacityMap, material.opacityMap != MapSource::None);
  add(MaterialFeature::SpecularMap, material.specularMap != MapSource::None);
  add(MaterialFeature::GlowMap, material.glowMap != MapSource::None);
  // A material has one mapping kind, so it adds at most one of these three features.
  add(MaterialFeature::EnvironmentSphere, material.mappingKind == MappingKind::EnvironmentSphere);
  add(MaterialFeature::FlatMirror, material.mappingKind == MappingKind::FlatMirror);
  add(MaterialFeature::RenderedEnvironment,
      material.mappingKind == MappingKind::RenderedEnvironment);
  add(MaterialFeature::TextureTransform, material.flags.Has(MaterialFlag::TextureTransform));
  add(MaterialFeature::ScreenProjected, material.textureKind == TextureKind::ScreenProjected);
}

}  // namespace loomcast
