/*
 * Converts between a material's separate fields and the single stored word, with one list of bit
 * positions serving both directions so that they cannot disagree.
 */
#include "engine/scene/material/material_record.h"

#include <type_traits>

namespace loomcast {
namespace {

/// Calls `visit(field, shift, width)` for each field that shares the stored word with the flags.
void ForEachPackedField(auto& material, auto visit) {
  // These ranges fill exactly the gaps between the bits of `MaterialFlag`. A `Colour` map, a
  // `Solid` texture and the `Tiled` flag make 0x5002.
  visit(material.colourMap, 0, 2);
  visit(material.maskMap, 2, 2);
  visit(material.bumpMap, 4, 2);
  visit(material.opacityMap, 6, 2);
  visit(material.mappingKind, 8, 2);
  visit(material.textureKind, 10, 4);
  visit(material.unusedSettingA, 19, 2);
  visit(material.specularMap, 21, 2);
  visit(material.glowMap, 23, 2);
  visit(material.unusedSettingB, 28, 2);
}

}  // namespace

uint32_t MaterialRecord::PackedWord() const {
  uint32_t word = flags.Bits();
  ForEachPackedField(*this, [&word](auto field, int shift, int width) {
    word = InsertBits(word, shift, width, static_cast<uint8_t>(field));
  });
  return word;
}

void MaterialRecord::SetPackedWord(uint32_t word) {
  ForEachPackedField(*this, [&word](auto& field, int shift, int width) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(ExtractBits(word, shift, width));
    // Blanks the field's bits, so that only real flags remain for `flags` below.
    word = InsertBits(word, shift, width, 0);
  });
  flags = Flags<MaterialFlag>::FromBits(word);
}

}  // namespace loomcast
