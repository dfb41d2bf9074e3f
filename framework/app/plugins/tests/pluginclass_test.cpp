// Plug-in classes and categories: icon names and their look-up in the
// themes, identity, ordering, storage and the vendor.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/plugins/plugincategory.h"
#include "app/plugins/pluginclass.h"
#include "app/plugins/tests/plugintesting.h"
#include "foundation/containers/objectarray.h"
#include "foundation/object/storage.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/uidtext.h"
#include "qel/graphics.h"
#include "qel/theme.h"
#include "foundation/urls/url.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using PlugInTesting::RegisteredClasses;
using PlugInTesting::testClass;
using PlugInTesting::text;
using PlugInTesting::textOf;
using TestSupport::Held;

// Each image in a package carries this same data, so two images differ only in the pointer the
// theme returns for their names. The tests compare those pointers and don't look at pixels.
constexpr const char* kPixel =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// A theme package holding a one-pixel image under each name.
std::string themePackage(const char* themeName, const std::vector<std::string>& imageNames) {
  // Names go into the attributes without escaping. Colons and slashes are fine there, but a double
  // quote, an ampersand or a "<" in a name would make the document malformed.
  std::string document = std::string("<Theme name=\"") + themeName + "\">";
  for (const std::string& name : imageNames) {
    document += "<Image name=\"" + name + "\" data=\"" + kPixel + "\"/>";
  }
  return document + "</Theme>";
}

// Loads a theme package as the current theme for the length of a test.
class CurrentTheme {
 public:
  // The initializer of the member runs before this body, so the theme stays null unless the load
  // sets it. The load gets the package as a pointer and a byte count.
  explicit CurrentTheme(const std::vector<std::string>& imageNames, const char* themeName = "current") {
    const std::string package = themePackage(themeName, imageNames);
    QELGetThemeManager()->loadThemeFromMemory(&theme, package.data(), static_cast<int>(package.size()), "test",
                                              nullptr, nullptr);
  }
  // A copy would hold the same pointer, and the theme would be unloaded twice.
  CurrentTheme(const CurrentTheme&) = delete;
  CurrentTheme& operator=(const CurrentTheme&) = delete;
  // Ends the theme's time as the current one with the enclosing block, so a test can put up
  // several themes in turn.
  ~CurrentTheme() {
    if (theme != nullptr) {
      QELGetThemeManager()->unloadTheme(theme);
    }
  }
  // Gives null both for a failed load and for an unknown name. Tests that use the result as an
  // expected value therefore assert first that the theme was loaded.
  IImage* image(const char* name) const { return theme != nullptr ? theme->getImage(name) : nullptr; }

  ITheme* theme = nullptr;
};

// A class with the rank, title and attributes that only subclasses set.
class RankedClass : public PlugInClass {
 public:
  // The sub-category gets in through load(). Loading also overwrites the name and category, with
  // empty texts where the attributes lack them, so both are repeated here. Rank and title aren't
  // part of the stored form and are set directly. The class ID is null for each object made this
  // way.
  RankedClass(const char* className, const char* categoryText, const char* subCategoryText, int32_t rank,
              const char* titleText = "")
      : PlugInClass(UID{}, text(className), text(categoryText)) {
    Attributes stored;
    stored.setStringValue("subCategory", text(subCategoryText));
    stored.setStringValue("name", text(className));
    stored.setStringValue("category", text(categoryText));
    load(Storage(stored));
    setOrder(rank);
    setTitle(text(titleText));
  }
  // Uses the key that getVendor() reads. The same key appears in the attributes of the registered
  // class in the vendor test.
  void giveVendor(const char* vendor) {
    auto* own = new Attributes;
    own->setStringValue("Class:Vendor", text(vendor));
    setAttributes(own);
  }

 protected:
  // Being protected, it rules out instances on the stack and a plain delete from the tests.
  // Objects are made with new and given to a Held or an owning array.
  ~RankedClass() override = default;
};

// Works for classes and categories alike. A class shows its title, or its name if the title is
// empty; a category shows its title, then its sub-category, then its category.
std::string displayName(const Object* object) {
  String shown;
  object->toString(shown);
  return textOf(shown);
}

