// The records and interfaces are read by plug-ins built apart from the
// application, so their bytes and slot order are the contract: records are
// written here byte by byte as a plug-in would and read back through the
// structs, and every interface is called by slot number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostinterfaces/classinfobundle.h"
#include "hostinterfaces/devicefamilyhostinterface.h"
#include "hostinterfaces/devicefamilymanagerinterface.h"
#include "hostinterfaces/hostdeviceinterface.h"
#include "hostinterfaces/valuerequest.h"

namespace {

using namespace Gearbay::Host;

// Writes the value at the offset with its lowest byte first, whatever order the machine uses:
// 0x104 as int32_t gives 04 01 00 00. The vector must already reach past the last byte, since
// indexing does not grow it. Widening to uint64_t keeps the same shift valid for every width up to
// eight bytes.
template <class T>
void putLE(std::vector<uint8_t>& bytes, size_t offset, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    bytes[offset + i] = uint8_t(uint64_t(value) >> (8 * i));
  }
}

TEST(FourCharCodes, ValuesAreInValueOrderAndStoredLittleEndian) {
  struct Case {
    uint32_t constant;
    const char* text;
  };
  const Case cases[] = {
      {kInterfaceRequestKind, "IFac"}, {kFirmwareInfoRequestKind, "FInf"},
      {kAudioSettingsRequestKind, "ASet"}, {kAudioParametersRequestKind, "APar"},
      {kClockStatusRequestKind, "Clks"}, {kProductIdRequestKind, "PDId"},
      {kStreamStateRequestKind, "AStr"}, {kDeviceFamilyManagerCode, "DFMg"},
      {kConstructorHookCode, "Ctor"}, {kUsbHidManagerCode, "UHIM"},
      {kDAtHCode, "DAtH"}, {kMIOHCode, "MIOH"}, {kDScHCode, "DScH"},
      {kGACFCode, "GACF"}, {kGAPFCode, "GAPF"}, {kDeviceExtensionCode, "DeDM"},
      {kAudioDeviceType, "Audd"}, {kMidiDeviceType, "Midd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[5];
    std::memcpy(text, c.text, 5);
    // Packed by hand instead of through fourCharCode, so the constants are checked against their
    // letters without leaning on the header's own helper.
    uint32_t fromText = (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                        (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
    EXPECT_EQ(c.constant, fromText);
    char inMemory[4];
    std::memcpy(inMemory, &c.constant, 4);
    // The letters are expected in reverse, which holds only on a little-endian machine: 'IFac'
    // must lie in memory as 63 61 46 49.
    EXPECT_EQ(std::string(inMemory, 4), std::string({text[3], text[2], text[1], text[0]}));
  }
  EXPECT_EQ(kInterfaceRequestKind, 0x49466163u);
  EXPECT_EQ(kDeviceFamilyManagerCode, 0x44464D67u);
}

TEST(RequestRecords, InterfaceRequestReadsAsAPlugInWritesIt) {
  // Only the address of this variable matters; it points at itself merely to hold some valid
  // value.
  void* target = &target;
  // Filled with 0xEE rather than zero, so that a byte the writes below miss does not pass for a
  // field written as zero.
  std::vector<uint8_t> bytes(24, 0xEE);
  putLE<uint32_t>(bytes, 0, 0x49466163);
  putLE<uint32_t>(bytes, 4, 24);
  putLE<uint32_t>(bytes, 8, 0x5548494D);
  putLE<uint32_t>(bytes, 12, 0);
  putLE<uint64_t>(bytes, 16, reinterpret_cast<uint64_t>(&target));
  InterfaceRequest request;
  // The copy also overwrites the header that the default constructor filled in, so the checks on
  // kind and size see the written bytes and not the initialisers.
  std::memcpy(&request, bytes.data(), 24);
  EXPECT_EQ(request.header.kind, kInterfaceRequestKind);
  EXPECT_EQ(request.header.size, 24u);
  EXPECT_EQ(request.code, kUsbHidManagerCode);
  EXPECT_EQ(request.out, &target);

  // This constructor sets only code and out; kind and size must come from the member initialisers,
  // which is what the next two checks prove.
  InterfaceRequest made(kDeviceFamilyManagerCode, &target);
  EXPECT_EQ(made.header.kind, kInterfaceRequestKind);
  EXPECT_EQ(made.header.size, sizeof(InterfaceRequest));
}

TEST(RequestRecords, RequestAsRefusesOtherKindsAndShortRecords) {
  FirmwareInfoRequest info;
  // The header is the first member, so its address is also that of the record. requestAs relies on
  // this when it casts back.
  ValueRequest* asValue = &info.header;
  EXPECT_EQ(requestAs<FirmwareInfoRequest>(asValue, kFirmwareInfoRequestKind), &info);
  EXPECT_EQ(requestAs<FirmwareInfoRequest>(asValue, kInterfaceRequestKind), nullptr);
  // 72 is the 8 bytes of the header plus the 64 of installedVersion. The kind still matches, but
  // 72 is less than 136, so the view is refused.
  info.header.size = 72;  // a record cut before availableVersion
  EXPECT_EQ(requestAs<FirmwareInfoRequest>(asValue, kFirmwareInfoRequestKind), nullptr);
  EXPECT_EQ(requestAs<FirmwareInfoRequest>(nullptr, kFirmwareInfoRequestKind), nullptr);
}

TEST(RequestRecords, DescriptionAndProgressReadAsAPlugInWritesThem) {
  const char* texts[4] = {"Pellor I/O", "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}", "usb-1-2", "SN1"};
  std::vector<uint8_t> bytes(40, 0);
  // The four text pointers sit at 0, 8, 16 and 24. The record carries addresses only, so the texts
  // must outlive the description that is read from it.
  for (int i = 0; i < 4; ++i) {
    putLE<uint64_t>(bytes, size_t(8 * i), reinterpret_cast<uint64_t>(texts[i]));
  }
  putLE<int32_t>(bytes, 32, 2);
  putLE<int32_t>(bytes, 36, 0x104);
  DeviceDescription description;
  std::memcpy(&description, bytes.data(), 40);
  EXPECT_STREQ(description.name, "Pellor I/O");
  EXPECT_STREQ(description.classId, texts[1]);
  EXPECT_STREQ(description.deviceId, "usb-1-2");
  EXPECT_STREQ(description.path, "SN1");
  EXPECT_EQ(description.flags, 2);
  EXPECT_EQ(description.firmwareVersion, 0x104);
  EXPECT_EQ(DeviceDescription{}.flags, 1) << "an asker presets the flags to 1";

  std::vector<uint8_t> progressBytes(80, 0);
  putLE<int32_t>(progressBytes, 0, 2);
  putLE<int32_t>(progressBytes, 4, 3);
  putLE<int32_t>(progressBytes, 8, 1);
  // Eleven letters and the terminator make the 12 bytes copied; the rest of the 64-byte name stays
  // zero.
  std::memcpy(progressBytes.data() + 12, "Preset bank", 12);
  float half = 0.5f;
  uint32_t halfBits;
  // The bit pattern is copied out because putLE shifts integers; converting 0.5 to an integer
  // would write 0.
  std::memcpy(&halfBits, &half, 4);
  putLE<uint32_t>(progressBytes, 76, halfBits);
  FirmwareProgress progress;
  std::memcpy(&progress, progressBytes.data(), 80);
  EXPECT_EQ(progress.phase, 2);
  EXPECT_EQ(progress.stepCount, 3);
  EXPECT_EQ(progress.stepIndex, 1);
  EXPECT_STREQ(progress.stepName, "Preset bank");
  EXPECT_FLOAT_EQ(progress.progress, 0.5f);
}

TEST(RequestRecords, FirmwareInfoVersionsSitWhereThePlugInWritesThem) {
  FirmwareInfoRequest info;
  // The offsets 8 and 72 are written as plain numbers, as a separately built plug-in has them, so
  // moving a field in the struct makes the comparison fail.
  auto* raw = reinterpret_cast<char*>(&info);
  std::strcpy(raw + 8, "v1.04");
  std::strcpy(raw + 72, "v1.05");
  EXPECT_STREQ(info.installedVersion, "v1.04");
  EXPECT_STREQ(info.availableVersion, "v1.05");
  EXPECT_EQ(info.header.size, 136u);
}

// Each fake records the slot number of the operation that ran, so that calling
// through a raw slot of the table shows which declaration sits there.
struct SlotRecorder {
  // -1 is no slot number, so a call that records nothing cannot be taken for slot 0.
  int last = -1;
};

void callSlot(void* object, int slot) {
  using AnySlot = void (*)(void*);
  // The first word of the object is taken as the address of its table, so callers must pass the
  // interface pointer itself. Only the object is handed to the slot; the fakes therefore must not
  // read their other parameters.
  void** table = *static_cast<void***>(object);
  reinterpret_cast<AnySlot>(table[slot])(object);
}

// In the overrides that answer a value, the comma stores the slot number first and then yields the
// answer: "last = 3, 0" records 3 and returns 0. The numbers are the slots the interface promises,
// so an operation inserted in the middle of it shifts the later ones and fails the test.
class RecordingDevice final : public HostDeviceInterface, public SlotRecorder {
 public:
  void setValue(ValueRequest*) override { last = 0; }
  void getValue(ValueRequest*) override { last = 1; }
  void release() override { last = 2; }
  uint32_t getDeviceType() override { return last = 3, 0; }
  int32_t getDescription(DeviceDescription*) override { return last = 4, 0; }
  bool isAvailable() override { return last = 5, false; }
  uint32_t getFlags() override { return last = 6, 0; }
  int32_t updateFirmware(FirmwareProgressInterface*, int32_t) override { return last = 7, 0; }
  void* getServerKey() override { return last = 8, nullptr; }
  uint32_t getStateFlags() override { return last = 9, 0; }
  void* getServerContext() override { return last = 10, nullptr; }
  void setServerId(uint32_t) override { last = 11; }
  int32_t reserved12() override { return last = 12, 0; }
};

class RecordingFamily final : public DeviceFamilyManagerInterface, public SlotRecorder {
 public:
  void setValue(ValueRequest*) override { last = 0; }
  void getValue(ValueRequest*) override { last = 1; }
  void release() override { last = 2; }
  int32_t attach(DeviceFamilyHostInterface*) override { return last = 3, 0; }
  void detach() override { last = 4; }
  void poll() override { last = 5; }
  int32_t getDeviceCount() override { return last = 6, 0; }
  HostDeviceInterface* getDevice(int32_t) override { return last = 7, nullptr; }
  uint32_t getFlags() override { return last = 8, 0; }
  const char* getModelName(int32_t) override { return last = 9, nullptr; }
  int32_t requestRescan() override { return last = 10, 0; }
  int32_t findDevice(FindDeviceRequest*, const char*) override { return last = 11, 0; }
};

class RecordingHost final : public DeviceFamilyHostInterface, public SlotRecorder {
 public:
  bool hostQuery() override { return last = 0, false; }
  int32_t familyChanged(DeviceFamilyManagerInterface*, int32_t) override { return last = 1, 0; }
  int32_t deviceChanged(DeviceFamilyManagerInterface*, HostDeviceInterface*, int32_t) override {
    return last = 2, 0;
  }
  HostServicesInterface* getHostServices() override { return last = 3, nullptr; }
};

class RecordingServices final : public HostServicesInterface, public SlotRecorder {
 public:
  void setValue(ValueRequest*) override { last = 0; }
  void getValue(ValueRequest*) override { last = 1; }
  void release() override { last = 2; }
};

class RecordingProgress final : public FirmwareProgressInterface, public SlotRecorder {
 public:
  void beginUpdate() override { last = 0; }
  void updateProgress(const FirmwareProgress*) override { last = 1; }
  void endUpdate(int32_t) override { last = 2; }
};

// Walks the slots from 0 to slotCount - 1. The count must match the interface: a larger one would
// call whatever lies behind the table, a smaller one would leave the last operations unchecked.
template <class Recorder, class Interface>
void expectSlotOrder(int slotCount) {
  Recorder recorder;
  // Converted to the interface before it becomes a void pointer, so that callSlot finds the table
  // of that interface and not some other part of the recorder.
  Interface* face = &recorder;
  for (int slot = 0; slot < slotCount; ++slot) {
    callSlot(face, slot);
    EXPECT_EQ(recorder.last, slot) << "slot " << slot;
  }
}

TEST(InterfaceTables, OperationsSitInTheirSlots) {
  // 13 covers slots 0 to 12, reserved12 included. An operation appended to an interface needs its
  // count raised here and an override in the fake.
  expectSlotOrder<RecordingDevice, HostDeviceInterface>(13);
  expectSlotOrder<RecordingFamily, DeviceFamilyManagerInterface>(12);
  expectSlotOrder<RecordingHost, DeviceFamilyHostInterface>(4);
  expectSlotOrder<RecordingServices, HostServicesInterface>(3);
  expectSlotOrder<RecordingProgress, FirmwareProgressInterface>(3);
}

}  // namespace
