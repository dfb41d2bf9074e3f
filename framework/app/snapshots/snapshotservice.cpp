// Publishes the snapshot store in the object table together with the
// plug-in presentation (and withdraws it with that).
#include "app/plugins/pluginpresentation.h"
#include "app/snapshots/pluginsnapshots.h"
#include "foundation/text/localizedstring.h"

namespace QEL {

namespace {

// The title plug-in browsers give the snapshot pictures.
[[maybe_unused]] const LocalizedString kPlugInThumbnails("QEL", "Plug-in Thumbnails");

IUnknown* snapshotService() { return PlugInSnapshots::instance(); }

[[maybe_unused]] const bool published = addPublishedPlugInService(
    {snapshotService, PlugInSnapshots::clearCachedInstance, IPlugInSnapshots::iid, PlugInSnapshots::kObjectName});

}  // namespace

}  // namespace QEL
