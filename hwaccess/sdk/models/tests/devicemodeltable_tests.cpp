// The whole database held against the test's own copy of the maker's tables,
// written out the way the maker lists them (model keys per family, and the
// rows that differ from the usual ids and target), so that a slip in any
// row or field fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

using FirmwareTarget = DeviceModelDb::FirmwareTarget;
using GuidEntry = DeviceModelDb::GuidEntry;
using UsbId = DeviceModelDb::UsbId;

// Kept apart from FamilyRow so that the expected values do not come from the rows under test.
struct ExpectedFamily {
  int32_t id;
  std::u16string name;
  std::u16string driverApiGuid;  // (0,0); empty for none
  std::u16string winUsbGuid;     // (0,1) and (1,1); empty for none
};

// Compared by index, so a new family goes at the same position here as in the table.
const std::vector<ExpectedFamily> kExpectedFamilies = {
    {1, u"Pallorin", u"{CC3DF00A-575A-4BFC-8187-1A714939236B}", u""},
    {2, u"Olvenda", u"{B51ABEE2-1C32-4c4f-B2C0-C3EB5B6F35C5}", u""},
    {3, u"QuorvendalMixer", u"{7623B192-712D-40c4-84C8-40F02B74E38F}", u""},
    {4, u"Ilvaran", u"{A77E1F30-E795-436C-B188-D88AB095E120}", u""},
    {5, u"Morravin", u"{5D16B9AF-122D-4E8F-A941-39E821DF0211}", u""},
    {8, u"Vorsalic", u"{7BBAF551-E230-4461-963C-08F66C4FC2A0}", u""},
    {6, u"Selvarn", u"{CE2E293C-EAF3-492C-8D93-754E22B89662}", u""},
    {9, u"Halvestra", u"{7EB1F55F-B44D-423F-BE61-8B863B461180}", u""},
    {7, u"DRELKA", u"", u"{F253955F-DD15-45F6-89B1-89EE6604629B}"},
    {10, u"Tamrick", u"{30A505D7-159E-4585-B453-768409AA2D22}", u"{833A3A1A-7703-481F-841D-499764520869}"},
    {11, u"SelvarnUSB", u"{8134F642-2F54-4EB1-BE7D-291F864C8E20}", u"{1d82dc58-c4c3-4b63-a16e-144b6dec981e}"},
    {12, u"Corvel", u"{9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}", u"{14CF0AEA-726D-4256-9A70-89B4A6701E4A}"},
    {13, u"SelvarnLT", u"{D0334B70-DC19-432A-9A91-2347BFEA0476}", u"{27039204-A985-4F08-9D77-721CB69612BF}"},
};

struct Key {
  uint16_t vendorId;
  uint16_t productId;
  // Orders by vendor first and then by product, which std::set needs in targetsOf(). There is no
  // operator==, so usbIdsOf() compares the two fields itself.
  bool operator<(const Key& other) const {
    return std::pair(vendorId, productId) < std::pair(other.vendorId, other.productId);
  }
};

// Both ends are included: 0x0701 to 0x0707 gives seven keys. If first is above last, the list is
// empty.
std::vector<Key> run(uint16_t vendorId, uint16_t first, uint16_t last) {
  std::vector<Key> keys;
  // The counter is wider than the ids so that the loop ends even for last = 0xFFFF, where a 16-bit
  // counter would wrap to 0 and go on.
  for (uint32_t productId = first; productId <= last; ++productId) {
    keys.push_back({vendorId, static_cast<uint16_t>(productId)});
  }
  return keys;
}

// Model keys per family, in table order.
const std::vector<std::pair<int32_t, std::vector<Key>>> kKeysByFamily = {
    {1,
     {{0x194F, 0x0100}, {0x194F, 0x0101}, {0x194F, 0x0102}, {0x194F, 0x0103}, {0x194F, 0x0301}, {0x194F, 0x0302},
      {0x194F, 0x0303}, {0x194F, 0x0401}, {0x194F, 0x0403}, {0x194F, 0x040B}, {0x1ED8, 0x0214}}},
    {2, {{0x194F, 0x0601}, {0x194F, 0x0603}}},
    {3, run(0x194F, 0x0701, 0x0707)},
    {4, run(0x194F, 0x0104, 0x010D)},
    {5, run(0x194F, 0x0801, 0x0820)},
    {8, {{0x194F, 0x0901}}},
    {6, run(0x1C67, 0x0101, 0x0104)},
    {9, {{0x194F, 0x0208}}},
    {7, {{0x194F, 0x0206}, {0x194F, 0x020A}}},
    {10, {{0x194F, 0x0D01}, {0x194F, 0x0D04}, {0x194F, 0x0407}, {0x194F, 0x041A}}},
    {11,
     {{0x194F, 0x060F}, {0x1ED8, 0x0210}, {0x194F, 0x060D}, {0x1ED8, 0x020C}, {0x194F, 0x060B}, {0x194F, 0x0609}}},
    {12,
     {{0x1ED8, 0x0047}, {0x1ED8, 0x0043}, {0x1ED8, 0x003A}, {0x1ED8, 0x003B}, {0x1ED8, 0x0032}, {0x1ED8, 0x0049}}},
    {13, {{0x1ED8, 0x0202}, {0x1ED8, 0x0204}, {0x1ED8, 0x0206}}},
};

