// The entry points with no counterpart on USB: what belongs to an audio
// driver's streaming engine (channel ids, peak meters, volume, sound-device
// profiles), its ASIO services (there is no ASIO on Linux), DSP and
// statistics, its notifications and its own firmware loader. Each answers
// "not supported" and touches nothing it is given.
#include <usbaudio/tusbaudioapi.h>

extern "C" {
// Neither the callback nor its context is kept, so the callback is never called on account of this
// and the caller may free the context at once.
TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification(TUsbAudioNotifyCallback, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// Gives the same answer whether or not a registration was tried before, as there is never one to
// undo.
TUsbAudioStatus TUSBAUDIO_UnregisterPnpNotification() { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The handle is not written: the caller's variable keeps its old value and must not be taken for
// an open device. TUSBAUDIO_OpenDeviceByIndex is the way to get one.
TUsbAudioStatus TUSBAUDIO_OpenDeviceByChannelIdString(const char16_t*, TUsbAudioHandle*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetChannelIndexForChannelIdString(TUsbAudioHandle, const char16_t*, uint32_t*, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The buffer does not even get a terminator, so it must not be read as text unless the status was
// checked first.
TUsbAudioStatus TUSBAUDIO_GetChannelIdString(TUsbAudioHandle, uint8_t, char16_t*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The handle is not looked up here or in the other functions that take one, so a closed or invalid
// handle also gets "not supported" and never "invalid handle".
TUsbAudioStatus TUSBAUDIO_GetStreamFormatSelectionMode(TUsbAudioHandle, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetSoundDeviceProfile(TUsbAudioHandle, uint32_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetVirtualSoundDeviceProfile(TUsbAudioHandle, uint32_t, uint32_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetControlPanelOptions(void*, uint32_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetStreamChannelIds(TUsbAudioHandle, uint32_t, uint32_t, uint8_t*, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_EnablePeakMeters(TUsbAudioHandle, uint32_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_DisablePeakMeters(TUsbAudioHandle, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// Neither the levels nor the count is written; a zero the caller put there beforehand is not a
// reading.
TUsbAudioStatus TUSBAUDIO_GetPeakMeters(TUsbAudioHandle, uint32_t, uint32_t, int32_t*, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetChannelProperties(TUsbAudioHandle, uint32_t, uint32_t, void*, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetChannelInfo(TUsbAudioHandle, uint32_t, uint8_t, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetVolumeMuteInfo(TUsbAudioHandle, uint32_t, uint8_t, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetVolume(TUsbAudioHandle, uint32_t, uint8_t, int16_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// Sends nothing to the device. TUSBAUDIO_AudioControlRequestSet remains the way to send a class
// request to an entity of the audio-control interface.
TUsbAudioStatus TUSBAUDIO_SetVolume(TUsbAudioHandle, uint32_t, uint8_t, int16_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetMute(TUsbAudioHandle, uint32_t, uint8_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetMute(TUsbAudioHandle, uint32_t, uint8_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetDriverInfo(void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// A count, not a status: no ASIO instance.
uint32_t TUSBAUDIO_GetASIOInstanceCount() { return 0; }
// Index 0 is refused like any other, in keeping with the count of 0 above: a caller looping up to
// that count never gets here.
TUsbAudioStatus TUSBAUDIO_GetASIOInstanceDetails(uint32_t, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetASIORelation(TUsbAudioHandle, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetASIOInstanceAllowed(uint32_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo(uint32_t, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize(uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetPreferredASIODevice(TUsbAudioHandle) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_ClearPreferredASIODevice() { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetDeviceUsbMode(TUsbAudioHandle, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetClientInfo(void*, uint32_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetDeviceStreamingMode(TUsbAudioHandle, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_SetDeviceStreamingMode(TUsbAudioHandle, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The image is neither read nor copied, so the caller may free its buffer as soon as this returns,
// and no later call finds an image loaded.
TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer(const void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromFile(const char16_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The size is not written, so it must not be used to allocate a buffer for
// TUSBAUDIO_GetFirmwareImage.
TUsbAudioStatus TUSBAUDIO_GetFirmwareImageSize(uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage() { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetFirmwareImage(void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// Starts no transfer and leaves no state behind, so there is no progress to ask for and nothing
// that has to be ended.
TUsbAudioStatus TUSBAUDIO_StartDfuDownload(TUsbAudioHandle, uint32_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_StartDfuUpload(TUsbAudioHandle, uint32_t, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_StartDfuRevertToFactoryImage(TUsbAudioHandle, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// Two statuses meet here: the returned one, which tells whether the question was answered, and the
// last parameter, which is never written. A polling loop has to stop on the returned one, since
// its output values will not change.
TUsbAudioStatus TUSBAUDIO_GetDfuStatus(TUsbAudioHandle, uint32_t*, uint32_t*, uint32_t*, TUsbAudioStatus*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_EndDfuProc(TUsbAudioHandle) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetDspProperty(TUsbAudioHandle, uint32_t, void*, uint32_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The value is not stored either, so a set followed by a get does not give it back.
TUsbAudioStatus TUSBAUDIO_SetDspProperty(TUsbAudioHandle, uint32_t, const void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetExtendedInfo(TUsbAudioHandle, uint32_t, void*, uint32_t, uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// The array is not read, so neither its length nor a null pointer makes a difference to the
// answer.
TUsbAudioStatus TUSBAUDIO_SetHwChannelHiddenFlags(TUsbAudioHandle, uint32_t, uint32_t, const uint32_t*) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_GetCustomString(TUsbAudioHandle, uint32_t, char16_t*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_QueryDriverStatistics(void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
// No counters are kept here, so there is nothing to reset, and the query functions beside it fill
// in no figures.
TUsbAudioStatus TUSBAUDIO_ResetDriverStatistics() { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }
TUsbAudioStatus TUSBAUDIO_QueryDeviceStatistics(TUsbAudioHandle, void*, uint32_t) { return TUSBAUDIO_STATUS_NOT_SUPPORTED; }

}  // extern "C"
