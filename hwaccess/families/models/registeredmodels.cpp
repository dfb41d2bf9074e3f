// The maker's four models and the sections the build carries for them.
#include "families/models/devicemodelregistry.h"
#include "families/models/embeddedimages.h"
#include "families/models/modelids.h"

#include <initializer_list>
#include <new>

#include "core/module/coreobject.h"

namespace {

// Names its image by id instead of by pointer, so registration can look it up and drop the section
// when there is none.
struct SectionSpec {
  int32_t index;
  const char* name;
  uint32_t version;
  uint32_t flags;
  EmbeddedImageId image;
};

// The record keeps a pointer to this table's list, so both need static storage. The count of 6
// below has to follow the number of rows.
constexpr StreamFormatEntry kPellorFormats[] = {{44100, 2, 2}, {48000, 2, 2},  {88200, 2, 2},
                                                {96000, 2, 2}, {176400, 2, 2}, {192000, 2, 2}};
constexpr StreamFormatList kPellorFormatList{kPellorFormats, 6};

// Fills a record completely before adding it, because records are read without a lock once they
// are registered.
void registerModel(DeviceModelRegistry& registry, uint16_t productId, const char* name, const char* classId,
                   int32_t lowestRate, int32_t highestRate, const StreamFormatList* formats,
                   std::initializer_list<SectionSpec> sections) {
  auto* record = coreTryNew<DeviceModelRecord>();
  // Without memory the model is left out, and a lookup of its id ends at the default record.
  if (record == nullptr) return;
  record->typeId = models::typeIdOf(productId);
  record->name = name;
  record->classId = classId;
  record->lowestRate = lowestRate;
  record->highestRate = highestRate;
  record->formats = formats;
  // Sections keep the order of the list, but a skipped one moves the rest up: without its presets,
  // the LTX footswitch would sit at position 1 instead of 2.
  for (const SectionSpec& spec : sections) {
    // An image the build does not carry is not offered.
    const EmbeddedImage* image = embeddedImage(spec.image);
    if (image == nullptr) continue;
    // The section stores the image and name pointers themselves, so both must outlive the record;
    // the names passed below are string literals.
    record->appendSection({spec.index, spec.version, image->data, image->size, spec.name, spec.flags});
  }
  // A refused record is not kept by the registry, so it is still owned here.
  if (!registry.add(record)) delete record;
}

}  // namespace

void registerDeviceModels(DeviceModelRegistry& registry) {
  using Id = EmbeddedImageId;
  constexpr int32_t app = FirmwareSection::kApplication, presets = FirmwareSection::kPresets,
                    footswitch = FirmwareSection::kFootswitch;
  // The application is what the installed version is compared with; every
  // section goes out with an update.
  constexpr uint32_t compared = FirmwareSection::kComparedVersion | FirmwareSection::kAlwaysSent,
                     sent = FirmwareSection::kAlwaysSent;
  // The type id becomes 0x11ED80048: bit 32 set, then vendor 0x1ED8, then product 0x0048. The
  // application's flags come to 1 | 2 = 3, the other sections' to 2.
  registerModel(registry, models::kHalbrinLtx, "Halbrin LTX", "{A07556CA-0459-430A-A1AF-37D0B6F5ED94}", 44100, 44100,
                nullptr,
                {{app, "Application", 0x01000012, compared, Id::HalbrinLtxApplication},
                 {presets, "Presets", 0x01000012, sent, Id::HalbrinLtxPresets},
                 {footswitch, "Footswitch", 0x01000001, sent, Id::HalbrinLtxFootswitch}});
  registerModel(registry, models::kHalbrinMicroPlus, "Halbrin Micro Plus", "{21CFC1E2-5BC8-4344-83A0-CBA357DA7F15}",
                44100, 44100, nullptr,
                {{app, "Application", 0x0101000B, compared, Id::HalbrinMicroPlusApplication},
                 {presets, "Presets", 0x0101000B, sent, Id::HalbrinMicroPlusPresets}});
  registerModel(registry, models::kBrisavelII, "Brisavel II", "{760D44F3-E76B-4938-9AFD-9744CF09EDB2}", 44100, 44100,
                nullptr,
                {{app, "Application", 0x01000008, compared, Id::BrisavelIIApplication}});
  // The rate limits repeat the first and last rows of the format table, so change them together.
  registerModel(registry, models::kPellorIO, "Pellor I/O", "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}", 44100, 192000,
                &kPellorFormatList, {{app, "", 0x0104, compared, Id::PellorIOFirmware}});
}