// An empty sub-category is left out together with its colon, while an empty category keeps its
// place, as in "ClassIcon::X". Slashes turn into dashes within a part, so "Effects/Delay" becomes
// "Effects-Delay" and the colons remain the only separators.
TEST(PlugInClass, IconNamesJoinCategorySubCategoryAndNameWithSlashesAsDashes) {
  struct Case {
    const char* category;
    const char* subCategory;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"AudioDevice", "", "Model 40", "ClassIcon:AudioDevice:Model 40"},
      {"AudioDevice", "ASIO", "Model 40", "ClassIcon:AudioDevice:ASIO:Model 40"},
      {"AudioDevice", "", "A/B", "ClassIcon:AudioDevice:A-B"},
      {"", "", "X", "ClassIcon::X"},
      {"Effects", "Effects/Delay", "Echo", "ClassIcon:Effects:Effects-Delay:Echo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Held<RankedClass> shown(new RankedClass(c.name, c.category, c.subCategory, 0));
    EXPECT_STREQ(shown->getIconName().str(), c.expected);
  }
}

TEST(PlugInClass, ClassIconComesFromTheCurrentThemeThenTheApplicationTheme) {
  Held<PlugInClass> device(new PlugInClass(testClass(1), text("A/B"), text("ControlPanel")));
  // Replaces the category given to the constructor. The expected names below contain
  // "AudioDevice", so the icon name has to follow the present category.
  device->setCategory(text("AudioDevice"));
  {
    // The shorter category name is there as a decoy: the class must get the image under its full
    // name.
    CurrentTheme theme({"ClassIcon:AudioDevice:A-B", "ClassIcon:AudioDevice"});
    ASSERT_NE(theme.theme, nullptr);
    EXPECT_EQ(device->getClassIcon(), theme.image("ClassIcon:AudioDevice:A-B"));
  }
  {
    // This null check has to come before the application's theme is loaded below, because that
    // theme holds the name and would answer.
    CurrentTheme theme({"ClassIcon:MidiDevice:A-B"});
    EXPECT_EQ(device->getClassIcon(), nullptr) << "no theme holds the name";
  }

  // The application's theme answers what the current one lacks.
  RootComponent& root = RootComponent::instance();
  const std::string package = themePackage("application", {"ClassIcon:AudioDevice:A-B"});
  TestSupport::TemporaryFolder folder;
  const std::string path = folder / "application.theme";
  // The stream is a temporary, closed at the end of this statement, so the whole package is on
  // disk before loadTheme() reads it.
  std::ofstream(path) << package;
  Url location;
  location.fromPosixPath(path.c_str(), IUrlBase::kFile);
  ASSERT_TRUE(root.loadTheme(location, nullptr));
  ITheme* application = root.getTheme();
  ASSERT_NE(application, nullptr);
  {
    CurrentTheme theme({"Other"});
    EXPECT_EQ(device->getClassIcon(), application->getImage("ClassIcon:AudioDevice:A-B"));
  }
}

TEST(PlugInCategory, CategoryIconTriesTheTopSubCategoryThenTheCategory) {
  // Two of the names are traps: "ClassIcon:" would match an empty category, and
  // "ClassIcon:Effects:Reverb/Hall" would match an uncut sub-category. For "Reverb/Hall" the
  // look-up tries "ClassIcon:Effects:Reverb", finds nothing and falls back to "ClassIcon:Effects".
  CurrentTheme theme({"ClassIcon:", "ClassIcon:Effects", "ClassIcon:Effects:Delay", "ClassIcon:Effects:Reverb/Hall"});
  ASSERT_NE(theme.theme, nullptr);
  struct Case {
    const char* category;
    const char* subCategory;
    const char* expected;  // null: no icon
  };
  const Case cases[] = {
      {"Effects", "Delay/Tape", "ClassIcon:Effects:Delay"},
      {"Effects", "Delay", "ClassIcon:Effects:Delay"},
      {"Effects", "Reverb/Hall", "ClassIcon:Effects"},  // only the first segment is looked up, "/" kept
      {"Effects", "", "ClassIcon:Effects"},
      {"Instruments", "Synth", nullptr},
      {"", "", nullptr},  // never "ClassIcon:" even though the theme has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " / " + c.subCategory);
    Held<PlugInCategory> category(new PlugInCategory(text(c.category), text(c.subCategory), String()));
    EXPECT_EQ(category->getCategoryIcon(), c.expected != nullptr ? theme.image(c.expected) : nullptr);
  }
}

