// The driver API's entry points for devices, their descriptors and requests.
// The audio settings (rates, clocks, formats) live in audiosettings.cpp;
// what has no counterpart on USB answers "not supported" in
// unsupportedentrypoints.cpp.
#include <usbaudio/tusbaudioapi.h>

#include <cstring>
#include <string>

#include <usbkit/descriptors.h>

#include "audiodevices.h"

namespace {

using usbaudio::AudioDevices;
using usbaudio::firstLanguage;
using usbaudio::OpenDevice;
using usbaudio::withOpenDevice;
namespace usb = usbkit::descriptor;

// The version of the driver API these entry points answer for. TUSBAUDIO_CheckApiVersion compares
// callers against this pair, so raising the major number turns away programs built for the old
// one, while raising the minor number keeps them.
constexpr uint32_t kOwnMajor = 5;
constexpr uint32_t kOwnMinor = 12;

// Copies a text with its terminator; BUFFER_TOO_SMALL (and nothing written)
// when it does not fit.
TUsbAudioStatus copyText(std::u16string_view text, char16_t* buffer, uint32_t capacity) {
  // Capacity counts char16_t items, not bytes. Zero is refused here because not even the
  // terminator would fit.
  if (buffer == nullptr || capacity == 0) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  // The terminator needs an item of its own: a text of 3 characters passes with capacity 4 and is
  // refused with 3.
  if (text.size() + 1 > capacity) {
    return TUSBAUDIO_STATUS_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = u'\0';
  return TUSBAUDIO_STATUS_SUCCESS;
}

// Widens byte by byte without decoding, so the text must be plain ASCII, end in a zero byte and
// not be null.
std::u16string widen(const char* ascii) {
  std::u16string text;
  for (; *ascii != '\0'; ++ascii) {
    // Without the cast a byte above 0x7F could be sign-extended where char is signed: 0xE9 would
    // become 0xFFE9 instead of 0x00E9.
    text.push_back(static_cast<unsigned char>(*ascii));
  }
  return text;
}

// A string descriptor of the device into a fixed field of the properties
// record; an absent or unreadable string leaves the field empty.
void readString(usbkit::UsbDeviceInterface& device, uint8_t index, uint16_t language, char16_t* field) {
  // In a USB descriptor string index 0 means that there is no such string. The field is left as it
  // is, so the caller has to pass it zeroed.
  if (index == 0) {
    return;
  }
  uint32_t items = 0;
  // One item less than the field holds is offered, which keeps room for the terminator.
  if (device.getStringDescriptor(index, language, field, TUSBAUDIO_PROPERTY_TEXT_LENGTH - 1, &items) != usbkit::kOk) {
    items = 0;
  }
  // After a failure this ends the text at its first item, whatever the call may have written. The
  // clamp keeps the terminator inside the field even if the reported count is larger than what was
  // offered.
  field[items < TUSBAUDIO_PROPERTY_TEXT_LENGTH ? items : TUSBAUDIO_PROPERTY_TEXT_LENGTH - 1] = u'\0';
}

// Builds bmRequestType: direction in bit 7, type in bits 5 and 6, recipient in the low five bits.
// A class request IN to recipient 1 gives 0x80 | 0x20 | 0x01 = 0xA1. Any requestType other than
// TUSBAUDIO_REQUEST_CLASS is sent as a vendor request, and higher recipient bits are dropped.
uint8_t requestTypeOf(bool in, uint32_t recipient, uint32_t requestType) {
  uint8_t type = requestType == TUSBAUDIO_REQUEST_CLASS ? 0x20 : 0x40;
  return static_cast<uint8_t>((in ? 0x80 : 0x00) | type | (recipient & 0x1F));
}

// The common end of the vendor, class and audio-control requests. The setup packet arrives filled
// in; its wLength must be the same length that is checked here.
TUsbAudioStatus controlRequest(TUsbAudioHandle handle, const usbkit::UsbSetupPacket& setup, void* data,
                               uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs) {
  // wLength has 16 bits, so 65535 bytes is the most one request can carry. The callers have
  // already cut the length down to fit the packet; this check on the full value is what keeps
  // 0x10004 from going out as 4.
  if (length > 0xFFFF || (length > 0 && data == nullptr)) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    uint32_t transferred = 0;
    usbkit::Status status =
        open->device->controlTransfer(setup, static_cast<uint8_t*>(data), timeoutMs, &transferred);
    // The count is optional, and a failed transfer reports 0. When the arguments are refused
    // above, it is not written at all.
    if (bytesTransferred != nullptr) {
      *bytesTransferred = status == usbkit::kOk ? transferred : 0;
    }
    // The kit's status is handed on unchanged, so callers can meet kit codes such as
    // usbkit::kDeviceGone, which is why kStatusTexts has an entry for it.
    return status;
  });
}

