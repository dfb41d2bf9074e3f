/*
 * Pins down who owns what after makeStoredValue turns an incoming Variant into one fit for
 * storing. A table of cases runs each flag through the same steps and compares the object's count,
 * the number of live objects and whether the stored pointer is a different one. Separate tests
 * cover objects that can't be cloned, texts, and an empty Storage.
 */
#include <gtest/gtest.h>

#include "foundation/object/storage.h"
#include "foundation/text/string.h"

namespace QEL {
namespace {

class Counted : public Object {
 public:
  explicit Counted(int* liveCount) : live(liveCount) { ++*live; }
  // Copies share the counter of the original, so live tells how many of the two exist at any
  // moment.
  Counted(const Counted& other) : Object(other), live(other.live) { ++*live; }
  ~Counted() override { --*live; }
  // Needed so that kClone yields a Counted, whose creation and destruction show in live.
  Object* clone() const override { return new Counted(*this); }

 private:
  int* live;
};

struct OwnershipCase {
  const char* name;
  int flags;
  bool callerOwns;      // the incoming variant holds a reference of its own
  bool storesClone;     // the stored object is a different one
  uint32_t countAfter;  // the original's count while the stored value lives
};

// The test framework prints a parameter through this function; without it a failure would show the
// raw bytes of the struct.
void PrintTo(const OwnershipCase& testCase, std::ostream* out) { *out << testCase.name; }

class ObjectOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(ObjectOwnership, StoredValueHoldsWhatTheFlagsSay) {
  const OwnershipCase& testCase = GetParam();
  int live = 0;
  auto* original = new Counted(&live);  // the caller's reference
  Variant incoming;
  // With callerOwns the variant takes a reference of its own, so the original stands at 2 before
  // anything is stored.
  incoming.setObject(original->asUnknown(), testCase.callerOwns);
  {
    Variant stored = makeStoredValue(incoming, testCase.flags);
    EXPECT_EQ(stored.object != original->asUnknown(), testCase.storesClone);
    EXPECT_EQ(live, testCase.storesClone ? 2 : 1);
    // In the case expecting 3 these are the references of the test, of incoming and of stored.
    // Sharing a borrowed object gives 2, the test's and stored's.
    EXPECT_EQ(original->getRetainCount(), testCase.countAfter);
    if ((testCase.flags & AttributeFlags::kAdopt) != 0) {
      // The entry took over the caller's reference: it goes with the entry.
      original->retain();
    }
  }
  EXPECT_EQ(live, 1) << "a clone is released with the stored value";
  incoming.clear();
  // Whatever the flags, the test's own reference is the last one, so this release has to reach 0.
  EXPECT_EQ(original->release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ObjectOwnership,
    ::testing::Values(OwnershipCase{"NoFlagBorrows", 0, false, false, 1},
                      OwnershipCase{"NoFlagKeepsTheCallersOwnership", 0, true, false, 3},
                      OwnershipCase{"AdoptAddsNoReference", AttributeFlags::kAdopt, false, false, 1},
                      OwnershipCase{"ShareAddsOne", AttributeFlags::kShare, false, false, 2},
                      OwnershipCase{"CloneStoresACopy", AttributeFlags::kClone, false, true, 1},
                      OwnershipCase{"AdoptWinsOverShare", AttributeFlags::kAdopt | AttributeFlags::kShare, false,
                                    false, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// An object that cannot be cast to a framework object falls back to sharing.
class PlainUnknown : public RefCounted {};

TEST(ObjectOwnershipFallback, CloneOfAForeignObjectShares) {
  auto* foreign = new PlainUnknown;
  Variant incoming;
  incoming.setObject(foreign, false);
  {
    Variant stored = makeStoredValue(incoming, AttributeFlags::kClone);
    EXPECT_EQ(stored.object, foreign);
    // The test's reference and the one added by the stored value: the clone flag leads to sharing
    // here and not to a borrowed pointer.
    EXPECT_EQ(foreign->getRetainCount(), 2u);
  }
  EXPECT_EQ(foreign->release(), 0u);
}

TEST(StoredTexts, AlwaysHoldTheirOwnReference) {
  Variant stored;
  {
    String text("survives");
    text.makeWritable();
    Variant incoming;
    // Set without ownership. With flags 0 an object would stay borrowed, but a text is retained by
    // the stored value.
    incoming.setString(text, false);
    stored = makeStoredValue(incoming, 0);
  }
  // Both text and incoming have ended here, so the characters can survive only through the
  // reference in stored.
  String out;
  stored.toString(out);
  EXPECT_TRUE(out == String("survives"));
  EXPECT_TRUE(stored.isOwning());
}

TEST(StorageRecord, PointsAtTheListWithoutHoldingIt) {
  Storage empty;
  EXPECT_EQ(empty.getAttributes(), nullptr);
  EXPECT_EQ(empty.getArchive(), nullptr);
  EXPECT_STREQ(Storage::metaClass.getClassName(), "Storage");
}

}  // namespace
}  // namespace QEL
