#include "engine/scene/material/material_store.h"

#include <algorithm>
#include <limits>

#include "engine/core/record_pool.h"
#include "engine/image/image_base.h"

namespace loomcast {
namespace {

RecordPool<MaterialRecord>& MaterialPool() {
  static RecordPool<MaterialRecord> pool;
  return pool;
}

void ReleaseUse(MaterialRecord& material) {
  if (material.useCount == 0) return;
  --material.useCount;
  if (material.useCount == 1) material.flags.Clear(MaterialFlag::SharedByObjects);
  // A slot can come to name a material that has already given its picture up.
  if (material.useCount == 0 && material.flags.Has(MaterialFlag::InUse)) {
    material.flags.Clear(MaterialFlag::InUse);
    ReleasePictureUse(material.picture);
  }
}

}  // namespace

int MaterialCount() { return static_cast<int>(MaterialPool().size()); }

std::span<MaterialRecord> Materials() { return MaterialPool(); }

MaterialRecord* MaterialRecordAt(MaterialId material) {
  return MaterialPool().Find(material.Index());
}

std::optional<MaterialRecord> ReadMaterialRecord(MaterialId material) {
  const MaterialRecord* record = MaterialRecordAt(material);
  return record ? std::optional(*record) : std::nullopt;
}

bool WriteMaterialRecord(MaterialId material, const MaterialRecord& record) {
  MaterialRecord* stored = MaterialRecordAt(material);
  if (stored) *stored = record;
  return stored != nullptr;
}

bool GrowMaterialPool(int count) {
  return count >= 0 && count <= kMaxMaterials - MaterialCount() &&
         MaterialPool().Resize(static_cast<size_t>(MaterialCount() + count));
}

MaterialId AppendMaterial(MaterialRecord record) {
  if (!GrowMaterialPool(1)) return {};
  MaterialPool().Back() = record;
  return MaterialId(MaterialCount() - 1);
}

void TruncateMaterials(int count) {
  MaterialPool().Truncate(static_cast<size_t>(std::max(count, 0)));
}

void ChangeMaterialUse(MaterialId material, UseChange change) {
  MaterialRecord* record = MaterialRecordAt(material);
  if (!record) return;
  if (change == UseChange::Release) {
    ReleaseUse(*record);
  } else if (record->useCount < std::numeric_limits<uint16_t>::max()) {
    ++record->useCount;
  }
}

void ReleasePictureUse(ImageHandle picture) {
  ImageBase* image = ResolveImageHandle(picture);
  if (!image) return;
  TextureCacheRecord& cache = image->TextureCache();
  if (cache.useCount != 0) --cache.useCount;
  if (cache.useCount == 0) cache.flags.Clear(TextureCacheFlag::MadeForMaterial);
}

void ResetMaterialStore() { MaterialPool().Free(); }

}  // namespace loomcast
