/*
 * Opens and closes the command channel of one audio device, passing the container id source and
 * the interface filter to the channel, which does the work.
 */
#include "sdk/devices/bulkcommandchannel.h"

#include <fmt/format.h>

#include "sdk/base/trace.h"

namespace korsdk {

// Only a reference to audioDevice is kept, so it must outlive this object; the two strings are
// built once and owned here.
BulkCommandChannel::BulkCommandChannel(TUsbAudioDeviceHandle& audioDevice, const char* interfaceGuid,
                                       const char* owner)
    : containerId_(audioDevice),
      filterText_(fmt::format("GUID={}\n", interfaceGuid)),
      openFunction_(fmt::format("korsdk::{}::OpenBulkInterface", owner)) {}

TLSTATUS BulkCommandChannel::OpenBulkInterface() {
  TLSTATUS status = channel_.OpenBulkCmdDevice(containerId_, filterText_.c_str());
  if (status != TLSTATUS_SUCCESS) {
    trace(globalTrace(), kTraceError, openFunction_, "OpenAndStartBulkSubdevice failed, st={:#x}", status);
    return status;
  }
  trace(globalTrace(), kTraceInfo, openFunction_, "Bulk subdevice successfully opened and started");
  return TLSTATUS_SUCCESS;
}

// Reports success whatever the channel's close did.
TLSTATUS BulkCommandChannel::CloseBulkInterface() {
  channel_.CloseBulkInterface();
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