// These lists are compared whole with a model's targets, so the order of their entries counts.
const std::vector<FirmwareTarget> kMainTarget = {{0, 0, 0, 0}};
const std::vector<FirmwareTarget> kMainAndSerialNumber = {{0, 0, 0, 0}, {3, 1, 0, 0}};
const std::vector<FirmwareTarget> kFourRawImages = {{0, 0, 0, 0}, {1, 187, 0, 0}, {2, 221, 0, 0}, {3, 85, 0, 0}};
const std::vector<FirmwareTarget> kTlImages = {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}};

// Models whose USB ids are not their own key in both modes: the ids in
// application mode, then the one DFU-mode product id (same vendor).
struct DifferentIds {
  Key key;
  // Starts with the key's own product id, unlike moreProductIds in the table, which holds just the
  // further ones.
  std::vector<uint16_t> applicationProductIds;
  uint16_t dfuProductId;
};

// A row takes effect if its key also stands in kKeysByFamily, since usbIdsOf() is called for those
// keys. A model left out here is expected to use its own key in both modes.
const std::vector<DifferentIds> kDifferentIds = {
    // family 7: the DFU-mode product id is the next one
    {{0x194F, 0x0206}, {0x0206}, 0x0207},
    {{0x194F, 0x020A}, {0x020A}, 0x020B},
    // family 10
    {{0x194F, 0x0D01}, {0x0D01, 0x0D03, 0x0D08, 0x0D09}, 0x0D02},
    {{0x194F, 0x0D04}, {0x0D04, 0x0D06, 0x0D0A, 0x0D0B}, 0x0D05},
    {{0x194F, 0x0407}, {0x0407, 0x0406, 0x0422, 0x0423}, 0x0405},
    {{0x194F, 0x041A}, {0x041A, 0x0419, 0x0424, 0x0425}, 0x0418},
    // family 11
    {{0x194F, 0x060F}, {0x060F, 0x061A, 0x061C}, 0x0610},
    {{0x1ED8, 0x0210}, {0x0210, 0x0212, 0x0213}, 0x0211},
    {{0x194F, 0x060D}, {0x060D, 0x0619, 0x061B}, 0x060E},
    {{0x1ED8, 0x020C}, {0x020C, 0x020E, 0x020F}, 0x020D},
    {{0x194F, 0x060B}, {0x060B}, 0x060C},
    {{0x194F, 0x0609}, {0x0609}, 0x060A},
    // family 12
    {{0x1ED8, 0x0049}, {0x0049}, 0x004A},
    // family 13
    {{0x1ED8, 0x0202}, {0x0202}, 0x0203},
    {{0x1ED8, 0x0204}, {0x0204}, 0x0205},
    {{0x1ED8, 0x0206}, {0x0206}, 0x0207},
};

// One model with its key fully worked out, in the form the database is compared with.
struct ExpectedModel {
  uint64_t modelId;
  int32_t familyId;
  std::vector<UsbId> usbIds;
  std::vector<FirmwareTarget> targets;
};

// Tests the exceptions first and falls back to the main target. The order matters: 0x194F:0x0401
// is in family 1 and would end at the fallback if the serial-number set were not checked before
// it.
std::vector<FirmwareTarget> targetsOf(int32_t familyId, Key key) {
  const std::set<Key> none = {{0x194F, 0x0301}, {0x194F, 0x0302}, {0x1ED8, 0x0047}, {0x1ED8, 0x0043},
                              {0x1ED8, 0x003A}, {0x1ED8, 0x003B}, {0x1ED8, 0x0032}};
  const std::set<Key> serialNumber = {{0x194F, 0x0401}, {0x194F, 0x0403}, {0x194F, 0x0901}};
  // Family 5 has no targets in any of its models, so it is named as a whole; the other models
  // without targets are listed by key.
  if (familyId == 5 || none.count(key) != 0) {
    return {};
  }
  if (serialNumber.count(key) != 0) {
    return kMainAndSerialNumber;
  }
  if (familyId == 2) {
    return kFourRawImages;
  }
  // Family 12 cannot be named as a whole, because its other five models are in the none set;
  // 0x0049 is the one that gets here.
  if (familyId == 10 || familyId == 11 || familyId == 13 || (key.vendorId == 0x1ED8 && key.productId == 0x0049)) {
    return kTlImages;
  }
  return kMainTarget;
}

