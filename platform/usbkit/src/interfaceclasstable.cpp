#include "interfaceclasstable.h"

#include <string_view>

#include "guidtext.h"

namespace usbkit {

namespace {

// The vendor-specific bulk command interface of the audio interfaces.
constexpr InterfaceClass kBulkCommand{0xFF, 0x00, 0x00};
// USB DFU: runtime protocol 1 while the device runs its application, DFU mode
// protocol 2 in its bootloader; the same class GUID serves both.
constexpr InterfaceClass kDfu{0xFE, 0x01, InterfaceClass::kAnyProtocol};
// USB audio control: the audio driver's device classes (UAC 1 and 2).
constexpr InterfaceClass kAudioControl{0x01, 0x01, InterfaceClass::kAnyProtocol};

struct Row {
  std::string_view guid;
  InterfaceClass interfaceClass;
};

constexpr Row kRows[] = {
    {"{69EE78BD-5751-4BB4-B00C-ECE34E011DF8}", kBulkCommand},
    {"{0081F1D5-DC45-480D-891E-938BEB13A573}", kBulkCommand},
    {"{F7D58048-655F-4668-8039-D6B666A82FEE}", kBulkCommand},
    {"{F253955F-DD15-45F6-89B1-89EE6604629B}", kDfu},
    {"{833A3A1A-7703-481F-841D-499764520869}", kDfu},
    {"{1D82DC58-C4C3-4B63-A16E-144B6DEC981E}", kDfu},
    {"{14CF0AEA-726D-4256-9A70-89B4A6701E4A}", kDfu},
    {"{27039204-A985-4F08-9D77-721CB69612BF}", kDfu},
    {"{CC3DF00A-575A-4BFC-8187-1A714939236B}", kAudioControl},
    {"{B51ABEE2-1C32-4C4F-B2C0-C3EB5B6F35C5}", kAudioControl},
    {"{7623B192-712D-40C4-84C8-40F02B74E38F}", kAudioControl},
    {"{A77E1F30-E795-436C-B188-D88AB095E120}", kAudioControl},
    {"{5D16B9AF-122D-4E8F-A941-39E821DF0211}", kAudioControl},
    {"{7BBAF551-E230-4461-963C-08F66C4FC2A0}", kAudioControl},
    {"{CE2E293C-EAF3-492C-8D93-754E22B89662}", kAudioControl},
    {"{7EB1F55F-B44D-423F-BE61-8B863B461180}", kAudioControl},
    {"{30A505D7-159E-4585-B453-768409AA2D22}", kAudioControl},
    {"{8134F642-2F54-4EB1-BE7D-291F864C8E20}", kAudioControl},
    {"{9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}", kAudioControl},
    {"{D0334B70-DC19-432A-9A91-2347BFEA0476}", kAudioControl},
};

}  // namespace

Status lookupInterfaceClass(const Guid& interfaceGuid, InterfaceClass* interfaceClass) {
  for (const Row& row : kRows) {
    Guid rowGuid;
    if (parseGuidText(row.guid, &rowGuid) == kOk && rowGuid == interfaceGuid) {
      *interfaceClass = row.interfaceClass;
      return kOk;
    }
  }
  return kNotSupported;
}

}  // namespace usbkit