TEST(PlugInClass, EqualityIsTheClassIDAndTheCategoryPair) {
  Held<PlugInClass> a(new PlugInClass(testClass(1), text("One"), text("AudioDevice")));
  Held<PlugInClass> sameID(new PlugInClass(testClass(1), text("Other name"), text("MidiDevice")));
  Held<PlugInClass> sameName(new PlugInClass(testClass(2), text("One"), text("AudioDevice")));
  Held<PlugInCategory> category(new PlugInCategory(text("AudioDevice"), String(), String()));
  EXPECT_TRUE(a->equals(*sameID));
  EXPECT_FALSE(a->equals(*sameName));
  // Both sides have the category "AudioDevice" and no sub-category, yet a class and a category
  // aren't equal.
  EXPECT_FALSE(a->equals(*category));
  EXPECT_TRUE(a->equals(*a));

  Held<PlugInCategory> titled(new PlugInCategory(text("AudioDevice"), String(), text("Audio")));
  Held<PlugInCategory> sub(new PlugInCategory(text("AudioDevice"), text("ASIO"), String()));
  EXPECT_TRUE(category->equals(*titled)) << "the title does not count";
  EXPECT_FALSE(category->equals(*sub));
  EXPECT_EQ(displayName(titled.get()), "Audio");
  EXPECT_EQ(displayName(sub.get()), "ASIO");
  EXPECT_EQ(displayName(category.get()), "AudioDevice");

  Held<PlugInClass> copy(static_cast<PlugInClass*>(a->clone()));
  EXPECT_TRUE(copy->equals(*a));
  // Equality looks at the ID alone for classes, so the copied name needs a check of its own.
  EXPECT_EQ(textOf(copy->getName()), "One");
}

// Rank decides first: "First" has -1 and "Alpha" 1, so they take the ends. Within rank 0, category
// A precedes B, and "Drums" precedes "Synth". The three classes under "Synth" then go by display
// name: Aardvark, Beta, Titled. Comparing whole sub-categories would put "Synth/Bass" before
// "Synth/Pads", and so Titled before Beta.
TEST(PlugInClass, SortedByRankCategoryTopSubCategoryThenDisplayName) {
  ObjectArray sorted;
  sorted.setOwning(true);
  // Added in an order that no single key would sort.
  sorted.addSorted(new RankedClass("Zeta", "B", "", 0));
  sorted.addSorted(new RankedClass("Alpha", "B", "", 1));
  sorted.addSorted(new RankedClass("Beta", "A", "Synth/Pads", 0));
  sorted.addSorted(new RankedClass("Alpha", "A", "Synth/Bass", 0, "Titled"));
  sorted.addSorted(new RankedClass("Gamma", "A", "Drums", 0));
  sorted.addSorted(new RankedClass("Aardvark", "A", "Synth", 0));
  sorted.addSorted(new RankedClass("First", "Z", "", -1));
  std::vector<std::string> names;
  for (int i = 0; i < sorted.count(); ++i) {
    names.push_back(displayName(sorted.at(i)));
  }
  const std::vector<std::string> expected = {"First", "Gamma", "Aardvark", "Beta", "Titled", "Zeta", "Alpha"};
  EXPECT_EQ(names, expected);

  Held<PlugInCategory> other(new PlugInCategory(text("A"), String(), String()));
  const Object* first = sorted.at(0);
  EXPECT_EQ(first->compare(*first), 0);
  // Addresses differ from run to run, so the expected sign is worked out from the two pointers.
  EXPECT_EQ(first->compare(*other), other.get() < first ? 1 : -1) << "another class orders by address";
}

