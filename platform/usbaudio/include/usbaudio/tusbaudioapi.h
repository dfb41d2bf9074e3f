// The USB-audio driver API: the C entry points `TUSBAUDIO_...` that the SDK
// finds at run time in the driver's user-mode library. The SDK never links
// the library; it resolves these names one by one, so the names, their order
// and their signatures below are the contract. Texts are UTF-16 and
// zero-terminated; capacities count UTF-16 units. Every status is 32-bit,
// 0 meaning success.
#pragma once

#include <cstddef>
#include <cstdint>

using TUsbAudioStatus = uint32_t;
using TUsbAudioHandle = uint32_t;

// Success is exactly zero, and the failure codes below all begin with 0xEE, so their top bit is
// set. TUsbAudioStatus is unsigned, however, so a test such as status < 0 is never true; compare
// with this constant instead.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_SUCCESS = 0;
// The general failure. parseAudioFunction and parseSampleRateRanges return it for bytes from the
// device that are cut short or contradict their own length fields, for example a rate block that
// announces two ranges but holds only one.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_FAILED = 0xEE000001;
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_TIMEOUT = 0xEE000003;
// Says that the request was understood but cannot be served. parseAudioFunction returns it when
// the configuration has no audio-control interface with the wanted number, or when that interface
// speaks another protocol than version 2 of the audio class; malformed bytes give
// TUSBAUDIO_STATUS_FAILED instead.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_NOT_SUPPORTED = 0xEE000030;
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_NOT_AVAILABLE = 0xEE000034;  // nothing to read
// A mistake of the caller, not of the device. The descriptor parsers return it for a null result
// pointer, and for null data with a size above zero. Null data with size zero passes that test and
// then fails as too short, with TUSBAUDIO_STATUS_FAILED.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_INVALID_PARAMETER = 0xEE000041;
// Indices count things in a list, such as the deviceIndex given to TUSBAUDIO_OpenDeviceByIndex.
// They have the same C type as handles, so the compiler accepts one where the other is meant; the
// separate codes keep the two mistakes apart at run time.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_INVALID_INDEX = 0xEE000047;
// A handle is a plain 32-bit number, not a pointer, and this header reserves no value of it as
// empty. A caller therefore has to remember by itself whether an open succeeded, rather than
// compare the handle with null or zero.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_INVALID_HANDLE = 0xEE000048;
// For texts the capacity has to leave room for the terminating zero as well: a text of 10 units
// needs a capacity of 11, which is 22 bytes of memory. Passing a size in bytes as the capacity
// would promise twice the room there is.
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_BUFFER_TOO_SMALL = 0xEE000074;
inline constexpr TUsbAudioStatus TUSBAUDIO_STATUS_DEVICE_GONE = 0xEE000080;

// A version: major in the high 16 bits, minor in the low 16 bits.
constexpr uint32_t TUsbAudioApiVersion(uint32_t major, uint32_t minor) { return (major << 16) | (minor & 0xFFFF); }

// Where a class or vendor request goes and what kind it is.
inline constexpr uint32_t TUSBAUDIO_RECIPIENT_DEVICE = 0;
// The three recipient values equal the recipient field in the low bits of a USB setup packet's
// bmRequestType, so device 0, interface 1 and endpoint 2 can go into that byte unchanged.
inline constexpr uint32_t TUSBAUDIO_RECIPIENT_INTERFACE = 1;
inline constexpr uint32_t TUSBAUDIO_RECIPIENT_ENDPOINT = 2;
// Unlike the recipients, the request kinds are not the USB encoding. In bmRequestType, bits 5 and
// 6 hold 1 for class and 2 for vendor, so the value here has to be mapped: vendor 0 becomes 0x40
// and class 1 becomes 0x20. Shifting the constant into place would turn a vendor request into a
// standard one.
inline constexpr uint32_t TUSBAUDIO_REQUEST_VENDOR = 0;
// As an example, a class request to an interface that reads data has bmRequestType 0xA1: 0x80 for
// the direction to the host, 0x20 for class and 0x01 for the interface.
inline constexpr uint32_t TUSBAUDIO_REQUEST_CLASS = 1;

// Counts UTF-16 units, the terminating zero included, so a text has at most 127 units and each
// array takes 256 bytes. A USB string descriptor holds at most 126 units, because its length byte
// also covers a two-byte header, so a full one fits. The number is part of the binary layout:
// changing it moves every field behind the first text.
inline constexpr size_t TUSBAUDIO_PROPERTY_TEXT_LENGTH = 128;

