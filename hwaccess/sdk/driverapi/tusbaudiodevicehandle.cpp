/*
 * Owns one open driver device together with a share of the library that opened it. Opening closes
 * the previous device first, and closing goes through the same library's table, so the library
 * share must outlast the device. Calls go through api(), which supplies an all-null table when
 * there is no library, and missing entries are tested before use.
 */
#include "sdk/driverapi/tusbaudiodevicehandle.h"

#include <utility>

#include "sdk/base/tlstatus.h"
#include "sdk/base/utf16.h"

namespace korsdk {

namespace {
// The container id is GUID text; 64 units hold it with room to spare.
constexpr uint32_t kContainerIdCapacity = 64;
}  // namespace

// Resetting the source's handle and flag keeps its destructor from closing the device a second
// time.
TUsbAudioDeviceHandle::TUsbAudioDeviceHandle(TUsbAudioDeviceHandle&& other) noexcept
    : api_(std::move(other.api_)),
      handle_(std::exchange(other.handle_, 0)),
      open_(std::exchange(other.open_, false)) {}

TUsbAudioDeviceHandle& TUsbAudioDeviceHandle::operator=(TUsbAudioDeviceHandle&& other) noexcept {
  if (this != &other) {
    // Must come before api_ is replaced: the old device has to be closed by the library that
    // opened it, and the assignment may free that library.
    Close();
    api_ = std::move(other.api_);
    handle_ = std::exchange(other.handle_, 0);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

// The body runs before the members are destroyed, so the library is still held during the close.
TUsbAudioDeviceHandle::~TUsbAudioDeviceHandle() { Close(); }

const TUsbAudioApiTable& TUsbAudioDeviceHandle::api() const {
  static const TUsbAudioApiTable kNoLibrary;
  return api_ ? api_->api() : kNoLibrary;
}

// Calling it again does nothing, because open_ is cleared the first time.
void TUsbAudioDeviceHandle::Close() {
  if (open_ && api().TUSBAUDIO_CloseDevice != nullptr) {
    api().TUSBAUDIO_CloseDevice(handle_);
  }
  handle_ = 0;
  open_ = false;
}

uint32_t TUsbAudioDeviceHandle::OpenByIndex(uint32_t index) {
  Close();
  if (api().TUSBAUDIO_OpenDeviceByIndex == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  uint32_t status = api().TUSBAUDIO_OpenDeviceByIndex(index, &handle_);
  open_ = status == TLSTATUS_SUCCESS;
  if (!open_) {
    // Drops whatever a failed open may have written. The device held before is already closed, so
    // the holder ends up empty.
    handle_ = 0;
  }
  return status;
}

uint32_t TUsbAudioDeviceHandle::OpenByChannelIdString(std::u16string_view channelId) {
  Close();
  if (api().TUSBAUDIO_OpenDeviceByChannelIdString == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  // A view need not end in a null character, and the driver takes a bare pointer, so a terminated
  // copy is passed.
  std::u16string text(channelId);
  uint32_t status = api().TUSBAUDIO_OpenDeviceByChannelIdString(text.c_str(), &handle_);
  open_ = status == TLSTATUS_SUCCESS;
  if (!open_) {
    handle_ = 0;
  }
  return status;
}

uint32_t TUsbAudioDeviceHandle::GetContainerIdUtf8(std::string& containerId) const {
  if (api().TUSBAUDIO_GetDeviceContainerIdString == nullptr) {
    return TLSTATUS_NOT_SUPPORTED;
  }
  char16_t buffer[kContainerIdCapacity] = {};
  uint32_t status = api().TUSBAUDIO_GetDeviceContainerIdString(handle_, buffer, kContainerIdCapacity);
  if (status != TLSTATUS_SUCCESS) {
    return status;
  }
  // A driver that fills the whole buffer gets its text cut at the end, never
  // read past it.
  std::u16string_view text(buffer, kContainerIdCapacity);
  // For a text of 38 units find gives 38 and the rest is dropped; with no terminator it gives npos
  // and all 64 units are kept.
  text = text.substr(0, text.find(u'\0'));
  containerId = utf16ToUtf8(text);
  return TLSTATUS_SUCCESS;
}

}  // namespace korsdk
