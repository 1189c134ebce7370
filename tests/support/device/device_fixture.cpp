/*
 * Sets up a render device on a window or a bitmap and fills the scene that it draws.
 * `AttachedDevice` makes its target first, registers the device with the host, initializes it and
 * then attaches it. The helpers below change the global scene and image registry, not the device,
 * so new objects show only after `BuildAndPaint`; `Paint` alone draws what was last built.
 * `SetUpStage` resets the scene, so it comes before anything is added.
 */
#include "tests/support/device/device_fixture.h"

#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

AttachedDevice::AttachedDevice(const DeviceTarget& target, DeviceFeatureFlags features,
                               Guides guides, PixelSize size)
    : guides_(guides), bitmap_(size, PixelCode::Argb32), device_(CreateRenderDevice(target.type)) {
  // Whether `window_` holds a value decides from here on which target `Attach` and `Paint` use.
  // The bitmap exists either way.
  if (target.window) window_.emplace(size);
  SetHostRenderDevice(device_.get());
  EXPECT_TRUE(device_->Initialize({.features = features}));
  Attach();
}

void AttachedDevice::Attach() {
  EXPECT_EQ(
      window_ ? device_->AttachWindow(window_->Handle(), guides_) : device_->AttachBitmap(&bitmap_),
      DeviceStatus::Done);
}

Frame AttachedDevice::Paint() {
  // A failed expectation does not stop the test, so a frame is returned even when painting failed.
  EXPECT_EQ(window_ ? device_->PaintClientArea() : device_->RenderToBitmap(), DeviceStatus::Done);
  // A window is read back from the screen, a bitmap straight from its own pixel buffer.
  if (window_) return window_->Capture();
  const std::span<const Pixel> pixels = AsPixels(bitmap_.GetPixelBuffer());
  return {bitmap_.GetSize(), {pixels.begin(), pixels.end()}};
}

Frame AttachedDevice::BuildAndPaint() {
  EXPECT_EQ(device_->BuildAllObjects(), DeviceStatus::Done);
  return Paint();
}

void SetUpStage() {
  ResetWholeScene();
  EXPECT_TRUE(ResetCamera());
  SetViewportRect(Viewport::OfSize(kTargetSize.width, kTargetSize.height));
  GetViewSettings().authoringView = false;
  GetSceneObject(kAmbientObject).colour = {};
  // The background has 16 bits per channel, with the 8-bit level in the high byte: 40 becomes
  // 10240.
  RenderSettings().background.colour = {kBackdropColour.red << 8, kBackdropColour.green << 8,
                                        kBackdropColour.blue << 8};
}

ImageHandle AddPicture(const Quarters& colours, PixelSize size) {
  const ImageHandle picture =
      GetImageRegistry().RegisterImage(std::make_unique<Bitmap>(size, PixelCode::Argb32));
  RepaintPicture(picture, colours);
  return picture;
}

void RepaintPicture(ImageHandle picture, const Quarters& colours) {
  // The handle must name a living image, as the result is dereferenced without a test.
  ImageBase& image = *ResolveImageHandle(picture);
  const auto [width, height] = image.GetSize();
  std::vector<Pixel> row(width);
  for (int y = 0; y < height; ++y) {
    // Integer division picks the quarter. In a 16 x 16 picture, x = 8 and y = 7 give 2 * 0 + 1,
    // the top right. With an odd width of 5, columns 0 to 2 are left and 3 to 4 right.
    for (int x = 0; x < width; ++x) row[x] = colours[2 * (2 * y / height) + 2 * x / width];
    image.WriteRow(y, AsRowView(row), PixelCode::Argb32);
  }
  // Raised only after the last row, so that the new version stands for the finished picture.
  image.RaiseContentVersion();
}

Quarters QuartersOf(const Frame& frame, int right, int up) {
  // In a 200 x 150 frame, 50 right and 30 up reads columns 50 and 150 of rows 44 and 104.
  return {frame.FromCentre(-right, up), frame.FromCentre(right, up), frame.FromCentre(-right, -up),
          frame.FromCentre(right, -up)};
}

ObjectId AddPanels(const std::vector<Panel>& panels, Pixel colour) {
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<Vec3> vertices;
  std::vector<TextureCoordRecord> coordinates;
  std::vector<MaterialSlot> slots;
  for (const Panel& panel : panels) {
    // The reference stays valid until the next `emplace_back` on `polygons`, which comes only with
    // the next panel.
    PolygonRecord& polygon = polygons.emplace_back(
        PolygonRecord{.cornerCount = 4, .colour = panel.colour, .flags = PolygonFlag::Flat});
    polygon.flags.Set(PolygonFlag::FurtherContour, panel.hole);
    // The devices take the panels' own colours by the object's flag, the software renderer by
    // each polygon's.
    polygon.flags.Set(PolygonFlag::OwnColour, panels.size() > 1);
    if (panel.picture) {
      polygon.flags.Set(PolygonFlag::Textured);
      // Taken before the slot is added, so it is the index that the new slot will get.
      polygon.firstSlot = static_cast<uint16_t>(slots.size());
      polygon.slotCount = 1;
      slots.push_back(AddMaterial({}, {.picture = panel.picture, .colourMap = ColourMap::Colour}));
      ChangeMaterialUse(slots.back(), UseChange::Add);
    }
    // The corners run counter-clockwise from the lower left. Each unit point serves twice: it
    // selects the panel's corner and is the texture coordinate there, so the whole picture fills
    // the panel.
    for (const Vec3 unit : {Vec3{0, 0}, Vec3{1, 0}, Vec3{1, 1}, Vec3{0, 1}}) {
      // Both indices are the sizes before this corner is added: the second panel gets vertices 4
      // to 7. Vertices are not shared between panels, and their indices must fit in 16 bits.
      corners.push_back({.vertex = static_cast<uint16_t>(vertices.size()),
                         .firstTextureCoord = static_cast<uint32_t>(coordinates.size())});
      vertices.push_back({unit.x != 0 ? panel.upperRight.x : panel.lowerLeft.x,
                          unit.y != 0 ? panel.upperRight.y : panel.lowerLeft.y});
      coordinates.push_back(TextureCoordRecord::FromVec3(unit));
    }
  }

  const ModelId model = AppendModel({}, {polygons, corners, vertices, coordinates, slots});
  const ObjectId object = CreateSceneObject(model.Index());
  ObjectRecord& record = GetSceneObject(object);
  record.colour = ToSceneColour(colour);
  record.highlightStrength = 0;
  record.flags.Set(ObjectFlag::Unlit);
  // A lone panel leaves both flags off and shows the object's `colour`.
  record.flags.Set({ObjectFlag::PolygonColours, ObjectFlag::PolygonMaterials}, panels.size() > 1);
  return object;
}

ObjectId AddLight(const LightRecord& light, Pixel colour) {
  // A light is a scene object too, and its colour is set there, not in the `LightRecord`.
  const ObjectId object = CreateLight(light);
  GetSceneObject(object).colour = ToSceneColour(colour);
  return object;
}

ObjectId MakeMatte(ObjectId object) {
  ObjectRecord& record = GetSceneObject(object);
  record.colour = ToSceneColour(kWhite);
  record.highlightStrength = 0;
  // Undoes the flag that `AddPanels` sets, so that panels can be lit too.
  record.flags.Clear(ObjectFlag::Unlit);
  // Flat shading is set on the polygons of the object's model, not on the object itself.
  for (PolygonRecord& polygon : EditModelPolygons(record.Model()))
    polygon.flags.Set(PolygonFlag::Flat);
  return object;
}

}  // namespace loomcast