// The record TUSBAUDIO_GetDeviceProperties fills: 1040 bytes, zeroed by the
// caller; the texts are zero-terminated within their 128 units.
struct TUsbAudioDeviceProperties {
  // USB ids have 16 bits, but the record gives them 32-bit fields. The width matters for the
  // layout, since the three leading numbers together put the first text at offset 12.
  uint32_t vendorId;
  uint32_t productId;
  // In USB this number is binary-coded decimal: 0x0123 reads as release 1.23. Print it in
  // hexadecimal digits, because as a decimal number it would come out as 291.
  uint32_t revisionNumber;  // bcdDevice
  // The element type is char16_t and not wchar_t, whose size is 2 bytes on some platforms and 4 on
  // others; with 4 the record would no longer match the library's. Its alignment of 2 lets the
  // array follow the 32-bit numbers without padding.
  char16_t serialNumberString[TUSBAUDIO_PROPERTY_TEXT_LENGTH];
  // Starts at 12 + 256 = 268. The text arrays lie back to back, so a text written without its
  // terminating zero would be read on into the next field.
  char16_t manufacturerString[TUSBAUDIO_PROPERTY_TEXT_LENGTH];
  // Starts at 268 + 256 = 524 and ends at 780, a multiple of four, which is why the 32-bit word
  // behind it needs no padding.
  char16_t productString[TUSBAUDIO_PROPERTY_TEXT_LENGTH];
  // A set of independent bits, the TUSBAUDIO_DEVPROP_FLAG_ values below. Test them with a bitwise
  // and, not with equality: a high-speed device that also supports DFU has 0x3 here.
  uint32_t flags;
  // Fills the record from offset 784 up to 1040. A field added here must take its bytes from this
  // array, so that the size and the offsets before it stay as they are. Because the caller zeroes
  // the record first, bytes the library leaves alone read as zero and not as leftovers from the
  // stack.
  uint8_t reserved[256];
};
// The library is found only at run time, so no compiler or linker compares the two sides' idea of
// this record. These assertions stop the build instead if the layout shifts. The sum is 12 bytes
// of numbers, 3 * 256 of texts, 4 of flags and 256 reserved: 1040.
static_assert(sizeof(TUsbAudioDeviceProperties) == 1040);
// The size alone would not notice two fields of equal width changing places, so the offsets are
// pinned too. This one proves that two 32-bit numbers come first; it cannot tell which of them is
// the vendor.
static_assert(offsetof(TUsbAudioDeviceProperties, revisionNumber) == 8);
// Three numbers of 4 bytes each, 12 in all, with no gap before the text.
static_assert(offsetof(TUsbAudioDeviceProperties, serialNumberString) == 12);
// 12 plus one text of 128 units at 2 bytes. This offset and the next also fail if char16_t is
// replaced by a wider type.
static_assert(offsetof(TUsbAudioDeviceProperties, manufacturerString) == 268);
static_assert(offsetof(TUsbAudioDeviceProperties, productString) == 524);
// 524 + 256 = 780. It holds only while the texts keep an even total that is a multiple of four;
// otherwise the compiler would insert padding before the flags word.
static_assert(offsetof(TUsbAudioDeviceProperties, flags) == 780);

// Flags word of the properties record.
inline constexpr uint32_t TUSBAUDIO_DEVPROP_FLAG_HIGH_SPEED = 0x1;
// Each flag is one bit of its own, so a further one has to take the next free bit, 0x4, and not
// the next number, 3, which is both existing flags together. DFU is USB's device firmware upgrade,
// the subject of the TUSBAUDIO_StartDfu entry points.
inline constexpr uint32_t TUSBAUDIO_DEVPROP_FLAG_DFU_SUPPORTED = 0x2;

// Callback of the device-change notification.
using TUsbAudioNotifyCallback = void (*)(void* context);

// Every entry point, in the order of the SDK's entry-point table:
// X(name, result type, parameter list).
#define TUSBAUDIO_ENTRY_POINTS(X)                                                 \
  X(TUSBAUDIO_GetApiVersion, uint32_t, ())                                        \
  X(TUSBAUDIO_CheckApiVersion, uint32_t, (uint32_t majorVersion, uint32_t minorVersion)) \
  TUSBAUDIO_ENTRY_POINTS_AFTER_VERSION(X)

