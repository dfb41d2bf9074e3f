// Option pages in the theme that the root loaded: their icon and form.
#include <gtest/gtest.h>

#include <fstream>

#include "app/components/rootcomponent.h"
#include "app/options/useroption.h"
#include "foundation/urls/url.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using TestSupport::Held;
using TestSupport::TemporaryFolder;

Url pathUrl(const std::string& path, int type) {
  Url url;
  url.fromPosixPath(path.c_str(), type);
  return url;
}

// A theme package with the icon of the shortcut page and the page's form.
constexpr const char* kThemePackage =
    "<Theme name=\"test\">"
    "<Image name=\"OptionIcon:CommandEditorOption\" "
    "data=\"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\"/>"
    "<Form name=\"QEL/CommandEditorOption\" title=\"Keys\" width=\"200\" height=\"100\"/>"
    "</Theme>";

// The theme the root loads is every component's; option pages find their
// icon and form in it.
TEST(UserOptionTheme, TheRootsThemeHoldsThePagesIconAndForm) {
  TemporaryFolder folder;
  std::ofstream(folder / "test.theme") << kThemePackage;
  RootComponent& root = RootComponent::instance();
  ASSERT_TRUE(root.loadTheme(pathUrl(folder / "test.theme", IUrlBase::kFile), nullptr));
  ASSERT_NE(root.getTheme(), nullptr);

  Held<UserOption> keys(new UserOption(String("CommandEditorOption")));
  Held<UserOption> other(new UserOption(String("Colours")));
  EXPECT_EQ(keys->getTheme(), root.getTheme());
  EXPECT_NE(keys->getIcon(), nullptr);
  EXPECT_EQ(other->getIcon(), nullptr);

  keys->setFormName("QEL/CommandEditorOption");
  IUnknown* view = keys->createView(String("Options"), nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  view->release();
  EXPECT_EQ(keys->createView(String("Option"), nullptr, nullptr), nullptr);
  EXPECT_EQ(other->createView(String("Options"), nullptr, nullptr), nullptr);  // no form of that name
}

}  // namespace
}  // namespace QEL
