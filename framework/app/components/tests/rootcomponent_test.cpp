// The root component: identity, text variables and where the theme is read from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/components/rootcomponent.h"
#include "app/tests/componenttesting.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/url.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;

// A root of the tests' own, so that the process-wide one stays as it is.
Held<RootComponent> makeRoot() { return Held<RootComponent>(new RootComponent); }

// Keeps a variable that was not written apart from one written as an empty string, which the
// checks for company and version depend on.
std::string variable(Attributes& variables, const char* name) {
  String text;
  return variables.getString(name, text) ? textOf(text) : "<unset>";
}

TEST(RootTextVariables, AreWrittenFromTheIdentity) {
  auto root = makeRoot();
  Held<Attributes> variables(new Attributes);
  root->collectTextVariables(*variables);
  EXPECT_EQ(variable(*variables, "APPNAME"), "root");
  // An identity without company or version writes no such variables at all, while the application
  // name falls back to the root's name.
  EXPECT_EQ(variable(*variables, "APPCOMPANY"), "<unset>");
  EXPECT_EQ(variable(*variables, "APPVERSION"), "<unset>");
  EXPECT_EQ(variable(*variables, "QELNAME"), "Quillane Class Library");

  root->setTitle(String("Gearbay"));
  root->setCompany(String("Corvel"));
  root->setVersion(String("1.1.0.110155"));
  // Without this, values from the first round could stay behind and be taken for the result of the
  // second.
  variables->removeAll();
  root->collectTextVariables(*variables);
  EXPECT_EQ(variable(*variables, "APPNAME"), "Gearbay");
  EXPECT_EQ(variable(*variables, "APPCOMPANY"), "Corvel");
  // The text variable carries a shortened version: of "1.1.0.110155" only "1.1" is left. The
  // identity test below gets its version, "2.0", as it was set.
  EXPECT_EQ(variable(*variables, "APPVERSION"), "1.1");
}

TEST(RootIdentity, NamesTheRootWhenItHasNoTitle) {
  auto root = makeRoot();
  root->setShortId("gearbay");
  root->setVersion(String("2.0"));
  ApplicationIdentity identity;
  root->getIdentity(identity);
  EXPECT_EQ(textOf(identity.shortId), "gearbay");
  // Only the title has been left unset, so it is answered with the component's name.
  EXPECT_EQ(textOf(identity.title), "root");
  EXPECT_EQ(textOf(identity.version), "2.0");
  EXPECT_EQ(textOf(root->getName()), "root");
}

TEST(RootInstance, IsOneRootNamedRoot) {
  RootComponent& root = RootComponent::instance();
  // Comparing addresses shows that both calls give the same object, not merely an equal one.
  EXPECT_EQ(&root, &RootComponent::instance());
  EXPECT_EQ(textOf(root.getName()), "root");
  EXPECT_FALSE(root.isQuitRequested());
}

// The type says whether the path is meant as a file or a folder, which the path text alone doesn't
// tell.
Url pathUrl(const std::string& path, int type) {
  Url url;
  url.fromPosixPath(path.c_str(), type);
  return url;
}

std::string pathOf(const Url& url) {
  char buffer[1024] = {};
  url.toPosixPath(buffer, sizeof buffer);
  return buffer;
}

// The first location that exists wins: the given one, a theme folder
// beside the executable, a theme file beside it, the module's resource.
TEST(RootThemeLocation, TakesTheFirstThatExistsInOrder) {
  // The folder starts empty, and neither the executable nor the chosen theme is created in it.
  // Their paths alone are enough to work out the candidates, and each step below adds one that
  // ranks higher than the last.
  TemporaryFolder folder;
  const Url executable = pathUrl(folder / "Gearbay", IUrlBase::kFile);
  const Url given = pathUrl(folder / "chosen.theme", IUrlBase::kFile);
  const String extension("theme");
  Url chosen;

  // Nothing exists yet, so the choice falls through to the resource, whose name is "default" plus
  // the extension.
  chooseThemeLocation(chosen, given, executable, extension);
  EXPECT_EQ(textOf(chosen.getProtocol()), "resource");
  String name;
  chosen.getName(name, true);
  EXPECT_EQ(textOf(name), "default.theme");

  std::ofstream(folder / "Gearbay.theme") << "<Theme/>";
  chooseThemeLocation(chosen, given, executable, extension);
  EXPECT_EQ(pathOf(chosen), folder / "Gearbay.theme");
  EXPECT_EQ(chosen.getType(), IUrlBase::kFile);

  // "Gearbay" has no extension, so the folder and the file candidate share the path
  // "Gearbay.theme" and can't exist together. The file has to go first, and only the type of the
  // chosen location tells which candidate won.
  std::filesystem::remove(folder / "Gearbay.theme");
  std::filesystem::create_directory(folder / "Gearbay.theme");
  chooseThemeLocation(chosen, given, executable, extension);
  EXPECT_EQ(chosen.getType(), IUrlBase::kFolder);

  // The theme folder is still there, so this shows the given location winning over it, not just
  // standing in for it.
  std::ofstream(folder / "chosen.theme") << "<Theme/>";
  chooseThemeLocation(chosen, given, executable, extension);
  EXPECT_EQ(pathOf(chosen), folder / "chosen.theme");

  // An empty given location is passed over, and the folder is chosen again.
  chooseThemeLocation(chosen, Url(), executable, extension);
  EXPECT_EQ(chosen.getType(), IUrlBase::kFolder);
}

TEST(RootThemeLocation, TheRunningExecutableIsFound) {
  Url executable;
  ASSERT_TRUE(getExecutableLocation(executable));
  // The path must name something that really exists on disk, not just be filled in.
  EXPECT_TRUE(std::filesystem::exists(pathOf(executable)));
}

}  // namespace
}  // namespace QEL