// The list without its first two rows, so that code can treat the version functions apart and
// expand only the rest. TUSBAUDIO_ENTRY_POINTS puts both together. Order counts: a table built
// from the list has its slots in this order, so inserting or moving a row shifts all that follow.
// Each parameter list stands in its own parentheses, which makes it one macro argument despite its
// commas. Do not assume that every result is a status: the two counts return a plain number and
// the two StatusCodeString functions a text pointer.
#define TUSBAUDIO_ENTRY_POINTS_AFTER_VERSION(X)                                                                     \
  X(TUSBAUDIO_RegisterPnpNotification, TUsbAudioStatus,                                                             \
    (TUsbAudioNotifyCallback callback, void* context, uint32_t flags))                                              \
  X(TUSBAUDIO_UnregisterPnpNotification, TUsbAudioStatus, ())                                                       \
  X(TUSBAUDIO_EnumerateDevices, TUsbAudioStatus, ())                                                                \
  X(TUSBAUDIO_GetDeviceCount, uint32_t, ())                                                                         \
  X(TUSBAUDIO_OpenDeviceByIndex, TUsbAudioStatus, (uint32_t deviceIndex, TUsbAudioHandle * handle))                 \
  X(TUSBAUDIO_OpenDeviceByChannelIdString, TUsbAudioStatus, (const char16_t* channelId, TUsbAudioHandle* handle))   \
  X(TUSBAUDIO_CloseDevice, TUsbAudioStatus, (TUsbAudioHandle handle))                                               \
  X(TUSBAUDIO_GetDeviceProperties, TUsbAudioStatus, (TUsbAudioHandle handle, TUsbAudioDeviceProperties * properties)) \
  X(TUSBAUDIO_GetDeviceInstanceIdString, TUsbAudioStatus,                                                           \
    (TUsbAudioHandle handle, char16_t * buffer, uint32_t capacity))                                                 \
  X(TUSBAUDIO_GetDeviceContainerIdString, TUsbAudioStatus,                                                          \
    (TUsbAudioHandle handle, char16_t * buffer, uint32_t capacity))                                                 \
  X(TUSBAUDIO_GetChannelIndexForChannelIdString, TUsbAudioStatus,                                                   \
    (TUsbAudioHandle handle, const char16_t* channelId, uint32_t* isInput, uint32_t* channelIndex))                 \
  X(TUSBAUDIO_GetChannelIdString, TUsbAudioStatus,                                                                  \
    (TUsbAudioHandle handle, uint8_t channelIndex, char16_t * buffer, uint32_t capacity))                           \
  X(TUSBAUDIO_RegisterDeviceNotification, TUsbAudioStatus,                                                          \
    (TUsbAudioHandle handle, uint32_t categoryFilter, TUsbAudioNotifyCallback callback, void* context))             \
  X(TUSBAUDIO_ReadDeviceNotification, TUsbAudioStatus,                                                              \
    (TUsbAudioHandle handle, uint32_t * event, void* data, uint32_t capacity, uint32_t* bytesReturned))             \
  X(TUSBAUDIO_GetSupportedSampleRates, TUsbAudioStatus,                                                             \
    (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count))                                  \
  X(TUSBAUDIO_GetCurrentSampleRate, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * rate))                     \
  X(TUSBAUDIO_SetSampleRate, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t rate))                              \
  X(TUSBAUDIO_GetSupportedClockSources, TUsbAudioStatus,                                                            \
    (TUsbAudioHandle handle, uint32_t capacity, uint32_t* sources, uint32_t* count))                                \
  X(TUSBAUDIO_GetClockSourceStatus, TUsbAudioStatus,                                                                \
    (TUsbAudioHandle handle, uint32_t clockSourceId, uint32_t* status))                                             \
  X(TUSBAUDIO_GetCurrentClockSource, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * clockSourceId))           \
  X(TUSBAUDIO_SetCurrentClockSource, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t clockSourceId))             \
  X(TUSBAUDIO_GetSupportedStreamFormats, TUsbAudioStatus,                                                           \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, void* formats, uint32_t* count))                  \
  X(TUSBAUDIO_GetCurrentStreamFormat, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t isInput, void* format))    \
  X(TUSBAUDIO_SetCurrentStreamFormat, TUsbAudioStatus,                                                              \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t formatId))                                                  \
  X(TUSBAUDIO_GetStreamFormatSelectionMode, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * mode))             \
  X(TUSBAUDIO_SetSoundDeviceProfile, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t isInput, uint32_t profileId)) \
  X(TUSBAUDIO_SetVirtualSoundDeviceProfile, TUsbAudioStatus,                                                        \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t virtualDeviceIndex, uint32_t profileId))                    \
  X(TUSBAUDIO_GetControlPanelOptions, TUsbAudioStatus, (void* options, uint32_t capacity, uint32_t* bytesReturned)) \
  X(TUSBAUDIO_GetStreamChannelCount, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t isInput, uint32_t * count)) \
  X(TUSBAUDIO_GetStreamChannelIds, TUsbAudioStatus,                                                                 \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, uint8_t* channelIds, uint32_t* count))            \
  X(TUSBAUDIO_EnablePeakMeters, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t isInput, uint32_t intervalMs))   \
  X(TUSBAUDIO_DisablePeakMeters, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t isInput))                       \
  X(TUSBAUDIO_GetPeakMeters, TUsbAudioStatus,                                                                       \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, int32_t* levels, uint32_t* count))                \
  X(TUSBAUDIO_GetChannelProperties, TUsbAudioStatus,                                                                \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, void* properties, uint32_t* count))               \
  X(TUSBAUDIO_GetChannelInfo, TUsbAudioStatus,                                                                      \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, void* info, uint32_t capacity))                \
  X(TUSBAUDIO_GetVolumeMuteInfo, TUsbAudioStatus,                                                                   \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, void* info, uint32_t capacity))                \
  X(TUSBAUDIO_GetVolume, TUsbAudioStatus,                                                                           \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, int16_t * volume))                             \
  X(TUSBAUDIO_SetVolume, TUsbAudioStatus,                                                                           \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, int16_t volume))                               \
  X(TUSBAUDIO_GetMute, TUsbAudioStatus,                                                                             \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, uint32_t * muted))                             \
  X(TUSBAUDIO_SetMute, TUsbAudioStatus,                                                                             \
    (TUsbAudioHandle handle, uint32_t isInput, uint8_t channelIndex, uint32_t muted))                               \
  X(TUSBAUDIO_GetUsbConfigDescriptor, TUsbAudioStatus,                                                              \
    (TUsbAudioHandle handle, void* buffer, uint32_t capacity, uint32_t* bytesReturned))                             \
  X(TUSBAUDIO_GetUsbStringDescriptorString, TUsbAudioStatus,                                                        \
    (TUsbAudioHandle handle, uint8_t stringIndex, char16_t * buffer, uint32_t capacity))                            \
  X(TUSBAUDIO_AudioControlRequestSet, TUsbAudioStatus,                                                              \
    (TUsbAudioHandle handle, uint8_t entityId, uint8_t request, uint8_t controlSelector, uint8_t channelOrMixer,   \
     const void* data, uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs))                            \
  X(TUSBAUDIO_AudioControlRequestGet, TUsbAudioStatus,                                                              \
    (TUsbAudioHandle handle, uint8_t entityId, uint8_t request, uint8_t controlSelector, uint8_t channelOrMixer,   \
     void* data, uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs))                                  \
  X(TUSBAUDIO_ClassVendorRequestOut, TUsbAudioStatus,                                                               \
    (TUsbAudioHandle handle, uint32_t recipient, uint32_t requestType, uint8_t request, uint16_t value,            \
     uint16_t index, const void* data, uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs))            \
  X(TUSBAUDIO_ClassVendorRequestIn, TUsbAudioStatus,                                                                \
    (TUsbAudioHandle handle, uint32_t recipient, uint32_t requestType, uint8_t request, uint16_t value,            \
     uint16_t index, void* data, uint32_t length, uint32_t* bytesTransferred, uint32_t timeoutMs))                  \
  X(TUSBAUDIO_GetDriverInfo, TUsbAudioStatus, (void* info, uint32_t capacity))                                      \
  X(TUSBAUDIO_GetASIOInstanceCount, uint32_t, ())                                                                   \
  X(TUSBAUDIO_GetASIOInstanceDetails, TUsbAudioStatus, (uint32_t instanceIndex, void* details, uint32_t capacity))  \
  X(TUSBAUDIO_GetASIORelation, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * instanceIndex))                 \
  X(TUSBAUDIO_GetASIOInstanceAllowed, TUsbAudioStatus, (uint32_t instanceIndex, uint32_t * allowed))                \
  X(TUSBAUDIO_GetASIOInstanceInfo, TUsbAudioStatus, (uint32_t instanceIndex, void* info, uint32_t capacity))        \
  X(TUSBAUDIO_SetASIOBufferPreferredSize, TUsbAudioStatus, (uint32_t sizeUs))                                       \
  X(TUSBAUDIO_SetPreferredASIODevice, TUsbAudioStatus, (TUsbAudioHandle handle))                                    \
  X(TUSBAUDIO_ClearPreferredASIODevice, TUsbAudioStatus, ())                                                        \
  X(TUSBAUDIO_GetDeviceUsbMode, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * usbMode))                      \
  X(TUSBAUDIO_GetClientInfo, TUsbAudioStatus, (void* info, uint32_t capacity, uint32_t* count))                     \
  X(TUSBAUDIO_GetDeviceStreamingMode, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t * mode))                   \
  X(TUSBAUDIO_SetDeviceStreamingMode, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t mode))                     \
  X(TUSBAUDIO_LoadFirmwareImageFromBuffer, TUsbAudioStatus, (const void* image, uint32_t length))                   \
  X(TUSBAUDIO_LoadFirmwareImageFromFile, TUsbAudioStatus, (const char16_t* path))                                   \
  X(TUSBAUDIO_GetFirmwareImageSize, TUsbAudioStatus, (uint32_t * size))                                             \
  X(TUSBAUDIO_UnloadFirmwareImage, TUsbAudioStatus, ())                                                             \
  X(TUSBAUDIO_GetFirmwareImage, TUsbAudioStatus, (void* buffer, uint32_t capacity))                                 \
  X(TUSBAUDIO_StartDfuDownload, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t targetId, uint32_t flags))       \
  X(TUSBAUDIO_StartDfuUpload, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t targetId, uint32_t flags))         \
  X(TUSBAUDIO_StartDfuRevertToFactoryImage, TUsbAudioStatus, (TUsbAudioHandle handle, uint32_t flags))              \
  X(TUSBAUDIO_GetDfuStatus, TUsbAudioStatus,                                                                        \
    (TUsbAudioHandle handle, uint32_t * state, uint32_t * bytesDone, uint32_t * bytesTotal, TUsbAudioStatus * result)) \
  X(TUSBAUDIO_EndDfuProc, TUsbAudioStatus, (TUsbAudioHandle handle))                                                \
  X(TUSBAUDIO_GetDspProperty, TUsbAudioStatus,                                                                      \
    (TUsbAudioHandle handle, uint32_t propertyId, void* buffer, uint32_t capacity, uint32_t* bytesReturned))        \
  X(TUSBAUDIO_SetDspProperty, TUsbAudioStatus,                                                                      \
    (TUsbAudioHandle handle, uint32_t propertyId, const void* data, uint32_t length))                               \
  X(TUSBAUDIO_GetExtendedInfo, TUsbAudioStatus,                                                                     \
    (TUsbAudioHandle handle, uint32_t infoId, void* buffer, uint32_t capacity, uint32_t* bytesReturned))            \
  X(TUSBAUDIO_SetHwChannelHiddenFlags, TUsbAudioStatus,                                                             \
    (TUsbAudioHandle handle, uint32_t isInput, uint32_t count, const uint32_t* hiddenFlags))                        \
  X(TUSBAUDIO_GetCustomString, TUsbAudioStatus,                                                                     \
    (TUsbAudioHandle handle, uint32_t stringId, char16_t * buffer, uint32_t capacity))                              \
  X(TUSBAUDIO_QueryDriverStatistics, TUsbAudioStatus, (void* statistics, uint32_t capacity))                        \
  X(TUSBAUDIO_ResetDriverStatistics, TUsbAudioStatus, ())                                                           \
  X(TUSBAUDIO_QueryDeviceStatistics, TUsbAudioStatus, (TUsbAudioHandle handle, void* statistics, uint32_t capacity)) \
  X(TUSBAUDIO_StatusCodeStringW, const char16_t*, (TUsbAudioStatus status))                                         \
  X(TUSBAUDIO_StatusCodeStringA, const char*, (TUsbAudioStatus status))

// The library exports exactly these names.
#define TUSBAUDIO_DECLARE_ENTRY_POINT(name, result, parameters) \
  __attribute__((visibility("default"))) result name parameters;
extern "C" {
// Expands each row into one exported prototype; the row of TUSBAUDIO_GetDeviceCount becomes a
// declaration of uint32_t TUSBAUDIO_GetDeviceCount() with default visibility. That visibility
// keeps the name exported even in a build that hides symbols by default. The C linkage around it
// leaves the names unmangled, as a lookup by name needs, and rules out two rows with the same name
// but different parameters.
TUSBAUDIO_ENTRY_POINTS(TUSBAUDIO_DECLARE_ENTRY_POINT)
}
#undef TUSBAUDIO_DECLARE_ENTRY_POINT
