// The icon a server is listed with: its class's icon in the theme, else the
// icon of its category.
#pragma once

#include "foundation/text/string.h"
#include "qel/base.h"

namespace QEL {
class IImage;
}

namespace Gearbay {

// Sub-category of a server category: "AudioDevice" for "AUD", "MidiDevice"
// for "MID", empty for any other.
QEL::String serverSubCategory(const QEL::String& serverCategory);

// The theme's image for a server of the class, name and server category;
// null when the theme holds neither a class nor a category icon for it (the
// server is listed all the same, with the list's default image). Not
// retained: the theme keeps its images.
QEL::IImage* findServerIcon(const QEL::UID& classId, const QEL::String& name, const QEL::String& serverCategory);

}  // namespace Gearbay
