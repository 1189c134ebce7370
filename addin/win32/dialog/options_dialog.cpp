/*
 * Lets the user edit a style's background and images in `choices_`, and writes them to the tags
 * only on OK. Each command changes `choices_` first and then refreshes the controls concerned from
 * it, so the controls are never read back. The colour swatch is no control but a rectangle that
 * `OnPaint` fills with the current colour.
 */
#include "addin/win32/dialog/options_dialog.h"

#include "addin/resources/resource_ids.h"
#include "addin/win32/dialog/choosers.h"
#include "addin/win32/module.h"
#include "engine/core/path.h"

namespace loomcast {
namespace {

using BackgroundKind = OptionChoices::BackgroundKind;

// A style without a background gets the images template, whether or not it offers images.
int TemplateFor(const TransitionStyleInfo& style) {
  if (!OffersBackground(style)) return IDD_IMAGES;
  return OffersImages(style) ? IDD_BACKGROUND_AND_IMAGES : IDD_BACKGROUND;
}

COLORREF ToColorRef(Pixel colour) { return RGB(colour.red, colour.green, colour.blue); }

}  // namespace

// Tags and style are kept by reference, so both must outlive the dialog.
TransitionOptionsDialog::TransitionOptionsDialog(TagState& tags, const TransitionStyleInfo& style)
    : Dialog(TemplateFor(style)), tags_(tags), style_(style), choices_(tags, style) {}

void TransitionOptionsDialog::OnInitDialog() {
  // In a template without a swatch this gives an empty rectangle, which makes `OnPaint` draw
  // nothing.
  swatch_ = Item(IDC_SWATCH_PLACE).Bounds();
  Item(IDC_SWATCH_PLACE).Hide();
  ShowBackground();
  for (int slot = 0; slot < kImageSlots; ++slot) ShowImage(slot);
}

void TransitionOptionsDialog::OnOK() { choices_.StoreIn(tags_); }

void TransitionOptionsDialog::OnCommand(int id, int notice) {
  if (notice != BN_CLICKED) return;
  if (id == IDC_USE_COLOUR || id == IDC_USE_PICTURE) {
    choices_.backgroundKind =
        id == IDC_USE_COLOUR ? BackgroundKind::Colour : BackgroundKind::Picture;
    ShowBackground();
  } else if (id == IDC_CHOOSE_COLOUR) {
    PickColour();
  } else if (id == IDC_CHOOSE_BACKGROUND) {
    // The picture now in effect is where the chooser starts, but the answer goes into
    // `background`.
    BrowseForPicture(choices_.BackgroundPicture(), choices_.background);
    // The controls of the slots need consecutive ids: IDC_CHOOSE_IMAGE + 2 is slot 2. Ids outside
    // the range are ignored.
    ShowBackground();
  } else if (const int slot = id - IDC_CHOOSE_IMAGE; slot >= 0 && slot < kImageSlots) {
    BrowseForPicture(choices_.images[slot], choices_.images[slot]);
    ShowImage(slot);
  }
}

void TransitionOptionsDialog::OnPaint(HDC dc) {
  if (IsRectEmpty(&swatch_)) return;
  const HBRUSH brush = CreateSolidBrush(ToColorRef(choices_.colour));
  FillRect(dc, &swatch_, brush);
  DeleteObject(brush);
}

void TransitionOptionsDialog::ShowBackground() {
  const BackgroundKind kind = choices_.backgroundKind;
  Item(IDC_USE_COLOUR).SetChecked(kind == BackgroundKind::Colour);
  Item(IDC_USE_PICTURE).SetChecked(kind == BackgroundKind::Picture);
  Item(IDC_BACKGROUND_FILE).SetText(FileNameOf(choices_.BackgroundPicture()));

  // With kind None both radio buttons are unchecked and disabled, and so is the colour button, but
  // the picture can still be chosen. With Colour it is the picture controls that are disabled.
  for (const int id : {IDC_USE_COLOUR, IDC_USE_PICTURE})
    Item(id).Enable(kind != BackgroundKind::None);
  Item(IDC_CHOOSE_COLOUR).Enable(kind == BackgroundKind::Colour);
  for (const int id : {IDC_BACKGROUND_FILE, IDC_CHOOSE_BACKGROUND}) {
    Item(id).Enable(kind != BackgroundKind::Colour);
  }
}

// An empty path marks an unused slot. Its button is disabled, so this dialog can replace an image
// but not fill an empty slot.
void TransitionOptionsDialog::ShowImage(int slot) {
  const bool used = !choices_.images[slot].empty();
  Item(IDC_IMAGE_LABEL + slot)
      .SetText(used ? std::string(style_.imageSlots[slot].label) : LoadText(IDS_UNUSED_SLOT));
  Item(IDC_IMAGE_FILE + slot).SetText(FileNameOf(choices_.images[slot]));
  for (const int id : {IDC_IMAGE_FILE, IDC_CHOOSE_IMAGE}) Item(id + slot).Enable(used);
}

void TransitionOptionsDialog::PickColour() {
  const std::optional<COLORREF> colour = BrowseForColour(Window(), ToColorRef(choices_.colour));
  if (!colour) return;
  choices_.colour = Pixel::FromRgb(GetRValue(*colour), GetGValue(*colour), GetBValue(*colour));
  // Nothing needs erasing, as `OnPaint` covers the whole rectangle.
  InvalidateRect(Window(), &swatch_, FALSE);
}

void TransitionOptionsDialog::BrowseForPicture(std::string_view initialFile,
                                               std::string& path) const {
  // `initialFile` may view the very string in `path`, as it does for the images; that works
  // because `path` is assigned only after the chooser has returned.
  path = BrowseForFile(Window(), IDS_PICTURE_FILTER, initialFile).value_or(path);
}

}  // namespace loomcast