TEST(PlugInClass, StorageRoundTripAndNothingForAnEmptyClass) {
  Held<PlugInClass> empty(new PlugInClass);
  Held<Attributes> stored(new Attributes);
  EXPECT_TRUE(empty->save(Storage(*stored)));
  EXPECT_TRUE(stored->isEmpty()) << "a null ID and empty texts write nothing";
  // Starts with an ID and texts so that the load has something to clear: absent entries reset the
  // fields instead of leaving them as they were.
  Held<PlugInClass> loaded(new PlugInClass(testClass(9), text("x"), text("y")));
  EXPECT_TRUE(loaded->load(Storage(*stored)));
  EXPECT_EQ(loaded->getClassID(), UID{});
  EXPECT_TRUE(loaded->getName().isEmpty());

  Held<RankedClass> full(new RankedClass("Echo", "Effects", "Delay/Tape", 4, "Tape Echo"));
  Held<PlugInClass> withID(new PlugInClass(testClass(3), text("Echo"), text("Effects")));
  Held<Attributes> written(new Attributes);
  withID->save(Storage(*written));
  String uidText;
  EXPECT_EQ(textOf(written->getString("classID")), textOf(formatUID(testClass(3), uidText)));
  EXPECT_FALSE(written->contains("subCategory"));

  // Saved over the attributes that already hold the ID of the other class. This object's ID is
  // null and writes nothing, so the earlier "classID" survives and the loaded class combines ID 3
  // with the sub-category "Delay/Tape".
  full->save(Storage(*written));
  Held<PlugInClass> back(new PlugInClass);
  back->load(Storage(*written));
  EXPECT_EQ(back->getClassID(), testClass(3));
  EXPECT_EQ(textOf(back->getSubCategory()), "Delay/Tape");
  EXPECT_EQ(displayName(back.get()), "Echo") << "title and rank are not stored";
  EXPECT_EQ(back->getOrder(), 0);

  // Text that can't be parsed gives a null ID; the ID 3 from the previous load isn't kept.
  written->setStringValue("classID", text("not a uid"));
  back->load(Storage(*written));
  EXPECT_EQ(back->getClassID(), UID{});
}

TEST(PlugInClass, VendorFromOwnAttributesElseFromThePlugInManager) {
  RegisteredClasses classes({{testClass(20), "AudioDevice", "Vended", "", {{"Class:Vendor", "Corvel"}}},
                             {testClass(21), "AudioDevice", "Anonymous"}});
  // None of these three has attributes of its own, so the vendor is looked up by class ID. A class
  // registered without a vendor and an ID that isn't registered both give an empty text.
  Held<PlugInClass> known(new PlugInClass(testClass(20), text("Vended"), text("AudioDevice")));
  Held<PlugInClass> silent(new PlugInClass(testClass(21), text("Anonymous"), text("AudioDevice")));
  Held<PlugInClass> unknown(new PlugInClass(testClass(22), text("Nobody"), text("AudioDevice")));
  EXPECT_EQ(textOf(known->getVendor()), "Corvel");
  EXPECT_EQ(textOf(silent->getVendor()), "");
  EXPECT_EQ(textOf(unknown->getVendor()), "");

  // Its class ID is null and not among those registered above, so "Maker" can only come from its
  // own attributes.
  Held<RankedClass> own(new RankedClass("Own", "AudioDevice", "", 0));
  own->giveVendor("Maker");
  EXPECT_EQ(textOf(own->getVendor()), "Maker");
  Held<PlugInClass> copy(static_cast<PlugInClass*>(own->clone()));
  // Compares pointers, not contents: a change made through one object's attributes would show in
  // the other.
  EXPECT_EQ(copy->getAttributes(), own->getAttributes()) << "a clone shares the attributes";

  IPlugInClassDescription* description = QELGetPlugInManager()->getClassDescription(testClass(20));
  ASSERT_NE(description, nullptr);
  Held<PlugInClass> described(new PlugInClass(*description));
  EXPECT_EQ(described->getClassID(), testClass(20));
  EXPECT_EQ(textOf(described->getName()), "Vended");
  EXPECT_EQ(textOf(described->getCategory()), "AudioDevice");
}

}  // namespace
}  // namespace QEL
