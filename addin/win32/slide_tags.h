// Moving the tag state between the add-in and PowerPoint's slides.
//
// A call that PowerPoint refuses throws `AutomationError`; what was written until then stays.
#pragma once

#include "addin/tag_state.h"
#include "addin/transition/random_list.h"
#include "addin/win32/automation.h"

namespace loomcast {

/// Reads the tags and the timing of the selected slides.
void ReadSlideTags(const AutomationObject& application, TagState& tags);

// These also switch PowerPoint's own effect and sound off. Given a random list, the selected slides
// share one pick from it, while each of all the slides gets its own.
void WriteTagsToSelection(const AutomationObject& application, TagState& tags, RandomList* random);
void WriteTagsToAllSlides(const AutomationObject& application, TagState& tags, RandomList* random);

}  // namespace loomcast
