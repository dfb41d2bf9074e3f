// The object table: publishing under a name, lookups, and the references it holds.
#include <gtest/gtest.h>

#include "qel/objecttable.h"
#include "qel/plugins.h"

namespace {

// The count starts at 1 for the test's own reference, and release() never deletes, so the objects
// can live on the stack and each further count is a reference the table took.
class Counted final : public QEL::IUnknown {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }
  uint32_t count = 1;
};

constexpr QEL::UID kClass = QEL::makeUID(0x11111111, 0x2222, 0x3333, 0x4444, 0x555555555555);
constexpr QEL::UID kNone{};

TEST(ObjectTable, PublishesObjectsUnderUniqueNamesAndGivesBackItsReferences) {
  QEL::IObjectTable* table = QELGetObjectTable();
  Counted root;
  Counted other;
  // The table is shared by the process and may hold entries already, so counts and indexes are
  // relative: with 5 entries before, "gearbay" lands at index 5, "presets" at 6, and the count
  // becomes 7.
  const int before = table->countObjects();
  ASSERT_EQ(table->registerObject(&root, kNone, "gearbay", QEL::IObjectTable::kRetain), QEL::kResultOk);
  EXPECT_EQ(root.count, 2u);
  EXPECT_EQ(table->registerObject(&root, kNone, "again", 0), QEL::kResultFalse);
  EXPECT_EQ(table->registerObject(&other, kNone, "gearbay", 0), QEL::kResultFalse);  // the name is taken
  ASSERT_EQ(table->registerObject(&other, kClass, "presets", 0), QEL::kResultOk);
  // Without kRetain the table only borrows the object, so it must be unregistered before it goes
  // out of scope.
  EXPECT_EQ(other.count, 1u);
  EXPECT_EQ(table->registerObject(nullptr, kNone, "x", 0), QEL::kInvalidArgument);
  EXPECT_EQ(table->registerObject(&other, kNone, "", 0), QEL::kInvalidArgument);

  EXPECT_EQ(table->getObjectByName("gearbay"), &root);
  EXPECT_EQ(table->getObjectByName("Gearbay"), nullptr);
  EXPECT_EQ(table->getObjectByClass(kClass), &other);
  EXPECT_EQ(table->countObjects(), before + 2);
  EXPECT_STREQ(table->getNameAt(before + 1), "presets");

  // Only the reference taken through kRetain is given back: root falls from 2 to 1, while other
  // stays at 1.
  EXPECT_EQ(table->unregisterObject(&root), QEL::kResultOk);
  EXPECT_EQ(root.count, 1u);
  EXPECT_EQ(table->unregisterObject(&root), QEL::kResultFalse);
  EXPECT_EQ(table->unregisterObject(&other), QEL::kResultOk);
  EXPECT_EQ(other.count, 1u);
  EXPECT_EQ(table->getObjectByName("gearbay"), nullptr);
}

}  // namespace
