// Run against the test images: generated stand-ins of the real sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/coreziparchive.h"
#include "families/models/devicemodelregistry.h"

namespace {

// An empty name expects the default record, whose name is not set.
struct LookupCase {
  uint64_t id;
  const char* name;
};

TEST(DeviceModelRegistry, LooksUpByTypeIdAndNeverHandsAnAmplifierToAnUnknownId) {
  // The sixth id lacks bit 32, which typeIdOf sets in every type id, so it matches no record
  // although its vendor and product are right.
  const LookupCase cases[] = {
      {0x11ED80048, "Halbrin LTX"},
      {0x11ED8004C, "Halbrin Micro Plus"},
      {0x11ED8004D, "Brisavel II"},
      {0x11ED80049, "Pellor I/O"},
      {0x11ED80047, ""},  // unknown product
      {0x1ED80048, ""},   // right USB id, wrong kind
      {0, ""},            // no record has a second id; 0 must not match them
  };
  DeviceModelRegistry& registry = DeviceModelRegistry::instance();
  // The registry is shared by the whole process, so this count holds only while no other test has
  // added a model to it.
  ASSERT_EQ(registry.count(), 4);
  for (const LookupCase& c : cases) {
    const DeviceModelRecord* record = registry.lookup(c.id);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name.c_str(), c.name) << std::hex << c.id;
  }
  // Compares addresses as well as contents: an unknown id must give the one shared default record,
  // not a copy of it.
  const DeviceModelRecord* fallback = registry.lookup(0x11ED80047);
  EXPECT_EQ(fallback, DeviceModelRegistry::defaultRecord());
  EXPECT_EQ(fallback->lowestRate, 44100);
  EXPECT_EQ(fallback->highestRate, 44100);
  EXPECT_TRUE(fallback->sections.empty());
  EXPECT_EQ(fallback->availableVersion(), 0u);
}

TEST(DeviceModelRegistry, ModelsCarryTheirRatesFormatsAndClassIds) {
  const DeviceModelRecord* pellor = DeviceModelRegistry::instance().lookup(0x11ED80049);
  EXPECT_STREQ(pellor->classId.c_str(), "{16DD4367-15E2-40FC-8E16-AD7E5CE88600}");
  EXPECT_EQ(pellor->lowestRate, 44100);
  EXPECT_EQ(pellor->highestRate, 192000);
  ASSERT_NE(pellor->formats, nullptr);
  ASSERT_EQ(pellor->formats->count, 6);
  // Index 4 is the fifth row, which catches a table that lost or swapped a middle rate while its
  // limits stayed right.
  EXPECT_EQ(pellor->formats->entries[4].sampleRate, 176400);
  EXPECT_EQ(DeviceModelRegistry::instance().lookup(0x11ED80048)->formats, nullptr);
}

struct SectionCase {
  uint64_t model;
  int32_t index;
  const char* name;
  uint32_t version;
  int32_t size;
  uint32_t flags;
};

// Checks each section at its exact position. The rows of one model must stay together and in
// registration order, since the position is counted from the rows themselves.
TEST(DeviceModelRegistry, SectionsCarryTheEmbeddedImagesInOrder) {
  const SectionCase expected[] = {
      {0x11ED80048, 0, "Application", 0x01000012, 1946172, 3}, {0x11ED80048, 4, "Presets", 0x01000012, 82845, 2},
      {0x11ED80048, 3, "Footswitch", 0x01000001, 73472, 2},    {0x11ED8004C, 0, "Application", 0x0101000B, 1916248, 3},
      {0x11ED8004C, 4, "Presets", 0x0101000B, 85039, 2},       {0x11ED8004D, 0, "Application", 0x01000008, 1414744, 3},
      {0x11ED80049, 0, "", 0x0104, 375496, 3},
  };
  int32_t position = 0;
  uint64_t model = 0;
  for (const SectionCase& c : expected) {
    // Counts up within a model and restarts at 0 when the model changes: the three LTX rows give
    // 0, 1, 2 and the next row 0 again. The starting model of 0 equals no row's id, so the first
    // row also gives 0.
    position = c.model == model ? position + 1 : 0;
    model = c.model;
    const DeviceModelRecord* record = DeviceModelRegistry::instance().lookup(c.model);
    // Stops the test before the index below could run past the list.
    ASSERT_LT(position, record->sections.count());
    const FirmwareSection& section = record->sections[position];
    SCOPED_TRACE(std::string(record->name.c_str()) + " " + c.name);
    EXPECT_EQ(section.index, c.index);
    EXPECT_STREQ(section.name, c.name);
    EXPECT_EQ(section.version, c.version);
    EXPECT_EQ(section.size, c.size);
    EXPECT_EQ(section.flags, c.flags);
    ASSERT_NE(section.image, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(section.image) % 16, 0u);
    // Preset banks are zip archives and have no vector table. The other images start with one: the
    // first word is the initial stack pointer, where 0x20020000 >> 24 gives 0x20, and the second
    // is the reset address, whose lowest bit selects Thumb code.
    if (c.index != FirmwareSection::kPresets) {
      uint32_t vectors[2];
      std::memcpy(vectors, section.image, sizeof(vectors));
      EXPECT_EQ(vectors[0] >> 24, 0x20u) << "initial stack pointer in RAM";
      EXPECT_EQ(vectors[1] & 1u, 1u) << "Thumb reset address";
    }
  }
  EXPECT_EQ(DeviceModelRegistry::instance().lookup(0x11ED80048)->availableVersion(), 0x01000012u);
  EXPECT_EQ(DeviceModelRegistry::instance().lookup(0x11ED8004C)->sections.count(), 2);
}

TEST(DeviceModelRegistry, PresetBanksAreZipArchivesOfAHundredPresets) {
  for (auto [id, product] : {std::pair{0x11ED80048ull, "halbrin-ltx"}, std::pair{0x11ED8004Cull, "halbrin-micro-plus"}}) {
    // Position 1 is the preset bank in both of these models, right after the application.
    const FirmwareSection& bank = DeviceModelRegistry::instance().lookup(id)->sections[1];
    // A zip local file header has 30 fixed bytes before the file name, and "99.preset" is 9
    // characters long.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.image) + 30, 9), "99.preset") << "stored first";
    CoreZipArchive archive(bank.image, bank.size);
    ASSERT_TRUE(archive.open());
    EXPECT_EQ(archive.entries().size(), 100u);
    EXPECT_TRUE(archive.contains("00.preset"));
    auto entry = archive.openEntry("99.preset");
    ASSERT_NE(entry, nullptr);
    std::string text(4096, '\0');
    // Cuts the buffer to the bytes read. A negative result counts as 0, so a failed read leaves an
    // empty text and fails the search below instead of asking for a huge size.
    text.resize(size_t(std::max(0, entry->read(text.data(), int32_t(text.size())))));
    EXPECT_NE(text.find(std::string("\"product_id\": \"") + product + "\""), std::string::npos) << text.substr(0, 80);
  }
}

// The list starts with room for 5, so the sixth append has to grow it, here to 10. All flags are
// 0, which sends availableVersion to its fallback.
TEST(DeviceModelRecord, AppendSectionGrowsInSteps) {
  DeviceModelRecord record;
  for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(record.appendSection({i, 1, nullptr, 0, "", 0}));
  EXPECT_EQ(record.sections.count(), 6);
  EXPECT_EQ(record.sections.capacity(), 10);
  EXPECT_EQ(record.availableVersion(), 1u) << "no compared section: the first one's version";
}

}  // namespace
