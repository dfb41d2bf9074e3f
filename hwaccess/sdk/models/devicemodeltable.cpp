/*
 * Holds the family, model and firmware-target rows as constexpr arrays and hands them out as
 * read-only spans. A model row points to its family by id and to its targets by a TargetSet value,
 * which targetRows() turns into one of four small arrays. The arrays have static storage, so the
 * spans stay valid for the whole run and nobody frees them. Row order is part of the data: the
 * tests compare the built database with their expected rows index by index.
 */
#include "sdk/models/devicemodeltable.h"

namespace korsdk {

namespace {

// Rows are not sorted by id (8 stands before 6, and 9 before 7), so find a family by its id field
// and not by its position. The GUID text is compared letter for letter in the tests and appears
// unchanged in the filter text, so keep mixed case such as 4c4f as it is.
constexpr FamilyRow kFamilies[] = {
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

// Short names keep a model on one row. kSerial also includes the main target, and a kNone model is
// still a full model whose target list is empty.
constexpr TargetSet kNone = TargetSet::kNone;
constexpr TargetSet kMain = TargetSet::kMain;
constexpr TargetSet kSerial = TargetSet::kMainAndSerialNumber;
constexpr TargetSet kFour = TargetSet::kFourRawImages;
constexpr TargetSet kTl = TargetSet::kTlImages;

// A vendor and product id pair may belong to one model at most, across all id fields, since lookup
// by pair takes no mode. Product ids alone do repeat: 0x0206 occurs under both 0x194F and 0x1ED8.
// Keep a family's models in one run. The row with 0x0407 answers to 0x0407, 0x0406, 0x0422 and
// 0x0423 in application mode and to 0x0405 in DFU mode; its model id is built from 0x0407.
constexpr ModelRow kModels[] = {
    // Pallorin
    {1, 0x194F, 0x0100, kMain},
    {1, 0x194F, 0x0101, kMain},
    {1, 0x194F, 0x0102, kMain},
    {1, 0x194F, 0x0103, kMain},
    {1, 0x194F, 0x0301, kNone},
    {1, 0x194F, 0x0302, kNone},
    {1, 0x194F, 0x0303, kMain},
    {1, 0x194F, 0x0401, kSerial},
    {1, 0x194F, 0x0403, kSerial},
    {1, 0x194F, 0x040B, kMain},
    {1, 0x1ED8, 0x0214, kMain},
    // Olvenda
    {2, 0x194F, 0x0601, kFour},
    {2, 0x194F, 0x0603, kFour},
    // QuorvendalMixer
    {3, 0x194F, 0x0701, kMain},
    {3, 0x194F, 0x0702, kMain},
    {3, 0x194F, 0x0703, kMain},
    {3, 0x194F, 0x0704, kMain},
    {3, 0x194F, 0x0705, kMain},
    {3, 0x194F, 0x0706, kMain},
    {3, 0x194F, 0x0707, kMain},
    // Ilvaran
    {4, 0x194F, 0x0104, kMain},
    {4, 0x194F, 0x0105, kMain},
    {4, 0x194F, 0x0106, kMain},
    {4, 0x194F, 0x0107, kMain},
    {4, 0x194F, 0x0108, kMain},
    {4, 0x194F, 0x0109, kMain},
    {4, 0x194F, 0x010A, kMain},
    {4, 0x194F, 0x010B, kMain},
    {4, 0x194F, 0x010C, kMain},
    {4, 0x194F, 0x010D, kMain},
    // Morravin
    {5, 0x194F, 0x0801, kNone},
    {5, 0x194F, 0x0802, kNone},
    {5, 0x194F, 0x0803, kNone},
    {5, 0x194F, 0x0804, kNone},
    {5, 0x194F, 0x0805, kNone},
    {5, 0x194F, 0x0806, kNone},
    {5, 0x194F, 0x0807, kNone},
    {5, 0x194F, 0x0808, kNone},
    {5, 0x194F, 0x0809, kNone},
    {5, 0x194F, 0x080A, kNone},
    {5, 0x194F, 0x080B, kNone},
    {5, 0x194F, 0x080C, kNone},
    {5, 0x194F, 0x080D, kNone},
    {5, 0x194F, 0x080E, kNone},
    {5, 0x194F, 0x080F, kNone},
    {5, 0x194F, 0x0810, kNone},
    {5, 0x194F, 0x0811, kNone},
    {5, 0x194F, 0x0812, kNone},
    {5, 0x194F, 0x0813, kNone},
    {5, 0x194F, 0x0814, kNone},
    {5, 0x194F, 0x0815, kNone},
    {5, 0x194F, 0x0816, kNone},
    {5, 0x194F, 0x0817, kNone},
    {5, 0x194F, 0x0818, kNone},
    {5, 0x194F, 0x0819, kNone},
    {5, 0x194F, 0x081A, kNone},
    {5, 0x194F, 0x081B, kNone},
    {5, 0x194F, 0x081C, kNone},
    {5, 0x194F, 0x081D, kNone},
    {5, 0x194F, 0x081E, kNone},
    {5, 0x194F, 0x081F, kNone},
    {5, 0x194F, 0x0820, kNone},
    // Vorsalic
    {8, 0x194F, 0x0901, kSerial},
    // Selvarn
    {6, 0x1C67, 0x0101, kMain},
    {6, 0x1C67, 0x0102, kMain},
    {6, 0x1C67, 0x0103, kMain},
    {6, 0x1C67, 0x0104, kMain},
    // Halvestra
    {9, 0x194F, 0x0208, kMain},
    // DRELKA: the DFU-mode product id is the next one.
    {7, 0x194F, 0x0206, kMain, 0x0207},
    {7, 0x194F, 0x020A, kMain, 0x020B},
    // Tamrick
    {10, 0x194F, 0x0D01, kTl, 0x0D02, {0x0D03, 0x0D08, 0x0D09}},
    {10, 0x194F, 0x0D04, kTl, 0x0D05, {0x0D06, 0x0D0A, 0x0D0B}},
    {10, 0x194F, 0x0407, kTl, 0x0405, {0x0406, 0x0422, 0x0423}},
    {10, 0x194F, 0x041A, kTl, 0x0418, {0x0419, 0x0424, 0x0425}},
    // SelvarnUSB
    {11, 0x194F, 0x060F, kTl, 0x0610, {0x061A, 0x061C}},
    {11, 0x1ED8, 0x0210, kTl, 0x0211, {0x0212, 0x0213}},
    {11, 0x194F, 0x060D, kTl, 0x060E, {0x0619, 0x061B}},
    {11, 0x1ED8, 0x020C, kTl, 0x020D, {0x020E, 0x020F}},
    {11, 0x194F, 0x060B, kTl, 0x060C},
    {11, 0x194F, 0x0609, kTl, 0x060A},
    // Corvel
    {12, 0x1ED8, 0x0047, kNone},
    {12, 0x1ED8, 0x0043, kNone},
    {12, 0x1ED8, 0x003A, kNone},
    {12, 0x1ED8, 0x003B, kNone},
    {12, 0x1ED8, 0x0032, kNone},
    {12, 0x1ED8, 0x0049, kTl, 0x004A},
    // SelvarnLT
    {13, 0x1ED8, 0x0202, kTl, 0x0203},
    {13, 0x1ED8, 0x0204, kTl, 0x0205},
    {13, 0x1ED8, 0x0206, kTl, 0x0207},
};

// The type id does not fix the DFU target id: type 3 goes with 1, 85 or 2 in the three sets below,
// so take both from the row of the model's own set.
constexpr TargetRow kMainTargets[] = {{0, 0, 0, 0}};
constexpr TargetRow kMainAndSerialNumberTargets[] = {{0, 0, 0, 0}, {3, 1, 0, 0}};
constexpr TargetRow kFourRawImageTargets[] = {{0, 0, 0, 0}, {1, 187, 0, 0}, {2, 221, 0, 0}, {3, 85, 0, 0}};
constexpr TargetRow kTlImageTargets[] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {3, 2, 1, 1}};

}  // namespace

// The span takes its length from the array type, so a new row needs no count changed here.
std::span<const FamilyRow> familyRows() {
  return kFamilies;
}

std::span<const ModelRow> modelRows() {
  return kModels;
}

// Without a default label, a compiler that warns about unhandled enumerators can point here when
// TargetSet grows.
std::span<const TargetRow> targetRows(TargetSet set) {
  switch (set) {
    case TargetSet::kMain:
      return kMainTargets;
    case TargetSet::kMainAndSerialNumber:
      return kMainAndSerialNumberTargets;
    case TargetSet::kFourRawImages:
      return kFourRawImageTargets;
    case TargetSet::kTlImages:
      return kTlImageTargets;
    case TargetSet::kNone:
      break;
  }
  // Reached for kNone and for a value outside the enumerators; the span is empty, so a loop over
  // it does nothing.
  return {};
}

}  // namespace korsdk
