// The window layout's settings section as the window manager sees it: the
// integers it wrote come back by name, other entries are passed over.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/application/windowstatestore.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace QEL {
namespace {

TEST(WindowStateStoreTest, IntegersWrittenByNameAreReadBackAndOtherEntriesPassedOver) {
  auto* section = new Attributes;
  Variant text;
  text.setString(String("not a size"));
  section->setAttribute(MutableCString("MainWindow.title"), text, 0);
  auto* store = new WindowStateStore(*section);
  store->setValue("MainWindow.width", 640);
  store->setValue("MainWindow.x", -20);
  store->setValue("MainWindow.width", 700);  // replaced, not repeated

  std::map<std::string, int64_t> read;
  char name[8];  // cut to size, still terminated
  char whole[64];
  for (int i = 0; i < store->countValues(); ++i) {
    int64_t value = 0;
    if (store->getValue(i, whole, sizeof whole, value)) {
      read[whole] = value;
      EXPECT_TRUE(store->getValue(i, name, sizeof name, value));
      EXPECT_EQ(std::string(name), std::string(whole).substr(0, sizeof name - 1));
    }
  }
  EXPECT_EQ(read, (std::map<std::string, int64_t>{{"MainWindow.width", 700}, {"MainWindow.x", -20}}));
  int64_t value = 0;
  EXPECT_FALSE(store->getValue(store->countValues(), whole, sizeof whole, value));
  store->release();
  Variant kept;
  EXPECT_TRUE(section->getAttribute(kept, MutableCString("MainWindow.width")));
  EXPECT_EQ(kept.intValue, 700) << "written into the settings section itself";
  section->release();
}

}  // namespace
}  // namespace QEL