// Fills the setup packet from the caller's values without judging them; controlRequest checks
// length and data before anything is sent.
TUsbAudioStatus vendorRequest(bool in, TUsbAudioHandle handle, uint32_t recipient, uint32_t requestType,
                              uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length,
                              uint32_t* bytesTransferred, uint32_t timeoutMs) {
  usbkit::UsbSetupPacket setup;
  setup.bmRequestType = requestTypeOf(in, recipient, requestType);
  setup.bRequest = request;
  setup.wValue = value;
  setup.wIndex = index;
  setup.wLength = static_cast<uint16_t>(length);
  return controlRequest(handle, setup, data, length, bytesTransferred, timeoutMs);
}

// A request of the audio class to an entity of the audio-control interface.
TUsbAudioStatus audioControlRequest(bool in, TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                    uint8_t controlSelector, uint8_t channelOrMixer, void* data, uint32_t length,
                                    uint32_t* bytesTransferred, uint32_t timeoutMs) {
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    // A negative number means there is no interface to address. It has to be caught before the
    // mask below, which would turn -1 into interface 255.
    if (open->identity.interfaceNumber < 0) {
      return TUSBAUDIO_STATUS_NOT_SUPPORTED;
    }
    usbkit::UsbSetupPacket setup;
    // Class request to an interface, as requestTypeOf would build it: 0xA1 reads from the device,
    // 0x21 writes to it.
    setup.bmRequestType = in ? 0xA1 : 0x21;
    setup.bRequest = request;
    // Selector in the high byte, channel or mixer number in the low one: selector 1 and channel 2
    // give 0x0102.
    setup.wValue = static_cast<uint16_t>(controlSelector << 8 | channelOrMixer);
    // Entity in the high byte, interface in the low one: entity 10 on interface 2 gives 0x0A02.
    setup.wIndex = static_cast<uint16_t>(entityId << 8 | (open->identity.interfaceNumber & 0xFF));
    setup.wLength = static_cast<uint16_t>(length);
    // controlRequest takes the handle, not the open device, so withOpenDevice runs a second time
    // for the same handle inside this call.
    return controlRequest(handle, setup, data, length, bytesTransferred, timeoutMs);
  });
}

// One status with its text in both widths. The pointers refer to string literals, so they stay
// valid for as long as the library is loaded.
struct StatusText {
  TUsbAudioStatus status;
  const char* text;
  const char16_t* wideText;
};

// Pastes the u prefix onto the same literal, so the narrow and the wide text cannot drift apart.
// The text argument must be a bare string literal.
#define STATUS_TEXT(code, text) {code, text, u##text}
// Searched from the top by both status functions, the first match winning. A status missing here
// is reported as unknown.
constexpr StatusText kStatusTexts[] = {
    STATUS_TEXT(TUSBAUDIO_STATUS_SUCCESS, "success"),
    STATUS_TEXT(TUSBAUDIO_STATUS_FAILED, "failed"),
    STATUS_TEXT(TUSBAUDIO_STATUS_TIMEOUT, "timed out"),
    STATUS_TEXT(TUSBAUDIO_STATUS_NOT_SUPPORTED, "not supported"),
    STATUS_TEXT(TUSBAUDIO_STATUS_NOT_AVAILABLE, "not available"),
    STATUS_TEXT(TUSBAUDIO_STATUS_INVALID_PARAMETER, "invalid parameter"),
    STATUS_TEXT(TUSBAUDIO_STATUS_INVALID_INDEX, "invalid index"),
    STATUS_TEXT(TUSBAUDIO_STATUS_INVALID_HANDLE, "invalid handle"),
    STATUS_TEXT(TUSBAUDIO_STATUS_BUFFER_TOO_SMALL, "buffer too small"),
    STATUS_TEXT(usbkit::kDeviceGone, "device is no longer connected"),
};
#undef STATUS_TEXT

}  // namespace

extern "C" {

uint32_t TUSBAUDIO_GetApiVersion() { return TUsbAudioApiVersion(kOwnMajor, kOwnMinor); }

uint32_t TUSBAUDIO_CheckApiVersion(uint32_t majorVersion, uint32_t minorVersion) {
  return majorVersion == kOwnMajor && minorVersion <= kOwnMinor ? 1 : 0;
}

TUsbAudioStatus TUSBAUDIO_EnumerateDevices() { return AudioDevices::instance().enumerate(); }

uint32_t TUSBAUDIO_GetDeviceCount() { return AudioDevices::instance().count(); }

TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex(uint32_t deviceIndex, TUsbAudioHandle* handle) {
  return AudioDevices::instance().open(deviceIndex, handle);
}

TUsbAudioStatus TUSBAUDIO_CloseDevice(TUsbAudioHandle handle) { return AudioDevices::instance().close(handle); }

// Collects everything in a local record and copies it out last, so a failure leaves the caller's
// record untouched. Only the device descriptor is essential: missing strings stay empty and an
// unknown speed leaves its flag clear.
TUsbAudioStatus TUSBAUDIO_GetDeviceProperties(TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties) {
  if (properties == nullptr) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    uint8_t descriptor[usb::kDeviceSize] = {};
    usbkit::Status status = open->device->getDeviceDescriptor(descriptor);
    if (status != usbkit::kOk) {
      return status;
    }
    // Zeroed, which is what makes the strings readString skips come out empty and lets the flags
    // be added with |=.
    TUsbAudioDeviceProperties read{};
    read.vendorId = usb::readWord(descriptor, usb::kIdVendor);
    read.productId = usb::readWord(descriptor, usb::kIdProduct);
    read.revisionNumber = usb::readWord(descriptor, usb::kBcdDevice);
    uint16_t language = firstLanguage(*open->device);
    readString(*open->device, descriptor[usb::kIManufacturer], language, read.manufacturerString);
    readString(*open->device, descriptor[usb::kIProduct], language, read.productString);
    readString(*open->device, descriptor[usb::kISerialNumber], language, read.serialNumberString);
    usbkit::UsbSpeed speed = usbkit::UsbSpeed::kUnknown;
    // Relies on UsbSpeed being ordered from slow to fast: speeds above high set the flag too.
    if (open->device->querySpeed(&speed) == usbkit::kOk && speed >= usbkit::UsbSpeed::kHigh) {
      read.flags |= TUSBAUDIO_DEVPROP_FLAG_HIGH_SPEED;
    }
    *properties = read;
    return TUSBAUDIO_STATUS_SUCCESS;
  });
}

TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString(TUsbAudioHandle handle, char16_t* buffer, uint32_t capacity) {
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    return copyText(widen(open->identity.instanceId), buffer, capacity);
  });
}

TUsbAudioStatus TUSBAUDIO_GetDeviceContainerIdString(TUsbAudioHandle handle, char16_t* buffer, uint32_t capacity) {
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    // One item longer than the text and zeroed, so widen finds an end even if only the characters
    // are written.
    char text[usbkit::kGuidTextLength + 1] = {};
    UsbKitGet()->guidToText(open->identity.containerId, text);
    return copyText(widen(text), buffer, capacity);
  });
}

TUsbAudioStatus TUSBAUDIO_GetUsbConfigDescriptor(TUsbAudioHandle handle, void* buffer, uint32_t capacity,
                                                 uint32_t* bytesReturned) {
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    return open->device->getConfigurationDescriptor(static_cast<uint8_t*>(buffer), capacity, bytesReturned);
  });
}

TUsbAudioStatus TUSBAUDIO_GetUsbStringDescriptorString(TUsbAudioHandle handle, uint8_t stringIndex, char16_t* buffer,
                                                       uint32_t capacity) {
  // Checked before the device is asked, because capacity - 1 below would wrap round to 0xFFFFFFFF
  // for a capacity of 0.
  if (buffer == nullptr || capacity == 0) {
    return TUSBAUDIO_STATUS_INVALID_PARAMETER;
  }
  return withOpenDevice(handle, [&](const std::shared_ptr<OpenDevice>& open) -> TUsbAudioStatus {
    uint32_t items = 0;
    usbkit::Status status =
        open->device->getStringDescriptor(stringIndex, firstLanguage(*open->device), buffer, capacity - 1, &items);
    if (status == usbkit::kOk) {
      // With capacity 8 the kit is offered 7 items, and the terminator lands at index 7 at the
      // latest. It is written on success only, so after a failure the buffer must not be read as
      // text.
      buffer[items < capacity ? items : capacity - 1] = u'\0';
    }
    return status;
  });
}

TUsbAudioStatus TUSBAUDIO_ClassVendorRequestOut(TUsbAudioHandle handle, uint32_t recipient, uint32_t requestType,
                                                uint8_t request, uint16_t value, uint16_t index, const void* data,
                                                uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs) {
  // The kit reads an OUT request's data and never writes it.
  return vendorRequest(false, handle, recipient, requestType, request, value, index, const_cast<void*>(data), length,
                       bytesTransferred, timeoutMs);
}

TUsbAudioStatus TUSBAUDIO_ClassVendorRequestIn(TUsbAudioHandle handle, uint32_t recipient, uint32_t requestType,
                                               uint8_t request, uint16_t value, uint16_t index, void* data,
                                               uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs) {
  return vendorRequest(true, handle, recipient, requestType, request, value, index, data, length, bytesTransferred,
                       timeoutMs);
}

TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet(TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                 uint8_t controlSelector, uint8_t channelOrMixer, const void* data,
                                                 uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs) {
  return audioControlRequest(false, handle, entityId, request, controlSelector, channelOrMixer,
                             const_cast<void*>(data), length, bytesTransferred, timeoutMs);
}

TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet(TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                 uint8_t controlSelector, uint8_t channelOrMixer, void* data,
                                                 uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs) {
  return audioControlRequest(true, handle, entityId, request, controlSelector, channelOrMixer, data, length,
                             bytesTransferred, timeoutMs);
}

// Never returns null. The text belongs to the library and must not be freed.
const char* TUSBAUDIO_StatusCodeStringA(TUsbAudioStatus status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) {
      return entry.text;
    }
  }
  return "unknown status";
}

const char16_t* TUSBAUDIO_StatusCodeStringW(TUsbAudioStatus status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) {
      return entry.wideText;
    }
  }
  return u"unknown status";
}

}  // extern "C"