// Gives the application ids in list order and the DFU id last, the order the database must have
// too. For 0x1ED8:0x0202 the result is {0, 0x1ED8, 0x0202}, {1, 0x1ED8, 0x0203}.
std::vector<UsbId> usbIdsOf(Key key) {
  for (const DifferentIds& row : kDifferentIds) {
    if (row.key.vendorId == key.vendorId && row.key.productId == key.productId) {
      std::vector<UsbId> ids;
      for (const uint16_t productId : row.applicationProductIds) {
        ids.push_back({0, key.vendorId, productId});
      }
      ids.push_back({1, key.vendorId, row.dfuProductId});
      return ids;
    }
  }
  return {{0, key.vendorId, key.productId}, {1, key.vendorId, key.productId}};
}

// Flattens the families into one list whose index is the model's index in Models(), so both levels
// of kKeysByFamily must be in table order.
std::vector<ExpectedModel> expectedModels() {
  std::vector<ExpectedModel> models;
  for (const auto& [familyId, keys] : kKeysByFamily) {
    for (const Key key : keys) {
      // k is 64 bits wide because it is shifted by 32 next; for 0x1C67:0x0101 the model id becomes
      // 0x21C670101.
      const uint64_t k = key.vendorId == 0x1C67 ? 2 : 1;
      models.push_back({(k << 32) | (uint64_t{key.vendorId} << 16) | key.productId, familyId, usbIdsOf(key),
                        targetsOf(familyId, key)});
    }
  }
  return models;
}

TEST(DeviceModelTable, EveryFamilyMatchesTheMakersTable) {
  const auto families = DeviceModelDb::instance().Families();
  // Has to stop the test, since the loop indexes kExpectedFamilies by the database's size.
  ASSERT_EQ(families.size(), kExpectedFamilies.size());
  for (size_t index = 0; index < families.size(); ++index) {
    const ExpectedFamily& expected = kExpectedFamilies[index];
    const DeviceModelDb::FamilyInfo& family = families[index];
    SCOPED_TRACE("family row " + std::to_string(index));
    EXPECT_EQ(family.familyId, expected.id);
    EXPECT_EQ(family.name, expected.name);
    // Expected entries in order: (0,0) for a driver-API class, then (0,1) and (1,1) for a WinUSB
    // class. Family 10 has three entries, family 7 the last two, family 1 just the first.
    std::vector<std::tuple<uint32_t, uint32_t, std::u16string>> expectedGuids;
    if (!expected.driverApiGuid.empty()) {
      expectedGuids.emplace_back(0, 0, expected.driverApiGuid);
    }
    if (!expected.winUsbGuid.empty()) {
      expectedGuids.emplace_back(0, 1, expected.winUsbGuid);
      expectedGuids.emplace_back(1, 1, expected.winUsbGuid);
    }
    // Copied into tuples so that the lists can be compared without GuidEntry needing its own
    // equality operator.
    std::vector<std::tuple<uint32_t, uint32_t, std::u16string>> guids;
    for (const GuidEntry& entry : family.guids) {
      guids.emplace_back(entry.mode, entry.kind, entry.guid);
    }
    EXPECT_EQ(guids, expectedGuids);
  }
}

TEST(DeviceModelTable, EveryModelMatchesTheMakersTable) {
  const std::vector<ExpectedModel> expected = expectedModels();
  // Checks the expected list before the database, so a slip in kKeysByFamily is reported as the
  // test's own.
  ASSERT_EQ(expected.size(), 89u) << "the test's own copy of the table";
  const auto models = DeviceModelDb::instance().Models();
  ASSERT_EQ(models.size(), expected.size());
  for (size_t index = 0; index < models.size(); ++index) {
    const DeviceModelDb::ModelInfo& model = models[index];
    // Puts the row index into each failure message of this pass, as the compared vectors alone do
    // not tell which model is wrong.
    SCOPED_TRACE("model row " + std::to_string(index));
    EXPECT_EQ(model.modelId, expected[index].modelId) << std::hex << model.modelId;
    EXPECT_EQ(model.familyId, expected[index].familyId);
    EXPECT_EQ(model.usbIds, expected[index].usbIds);
    EXPECT_EQ(model.targets, expected[index].targets);
    // The expected copy holds no model names, so the check is just that there is one.
    EXPECT_FALSE(model.name.empty());
  }
}

}  // namespace
}  // namespace korsdk
