/*
 * Checks the DeviceModelDb singleton through its queries: the family and model lists, lookup by
 * model id and by USB vendor and product id, class GUIDs, and the device filter text. Expected
 * values are written as literals, so a changed table row or a changed text format fails here. The
 * tests share one instance and read it through a const reference, so they do not depend on each
 * other's order. The lookup test also captures trace output, to tell a silent miss from a reported
 * one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/models/devicemodeldb.h"

namespace korsdk {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using FirmwareTarget = DeviceModelDb::FirmwareTarget;
using UsbId = DeviceModelDb::UsbId;

const DeviceModelDb& db() {
  return DeviceModelDb::instance();
}

TEST(DeviceModelDb, HoldsTheFamiliesAndTheirModelCountsInTableOrder) {
  // Pairs of family id and model count, in table order. The counts add up to the 89 models
  // asserted below, so a new model changes both numbers.
  const std::pair<int32_t, size_t> expected[] = {{1, 11}, {2, 2},  {3, 7},   {4, 10}, {5, 32}, {8, 1}, {6, 4},
                                                 {9, 1},  {7, 2},  {10, 4},  {11, 6}, {12, 6}, {13, 3}};
  // These two stop the test on a wrong size, because the loops below index both lists without a
  // bounds check.
  ASSERT_EQ(db().Families().size(), 13u);
  ASSERT_EQ(db().Models().size(), 89u);
  // Runs on across families and is not reset: family 1 takes indices 0 to 10, so family 2 starts
  // at 11.
  size_t modelIndex = 0;
  for (size_t index = 0; index < 13; ++index) {
    const auto [familyId, count] = expected[index];
    EXPECT_EQ(db().Families()[index].familyId, familyId);
    // Models of a family form one run in the model table.
    for (size_t model = 0; model < count; ++model) {
      EXPECT_EQ(db().Models()[modelIndex++].familyId, familyId) << "model " << modelIndex;
    }
    // A model yields one filter per mode, so the 6 models of family 12 give 12 filters.
    EXPECT_EQ(db().BuildFamilyDeviceFilters(familyId).size(), 2 * count) << "family " << familyId;
  }
}

TEST(DeviceModelDb, NoUsbIdPairBelongsToTwoModelsAndEachFindsItsOwnModel) {
  // The key leaves out the mode on purpose. A model may use the same pair in both modes, as
  // 0x194F:0x0100 does, but two models may not share one.
  std::map<std::pair<uint16_t, uint16_t>, uint64_t> owner;
  for (const DeviceModelDb::ModelInfo& model : db().Models()) {
    for (const UsbId& id : model.usbIds) {
      const auto [entry, inserted] = owner.emplace(std::make_pair(id.vendorId, id.productId), model.modelId);
      // On a repeated pair emplace() keeps the first entry and returns it, so the comparison is
      // with the model that claimed the pair first.
      EXPECT_TRUE(inserted || entry->second == model.modelId)
          << std::hex << id.vendorId << ":" << id.productId << " in " << entry->second << " and " << model.modelId;
      EXPECT_EQ(db().LookupModelInfoByUsbVidPid(id.vendorId, id.productId), model.modelId);
    }
  }
}

TEST(DeviceModelDb, ModelIdsCarryKTwoExactlyForVendor1C67) {
  size_t secondKeyModels = 0;
  for (const DeviceModelDb::ModelInfo& model : db().Models()) {
    // A model id holds the product id in bits 0 to 15, the vendor id in bits 16 to 31 and k above
    // them: 0x21C670104 splits into 2, 0x1C67 and 0x0104.
    const uint16_t vendorId = static_cast<uint16_t>(model.modelId >> 16);
    const uint16_t productId = static_cast<uint16_t>(model.modelId);
    const uint64_t k = model.modelId >> 32;
    EXPECT_EQ(k, vendorId == 0x1C67 ? 2u : 1u) << std::hex << model.modelId;
    secondKeyModels += k == 2 ? 1 : 0;
    // The key is formed from the model's first application-mode ids.
    ASSERT_FALSE(model.usbIds.empty());
    // The order of the id list matters here: model 0x1194F0407 must start with 0x0407 in mode 0,
    // not with one of its further ids such as 0x0406.
    EXPECT_EQ(model.usbIds.front(), (UsbId{0, vendorId, productId}));
  }
  // Guards against a pass with no such model at all; the four are the rows of family 6.
  EXPECT_EQ(secondKeyModels, 4u);
}

TEST(DeviceModelDb, ModelsCarryTheirUsbIdsAndTargets) {
  struct Case {
    uint64_t modelId;
    std::vector<UsbId> usbIds;
    std::vector<FirmwareTarget> targets;
  };
  // The cases cover the five target sets and the different id shapes. The first number of a UsbId
  // is the mode, 0 for application and 1 for DFU. Vectors are compared whole, so order counts:
  // application ids in row order, then the single DFU id, which repeats the application id where
  // the row gives none.
  const Case cases[] = {
      {0x1194F0100, {{0, 0x194F, 0x0100}, {1, 0x194F, 0x0100}}, {{0, 0, 0, 0}}},
      {0x1194F0301, {{0, 0x194F, 0x0301}, {1, 0x194F, 0x0301}}, {}},
      {0x1194F0403, {{0, 0x194F, 0x0403}, {1, 0x194F, 0x0403}}, {{0, 0, 0, 0}, {3, 1, 0, 0}}},
      {0x1194F0603,
       {{0, 0x194F, 0x0603}, {1, 0x194F, 0x0603}},
       {{0, 0, 0, 0}, {1, 187, 0, 0}, {2, 221, 0, 0}, {3, 85, 0, 0}}},
      {0x1194F0820, {{0, 0x194F, 0x0820}, {1, 0x194F, 0x0820}}, {}},
      {0x1194F0901, {{0, 0x194F, 0x0901}, {1, 0x194F, 0x0901}}, {{0, 0, 0, 0}, {3, 1, 0, 0}}},
      {0x21C670104, {{0, 0x1C67, 0x0104}, {1, 0x1C67, 0x0104}}, {{0, 0, 0, 0}}},
      {0x1194F020A, {{0, 0x194F, 0x020A}, {1, 0x194F, 0x020B}}, {{0, 0, 0, 0}}},
      {0x1194F0407,
       {{0, 0x194F, 0x0407}, {0, 0x194F, 0x0406}, {0, 0x194F, 0x0422}, {0, 0x194F, 0x0423}, {1, 0x194F, 0x0405}},
       {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}}},
      {0x11ED80210,
       {{0, 0x1ED8, 0x0210}, {0, 0x1ED8, 0x0212}, {0, 0x1ED8, 0x0213}, {1, 0x1ED8, 0x0211}},
       {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}}},
      {0x1194F0609, {{0, 0x194F, 0x0609}, {1, 0x194F, 0x060A}}, {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}}},
      {0x11ED80047, {{0, 0x1ED8, 0x0047}, {1, 0x1ED8, 0x0047}}, {}},
      {0x11ED80049, {{0, 0x1ED8, 0x0049}, {1, 0x1ED8, 0x004A}}, {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}}},
      {0x11ED80206, {{0, 0x1ED8, 0x0206}, {1, 0x1ED8, 0x0207}}, {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}}},
  };
  for (const Case& item : cases) {
    const std::optional<DeviceModelDb::ModelInfo> model = db().FindModelInfo(item.modelId);
    // Must stop the test on a miss, since the lines below dereference the optional.
    ASSERT_TRUE(model.has_value()) << std::hex << item.modelId;
    EXPECT_EQ(model->modelId, item.modelId);
    EXPECT_EQ(model->usbIds, item.usbIds) << std::hex << item.modelId;
    EXPECT_EQ(model->targets, item.targets) << std::hex << item.modelId;
    EXPECT_FALSE(model->name.empty());
  }
  // FindTarget() goes by target type id and not by position: 3 finds the third entry of this
  // model, {3, 2, 1, 1}. An id the model lacks gives an empty optional.
  EXPECT_EQ(db().FindModelInfo(0x11ED80049)->FindTarget(3), (FirmwareTarget{3, 2, 1, 1}));
  EXPECT_EQ(db().FindModelInfo(0x1194F0603)->FindTarget(2), (FirmwareTarget{2, 221, 0, 0}));
  EXPECT_FALSE(db().FindModelInfo(0x1194F0100)->FindTarget(3).has_value());
}

TEST(DeviceModelDb, LooksUpModelsByEitherModeAndTracesOnlyALookupMiss) {
  testing::TraceCapture capture;
  // The DFU id 0x004A and the application id 0x0049 lead to the same model, and 0x0D09, the last
  // further id of its row, leads back to 0x0D01.
  EXPECT_EQ(db().LookupModelInfoByUsbVidPid(0x1ED8, 0x004A), 0x11ED80049u);
  EXPECT_EQ(db().LookupModelInfoByUsbVidPid(0x1ED8, 0x0049), 0x11ED80049u);
  EXPECT_EQ(db().LookupModelInfoByUsbVidPid(0x194F, 0x0D09), 0x1194F0D01u);
  EXPECT_EQ(db().LookupModelInfoByUsbVidPid(0x1C67, 0x0102), 0x21C670102u);
  EXPECT_THAT(capture.lines(), IsEmpty());

  EXPECT_FALSE(db().FindModelInfo(0x1194F9999).has_value());
  // The vendor and product exist, but their model id carries k = 2. The id is matched whole, so
  // the same pair under k = 1 is a miss.
  EXPECT_FALSE(db().FindModelInfo(0x11C670101).has_value());
  // An unknown model gives empty text but keeps the requested mode, while an unknown family gives
  // an empty list; neither is traced.
  EXPECT_EQ(db().BuildModelDeviceFilter(0x1194F9999, 1), (DeviceFilterText{u"", 1}));
  EXPECT_THAT(db().BuildFamilyDeviceFilters(14), IsEmpty());
  EXPECT_THAT(capture.lines(), IsEmpty());

  // 0 can stand for "not found" because a real model id has 1 or 2 above bit 31.
  EXPECT_EQ(db().LookupModelInfoByUsbVidPid(0x1234, 0x00AB), 0u);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].module, "Global");
  EXPECT_EQ(capture.lines()[0].level, kTraceError);
  // The trace prints ids in lower-case hex without padding, so 0x00AB appears as 0xab; the filter
  // text uses four upper-case digits.
  EXPECT_EQ(capture.lines()[0].text, "korsdk::DeviceModelDb::LookupModelInfoByUsbVidPid: VID=0x1234 PID=0xab not found");
}

TEST(DeviceModelDb, AnswersFamilyGuidsByModeAndKind) {
  struct Case {
    int32_t familyId;
    uint32_t mode;
    uint32_t kind;
    std::u16string guid;
  };
  // A pair the family has no entry for, such as (1, 0), and an unknown family such as 99 both
  // answer with an empty string.
  const Case cases[] = {
      {7, 0, 0, u""},
      {7, 0, 1, u"{F253955F-DD15-45F6-89B1-89EE6604629B}"},
      {7, 1, 1, u"{F253955F-DD15-45F6-89B1-89EE6604629B}"},
      {2, 0, 0, u"{B51ABEE2-1C32-4c4f-B2C0-C3EB5B6F35C5}"},
      {2, 0, 1, u""},
      {2, 1, 1, u""},
      {11, 1, 1, u"{1d82dc58-c4c3-4b63-a16e-144b6dec981e}"},
      {11, 1, 0, u""},
      {99, 0, 0, u""},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(db().GetFamilyGuid(item.familyId, item.mode, item.kind), item.guid)
        << item.familyId << " (" << item.mode << "," << item.kind << ")";
  }
  EXPECT_EQ(db().GetDriverApiGuid(7), u"");
  EXPECT_EQ(db().GetDriverApiGuid(6), u"{CE2E293C-EAF3-492C-8D93-754E22B89662}");
  // The order is fixed as well: the driver-API class comes first, then the WinUSB class.
  EXPECT_THAT(db().GetCorvelInterfaceGuids(),
              ElementsAre(u"{9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}", u"{14CF0AEA-726D-4256-9A70-89B4A6701E4A}"));
}

TEST(DeviceModelDb, BuildsFamilyFiltersByteForByte) {
  const std::vector<DeviceFilterText> corvel = db().BuildFamilyDeviceFilters(12);
  ASSERT_EQ(corvel.size(), 12u);
  // Filters follow the models in table order, mode 0 before mode 1. Entries 0 and 1 therefore
  // belong to product 0x0047, and the last one is the DFU filter of 0x0049, which names 0x004A.
  // The final line also ends in a newline.
  EXPECT_EQ(corvel.front(), (DeviceFilterText{u"GUID={9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}\nVID=0x1ED8,PID=0x0047\n", 0}));
  EXPECT_EQ(corvel[1], (DeviceFilterText{u"GUID={14CF0AEA-726D-4256-9A70-89B4A6701E4A}\nVID=0x1ED8,PID=0x0047\n", 1}));
  EXPECT_EQ(corvel.back(), (DeviceFilterText{u"GUID={14CF0AEA-726D-4256-9A70-89B4A6701E4A}\nVID=0x1ED8,PID=0x004A\n", 1}));

  // Without a driver-API class the WinUSB class serves application mode too.
  const std::vector<DeviceFilterText> drelka = db().BuildFamilyDeviceFilters(7);
  ASSERT_EQ(drelka.size(), 4u);
  EXPECT_EQ(drelka[0], (DeviceFilterText{u"GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x194F,PID=0x0206\n", 0}));
  EXPECT_EQ(drelka[1], (DeviceFilterText{u"GUID={F253955F-DD15-45F6-89B1-89EE6604629B}\nVID=0x194F,PID=0x0207\n", 1}));

  // Every application-mode id, in list order; no GUID line where the family
  // has no class for the mode.
  const std::vector<DeviceFilterText> tamrick = db().BuildFamilyDeviceFilters(10);
  ASSERT_EQ(tamrick.size(), 8u);
  EXPECT_EQ(tamrick[0].text,
            u"GUID={30A505D7-159E-4585-B453-768409AA2D22}\n"
            u"VID=0x194F,PID=0x0D01\nVID=0x194F,PID=0x0D03\nVID=0x194F,PID=0x0D08\nVID=0x194F,PID=0x0D09\n");
  EXPECT_EQ(tamrick[1].text, u"GUID={833A3A1A-7703-481F-841D-499764520869}\nVID=0x194F,PID=0x0D02\n");
  const std::vector<DeviceFilterText> pallorin = db().BuildFamilyDeviceFilters(1);
  // Family 1 has no WinUSB class and this model no DFU id of its own, so the text is a lone id
  // line with the application id.
  EXPECT_EQ(pallorin.back(), (DeviceFilterText{u"VID=0x1ED8,PID=0x0214\n", 1}));

  // Matches the last entry of the family 12 list above: both calls must give the same text for a
  // model and mode.
  EXPECT_EQ(db().BuildModelDeviceFilter(0x11ED80049, 1),
            (DeviceFilterText{u"GUID={14CF0AEA-726D-4256-9A70-89B4A6701E4A}\nVID=0x1ED8,PID=0x004A\n", 1}));
  EXPECT_EQ(db().BuildModelDeviceFilter(0x11ED80210, 0),
            (DeviceFilterText{u"GUID={1d82dc58-c4c3-4b63-a16e-144b6dec981e}\n"
                              u"VID=0x1ED8,PID=0x0210\nVID=0x1ED8,PID=0x0212\nVID=0x1ED8,PID=0x0213\n",
                              0}));
}

}  // namespace
}  // namespace korsdk
