/*
 * Keeps one shared pointer to a replacement user interface and falls back to the system's while it
 * is null.
 */
#include "filters/filter_ui.h"

namespace loomcast {
namespace {

FilterUserInterface* installed = nullptr;

}  // namespace

FilterUserInterface& FilterUi() { return installed ? *installed : SystemFilterUi(); }

FilterUserInterface* SetFilterUi(FilterUserInterface* ui) {
  FilterUserInterface* previous = installed;
  installed = ui;
  return previous;
}

}  // namespace loomcast
