// The plug-in presentation: records per class, the folder operations over
// the plug-in manager's classes, its settings document and module hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/plugins/folderpath.h"
#include "app/plugins/plugininfo.h"
#include "app/plugins/pluginpresentation.h"
#include "app/plugins/sortfolderlist.h"
#include "app/plugins/tests/plugintesting.h"
#include "foundation/messaging/signalsink.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/urls/url.h"
#include "foundation/values/boxedstring.h"
#include "qel/classfilter.h"
#include "qel/objecttable.h"
#include "qel/refcountedobject.h"
#include "qel/systemservice.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using PlugInTesting::fileUrl;
using PlugInTesting::readFile;
using PlugInTesting::RegisteredClasses;
using PlugInTesting::testClass;
using PlugInTesting::text;
using PlugInTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;
using PlugInfo = PluginPresentation::PlugInfo;

// A presentation on a document of the test's folder, restored as the
// process-wide one is. It stores itself when it goes, as the real one does.
class Presentation {
 public:
  // The two releases give up the references from new, and they must follow the constructor call,
  // where the presentation takes its own. The result of restoreSettings() is kept in a member
  // because a constructor can't return it, and some tests expect it to be false.
  Presentation(const std::string& document, const std::string& defaults) {
    // Held by the presentation: made on the heap.
    auto* documentUrl = new Url(fileUrl(document));
    auto* defaultsUrl = new Url(fileUrl(defaults));
    object = new PluginPresentation(documentUrl->asUrl(), defaultsUrl->asUrl());
    documentUrl->release();
    defaultsUrl->release();
    restored = object->restoreSettings();
  }
  // A copy would release the same presentation a second time.
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;
  // The fixture's temporary folder outlives a wrapper declared in the test body, so the final
  // store still finds its directory. Tests that open the same document again in sequence close the
  // first wrapper's block beforehand.
  ~Presentation() { object->release(); }
  PluginPresentation* operator->() const { return object; }

  std::string sortPath(const UID& classID) const {
    String path;
    object->getSortPath(path, classID);
    return textOf(path);
  }
  std::string favoritePath(const UID& classID) const {
    String path;
    object->getFavoritePath(path, classID);
    return textOf(path);
  }
  // A null iterator counts as an empty list. The iterator is released here, but the entries it
  // hands out are not. Sorting makes the expected lists independent of the order in which folders
  // were added.
  std::vector<std::string> folders(bool favorites, const char* category) const {
    IIterator* iterator = favorites ? object->newFavoriteFolderIterator(text(category))
                                    : object->newSortFolderIterator(text(category));
    std::vector<std::string> entries;
    while (iterator != nullptr && !iterator->done()) {
      // An entry of another type is skipped; the loop still advances, since nextObject() has
      // already been called.
      auto* entry = castObject<Boxed::String>(iterator->nextObject());
      if (entry != nullptr) {
        entries.push_back(textOf(entry->getText()));
      }
    }
    if (iterator != nullptr) {
      iterator->release();
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  PluginPresentation* object;
  // What restoreSettings() returned. It is true for a missing document and false for one that
  // exists but fails to load.
  bool restored = false;
};

class PluginPresentationTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture object per test, so each one starts with a folder, and
  // therefore a document, of its own.
  std::string documentPath() const { return folder / "PluginPresentation.settings"; }
  std::string defaultsPath() const { return folder / "defaults.settings"; }

  // The default document: the header version and records with sort paths.
  void writeDefaults(int version, const std::vector<std::pair<UID, const char*>>& sortPaths) {
    // The version matters as much as the records: a document first stored by these tests has
    // version 1, and the defaults are merged only when theirs is higher.
    auto* defaults = new XmlSettings(String());
    defaults->setVersion(version);
    for (const auto& [classID, path] : sortPaths) {
      auto* info = new PlugInfo(classID);
      info->setSortPath(text(path));
      // kAdopt hands the record over to the settings, which is why there is no release for it,
      // unlike for the settings object below.
      defaults->getAttributes(text("plugins"))->queueObject(MutableCString(), info, AttributeFlags::kAdopt);
    }
    Url location = fileUrl(defaultsPath());
    // A failed ASSERT returns from the function it stands in, so this helper has to be void.
    ASSERT_TRUE(defaults->saveFile(location));
    defaults->release();
  }

  TemporaryFolder folder{"gearbay-presentation"};
};

// Records the messages of the "QEL.PlugIns" group.
class PlugInsObserver final : public RefCountedObject<IObserver> {
 public:
  // Made on the heap because it is reference counted; the test that calls this releases the object
  // itself.
  static PlugInsObserver* make() { return new PlugInsObserver; }
  // Flattens a message into one line, the ID followed by its arguments separated by spaces, so
  // that a test can compare whole messages as text. An argument that isn't a string becomes "?",
  // which keeps the number of arguments visible.
  void notify(ISubject*, IMessage* message) override {
    std::string entry = message->getID();
    for (int i = 0; i < message->getArgCount(); ++i) {
      const VariantRecord& argument = message->getArg(i);
      entry += " ";
      entry += argument.valueType() == VariantRecord::kString ? textOf(String(argument.string)) : "?";
    }
    received.push_back(entry);
  }
  std::vector<std::string> received;
};

// A constant clock, so the recorded usage time can be compared exactly.
int64_t fixedTime(void*) { return 1234567; }

// Categories "Instrument" and "Effect" with sub-categories and folder attributes.
const std::vector<PlugInTesting::TestClass> kClasses = {
    {testClass(1), "Instrument", "Synth One", "Instrument/Synth"},
    {testClass(2), "Instrument", "Synth Two", "Instrument/Synth", {{"Class:Folder", "Instrument/Synth/Pads"}}},
    {testClass(3), "Instrument", "Pad", "Instrument/Synth", {{"Class:Folder", "Pads"}}},
    {testClass(4), "Instrument", "Plain", "Synth"},
    {testClass(5), "Effect", "Echo", "Delay"},
    {testClass(6), "Effect", "Tape", "Delay"},
};

// A leading category is cut off: "Instrument/Synth" gives "Synth" and "Instrument/Synth/Pads"
// gives "Synth/Pads". The folder attribute wins over the sub-category, and "Pads" is taken whole
// because it has no such prefix. The sub-category of class 4 doesn't begin with its category, so
// its path is empty.
TEST_F(PluginPresentationTest, DefaultSortPathsComeFromSubCategoryAndFolderAttribute) {
  RegisteredClasses classes(kClasses);
  Presentation presentation(documentPath(), defaultsPath());
  const std::pair<UID, const char*> cases[] = {
      {testClass(1), "Synth"}, {testClass(2), "Synth/Pads"}, {testClass(3), "Pads"},
      {testClass(4), ""},      {testClass(99), ""},  // unknown to the plug-in manager
  };
  for (const auto& [classID, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(presentation.sortPath(classID), expected);
  }
  EXPECT_EQ(presentation->getInfos().count(), 0) << "asking creates no record";

  // Stored paths are normalized: outer slashes go and a double slash counts as one.
  presentation->setSortPath(testClass(1), text("/A//B/"));
  EXPECT_EQ(presentation.sortPath(testClass(1)), "A/B");
  // Setting a flag creates the record. If its sort path began empty, marking a class would
  // silently move it out of its default folder.
  presentation->setMarked(testClass(2), true);
  EXPECT_EQ(presentation.sortPath(testClass(2)), "Synth/Pads") << "a new record starts at the default path";
}

TEST_F(PluginPresentationTest, FlagsFavouritesAttributesAndUsage) {
  RegisteredClasses classes(kClasses);
  Presentation presentation(documentPath(), defaultsPath());
  const UID echo = testClass(5);
  EXPECT_FALSE(presentation->isMarked(echo));
  EXPECT_FALSE(presentation->isFiltered(echo));

  presentation->setMarked(echo, true);
  presentation->setFiltered(echo, true);
  presentation->setFavorite(echo, true, text("Live/Delays"));
  EXPECT_TRUE(presentation->isMarked(echo));
  EXPECT_TRUE(presentation->isFiltered(echo));
  EXPECT_TRUE(presentation->isFavorite(echo));
  EXPECT_EQ(presentation.favoritePath(echo), "Live/Delays");
  // Clearing the favourite also clears the path, and the path passed along with false is dropped.
  presentation->setFavorite(echo, false, text("ignored"));
  EXPECT_FALSE(presentation->isFavorite(echo));
  EXPECT_EQ(presentation.favoritePath(echo), "");
  presentation->setMarked(echo, false);
  EXPECT_FALSE(presentation->isMarked(echo));
  EXPECT_TRUE(presentation->isFiltered(echo)) << "each flag on its own";

  Variant value;
  EXPECT_FALSE(presentation->getAttribute(value, echo, "colour"));
  // Class 6 has no record yet, and a removal must not leave an empty one behind to be stored.
  presentation->removeAttribute(testClass(6), "colour");
  EXPECT_EQ(presentation->findInfo(testClass(6)), nullptr) << "removing makes no record";
  value.setInt(7);
  presentation->setAttribute(echo, "colour", value);
  // A separate variant, so that the 7 can only come from the presentation and not be left over
  // from the call above.
  Variant read;
  EXPECT_TRUE(presentation->getAttribute(read, echo, "colour"));
  EXPECT_EQ(read.intValue, 7);
  presentation->removeAttribute(echo, "colour");
  EXPECT_FALSE(presentation->getAttribute(read, echo, "colour"));

  // Usage: the clock's value, and the group hears of it for known classes.
  QELSetSystemTimeFunction(&fixedTime, nullptr);
  PlugInsObserver* observer = PlugInsObserver::make();
  SignalSink sink(Ids::QELPlugIns, observer);
  ASSERT_TRUE(sink.enable(true));
  presentation->markUsed(echo);
  // Records the time but sends no message, so the observer ends up with exactly one entry, the one
  // for "Effect".
  presentation->markUsed(testClass(98));
  // The observer is released at the end of the test while the sink is still in scope, so delivery
  // is switched off first.
  sink.enable(false);
  QELSetSystemTimeFunction(nullptr, nullptr);
  EXPECT_EQ(presentation->getLastUsage(echo), 1234567);
  EXPECT_EQ(presentation->getLastUsage(testClass(98)), 1234567) << "an unknown class is recorded all the same";
  EXPECT_EQ(presentation->getLastUsage(testClass(97)), 0);
  EXPECT_EQ(observer->received, std::vector<std::string>{"PluginPresentationChanged usageChanged Effect"});
  observer->release();
}

TEST_F(PluginPresentationTest, RemovingASortFolderLiftsItsClassesToTheParent) {
  RegisteredClasses classes(kClasses);
  Presentation presentation(documentPath(), defaultsPath());
  // The two paths share the letter "A" but not a folder. Removing "A" must work on whole segments:
  // "A/B" is affected, "AB" is not.
  presentation->setSortPath(testClass(5), text("A/B"));
  presentation->setSortPath(testClass(6), text("AB"));
  for (const char* name : {"A", "A/B", "AB", "C"}) {
    presentation->addSortFolder(text("Effect"), text(name));
  }
  presentation->addSortFolder(text("Effect"), text("/C/"));
  EXPECT_EQ(presentation.folders(false, "Effect"), (std::vector<std::string>{"A", "A/B", "AB", "C"}))
      << "added once, normalized";

  // Takes the listed sub-folder "A/B" with it. The class in "A/B" lands at the top level, the
  // parent of "A", and doesn't keep the "B".
  presentation->removeSortFolder(text("Effect"), text("A"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "");
  EXPECT_EQ(presentation.sortPath(testClass(6)), "AB");
  EXPECT_EQ(presentation.folders(false, "Effect"), (std::vector<std::string>{"AB", "C"}));

  presentation->setSortPath(testClass(5), text("C/D/E"));
  // "C/D" was not added to the list, yet the class below it is lifted: the operation goes by the
  // sort paths of the classes as well as by the list. The class was in "C/D/E" and goes to "C", so
  // the "E" is lost.
  presentation->removeSortFolder(text("Effect"), text("C/D"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "C") << "to the parent of the removed folder";
  EXPECT_FALSE(presentation->isFavorite(testClass(5))) << "sort folders leave favourites alone";
}

TEST_F(PluginPresentationTest, MovingAndRenamingCarryClassesAndSubFolders) {
  RegisteredClasses classes(kClasses);
  Presentation presentation(documentPath(), defaultsPath());
  presentation->setSortPath(testClass(5), text("A/B"));
  presentation->setSortPath(testClass(6), text("A"));
  presentation->addSortFolder(text("Effect"), text("A"));
  presentation->addSortFolder(text("Effect"), text("A/B"));

  // The target is normalized to "C/D", then the leading "A" of each path is replaced by it: "A"
  // becomes "C/D" and "A/B" becomes "C/D/B". The intermediate folder "C" gets no list entry from
  // this.
  presentation->moveSortFolder(text("Effect"), text("A"), text("/C//D"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "C/D/B");
  EXPECT_EQ(presentation.sortPath(testClass(6)), "C/D");
  EXPECT_EQ(presentation.folders(false, "Effect"), (std::vector<std::string>{"C/D", "C/D/B"}));

  // The new name replaces only the last segment, so "C/D/B" turns into "C/D/Z" under the same
  // parent.
  presentation->renameSortFolder(text("Effect"), text("C/D/B"), text("Z"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "C/D/Z");
  EXPECT_EQ(presentation.folders(false, "Effect"), (std::vector<std::string>{"C/D", "C/D/Z"}));

  // "C" has no list entry of its own here, but the folders and classes below it still follow:
  // "C/D/Z" becomes "Top/D/Z".
  presentation->renameSortFolder(text("Effect"), text("C"), text("Top"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "Top/D/Z");

  // The target lies inside the folder being moved. Replacing the prefix would nest "Top" below
  // itself, so both the class paths and the list stay as they are.
  presentation->moveSortFolder(text("Effect"), text("Top"), text("Top/D/Inner"));
  EXPECT_EQ(presentation.sortPath(testClass(5)), "Top/D/Z") << "a folder does not move into itself";
  EXPECT_EQ(presentation.folders(false, "Effect"), (std::vector<std::string>{"Top", "Top/D", "Top/D/Z"}));

  // "has": listed folders, and folders that classes are in without a list entry.
  presentation->setSortPath(testClass(6), text("Unlisted"));
  EXPECT_TRUE(presentation->hasSortFolder(text("Effect"), text("Top/D")));
  EXPECT_TRUE(presentation->hasSortFolder(text("Effect"), text("Unlisted")));
  // Unlike adding and moving, the query doesn't normalize its argument, so callers must pass a
  // path in its normal form.
  EXPECT_FALSE(presentation->hasSortFolder(text("Effect"), text("/Unlisted/"))) << "compared as given";
  EXPECT_FALSE(presentation->hasSortFolder(text("Instrument"), text("Unlisted")));
  // Class 2 has no record at this point. Its default path from the folder attribute is enough for
  // the folder to exist.
  EXPECT_TRUE(presentation->hasSortFolder(text("Instrument"), text("Synth/Pads"))) << "a default path";
}

TEST_F(PluginPresentationTest, FavouriteFolderOperationsMakeTheMovedClassesFavourites) {
  RegisteredClasses classes(kClasses);
  Presentation presentation(documentPath(), defaultsPath());
  presentation->setFavorite(testClass(5), true, text("Live/Delays"));
  presentation->addFavoriteFolder(text("Effect"), text("Live"));
  presentation->addFavoriteFolder(text("Effect"), text("Live/Delays"));

  // The rename rewrites the class path from "Live/Delays" to "Stage/Delays" along with both list
  // entries, and the class must still be a favourite afterwards.
  presentation->renameFavoriteFolder(text("Effect"), text("Live"), text("Stage"));
  EXPECT_EQ(presentation.favoritePath(testClass(5)), "Stage/Delays");
  EXPECT_TRUE(presentation->isFavorite(testClass(5)));
  EXPECT_EQ(presentation.folders(true, "Effect"), (std::vector<std::string>{"Stage", "Stage/Delays"}));
  EXPECT_TRUE(presentation->hasFavoriteFolder(text("Effect"), text("Stage/Delays")));
  EXPECT_EQ(presentation.folders(false, "Effect"), std::vector<std::string>{}) << "the sort folders are apart";

  // The class moves up to "Stage" and remains a favourite. Only setFavorite() with false takes the
  // flag away.
  presentation->removeFavoriteFolder(text("Effect"), text("Stage/Delays"));
  EXPECT_EQ(presentation.favoritePath(testClass(5)), "Stage");
  EXPECT_TRUE(presentation->isFavorite(testClass(5)));
  EXPECT_FALSE(presentation->isFavorite(testClass(6))) << "classes outside the folder are untouched";
}

TEST_F(PluginPresentationTest, SettingsRoundTripKeepsRecordsFoldersAndDuplicates) {
  {
    // No classes are registered in this test: records and folder lists are kept by class ID and
    // category text, without the plug-in manager.
    Presentation presentation(documentPath(), defaultsPath());
    EXPECT_TRUE(presentation.restored) << "a missing file is an empty presentation";
    presentation->setSortPath(testClass(1), text("Keys/Vintage"));
    presentation->setFavorite(testClass(1), true, text("Best"));
    presentation->setFiltered(testClass(2), true);
    Variant colour;
    colour.setString(text("red"));
    presentation->setAttribute(testClass(2), "colour", colour);
    presentation->addSortFolder(text("Instrument"), text("Keys"));
    presentation->addSortFolder(text("Instrument"), text("Empty"));
    presentation->addFavoriteFolder(text("Instrument"), text("Best"));
    // An empty category is a key like others and keeps a folder list of its own through the round
    // trip.
    presentation->addSortFolder(text(""), text("Loose"));
    ASSERT_TRUE(presentation->storeSettings());
  }
  // The raw text is searched for the two type names, because records and folder lists are written
  // as objects under them.
  const std::string stored = readFile(documentPath());
  EXPECT_NE(stored.find("PlugInInfo"), std::string::npos);
  EXPECT_NE(stored.find("PlugInFolderList"), std::string::npos);

  Presentation again(documentPath(), defaultsPath());
  ASSERT_TRUE(again.restored);
  EXPECT_EQ(again.sortPath(testClass(1)), "Keys/Vintage");
  EXPECT_EQ(again.favoritePath(testClass(1)), "Best");
  EXPECT_TRUE(again->isFavorite(testClass(1)));
  EXPECT_TRUE(again->isFiltered(testClass(2)));
  Variant colour;
  ASSERT_TRUE(again->getAttribute(colour, testClass(2), "colour"));
  EXPECT_EQ(textOf(String(colour.string)), "red");
  EXPECT_EQ(again.folders(false, "Instrument"), (std::vector<std::string>{"Empty", "Keys"}));
  EXPECT_EQ(again.folders(true, "Instrument"), std::vector<std::string>{"Best"});
  EXPECT_EQ(again.folders(false, ""), std::vector<std::string>{"Loose"});

  // A file with two records of one class keeps both; look-ups find the first.
  auto* second = new PlugInfo(testClass(1));
  second->setSortPath(text("Second"));
  // Added straight to the array, because setSortPath() would find the existing record and change
  // it. The count is then 3: classes 1 and 2 plus this duplicate. The array is exposed as const,
  // hence the cast.
  const_cast<ObjectArray&>(again->getInfos()).add(second);
  ASSERT_TRUE(again->storeSettings());
  Presentation third(documentPath(), defaultsPath());
  EXPECT_EQ(third->getInfos().count(), 3);
  EXPECT_EQ(third.sortPath(testClass(1)), "Keys/Vintage");

  // A reload replaces the records. If it appended them, the count would grow to 6.
  third->reload();
  EXPECT_EQ(third->getInfos().count(), 3);
  third->resetAll();
  EXPECT_EQ(third->getInfos().count(), 0);
  EXPECT_EQ(third->findInfo(testClass(1)), nullptr);
}

TEST_F(PluginPresentationTest, NewerDefaultsGiveTheirSortPathsOnce) {
  RegisteredClasses classes(kClasses);
  {
    Presentation user(documentPath(), defaultsPath());
    user->setSortPath(testClass(1), text("Mine"));
    // Class 4 isn't in the defaults written below, so its path shows whether the merge leaves
    // other records alone.
    user->setSortPath(testClass(4), text("Untouched"));
    user->setFiltered(testClass(1), true);
    ASSERT_TRUE(user->storeSettings());  // "format" version 1
  }
  // Written only after the first presentation is gone, so the stored document has version 1 and
  // the merge can happen when it is next opened. Class 5 has no record there, so the merge has to
  // create one.
  writeDefaults(3, {{testClass(1), "Shipped"}, {testClass(5), "Shipped/Delays"}});

  {
    Presentation merged(documentPath(), defaultsPath());
    ASSERT_TRUE(merged.restored);
    EXPECT_EQ(merged->getFormatVersion(), 3);
    EXPECT_EQ(merged.sortPath(testClass(1)), "Shipped");
    EXPECT_TRUE(merged->isFiltered(testClass(1))) << "only the sort path is merged";
    EXPECT_EQ(merged.sortPath(testClass(4)), "Untouched");
    EXPECT_EQ(merged.sortPath(testClass(5)), "Shipped/Delays");
    // With the document now stored at version 3, the defaults are no longer newer. The next start
    // must keep this path and not bring "Shipped" back.
    merged->setSortPath(testClass(1), text("Moved again"));
    ASSERT_TRUE(merged->storeSettings());  // now version 3
  }
  Presentation later(documentPath(), defaultsPath());
  EXPECT_EQ(later.sortPath(testClass(1)), "Moved again") << "the merge happens once";
}

TEST_F(PluginPresentationTest, EmptyDefaultsChangeNothing) {
  {
    Presentation user(documentPath(), defaultsPath());
    user->setSortPath(testClass(1), text("Mine"));
    ASSERT_TRUE(user->storeSettings());
  }
  // Version 5 is higher than the document's 1, but without records there is nothing to merge and
  // the document's version isn't raised.
  writeDefaults(5, {});
  Presentation presentation(documentPath(), defaultsPath());
  EXPECT_EQ(presentation->getFormatVersion(), 1);
  EXPECT_EQ(presentation.sortPath(testClass(1)), "Mine");
}

// The first text breaks off in the middle of a tag; the second is well formed but carries another
// name. Both must count as a failed load, unlike a missing file.
TEST_F(PluginPresentationTest, ADocumentThatFailsToLoadIsNeverOverwritten) {
  struct Case {
    const char* label;
    const char* content;
  };
  const Case cases[] = {
      {"damaged", "<Settings name=\"PluginPresentation\" version=\"1\"><Section path=\"plu"},
      {"another document", "<Settings name=\"Other\" version=\"1\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(documentPath()) << c.content;
    // These defaults are newer and hold a record, so they would be merged if the load had
    // succeeded. The count of 0 below shows that the merge is skipped as well.
    writeDefaults(3, {{testClass(1), "Shipped"}});
    Presentation presentation(documentPath(), defaultsPath());
    EXPECT_FALSE(presentation.restored);
    EXPECT_TRUE(presentation->hasUnloadedDocument());
    EXPECT_EQ(presentation->getInfos().count(), 0) << "neither the file nor the defaults are read";
    // Gives the presentation something to store, so that the refusal can't be put down to having
    // no changes.
    presentation->setSortPath(testClass(1), text("New"));
    EXPECT_FALSE(presentation->storeSettings()) << "the refusal is reported";
    EXPECT_EQ(readFile(documentPath()), c.content);
  }

  // Once the file is readable again a reload picks it up and stores work.
  std::ofstream(documentPath()) << "broken";
  Presentation broken(documentPath(), defaultsPath());
  // A missing document loads as an empty one, so removing the broken file is enough for the reload
  // to succeed and lift the ban on storing.
  std::filesystem::remove(documentPath());
  broken->reload();
  EXPECT_FALSE(broken->hasUnloadedDocument());
  EXPECT_TRUE(broken->storeSettings());
}

TEST_F(PluginPresentationTest, AFailedSaveIsReported) {
  // A regular file stands where the path needs a directory, so the save fails whatever rights the
  // test runs with.
  std::ofstream(folder / "occupied") << "a file where the folder should be";
  Presentation presentation(folder / "occupied/PluginPresentation.settings", defaultsPath());
  presentation->setSortPath(testClass(1), text("A"));
  EXPECT_FALSE(presentation->storeSettings());
}

// A service that joins the presentation in the object table.
class JoinedService final : public RefCountedObject<IUnknown> {
 public:
  static IUnknown* get() { return &instance(); }
  // Only counts the call. The service itself stays, so the test can tell how often it was told to
  // let go.
  static void forget() { ++forgotten; }
  // Made on first use and not deleted, so the pointer remains valid while other static objects are
  // destroyed at the end of the process.
  static JoinedService& instance() {
    static JoinedService* const service = new JoinedService;
    return *service;
  }
  static inline int forgotten = 0;
};
constexpr UID kJoinedServiceID = makeUID(0x11111111, 0x2222, 0x3333, 0x4444, 0x555555555555);
// The initializer runs before the tests start, so the service is registered by the time
// initPluginPresentation() publishes the list. The variable exists only to make that call happen,
// hence the attribute.
[[maybe_unused]] const bool joinedServiceAdded =
    addPublishedPlugInService({&JoinedService::get, &JoinedService::forget, kJoinedServiceID, "JoinedService"});

TEST(PluginPresentationHooks, PublishTheServicesAndInstallTheClassFilter) {
  // The process-wide presentation keeps its file in the build folder: it is
  // stored once more when the process ends, after any temporary folder is gone.
  const std::filesystem::path settings = std::filesystem::current_path() / "pluginpresentation-hooks";
  // A document left by an earlier run would have class 5 filtered, and the first check of the
  // filter below would fail.
  std::filesystem::remove_all(settings);
  // Must come before the start, when the process-wide presentation is made and gets its location.
  // The override is taken back right after, so it doesn't reach later tests.
  QELSetSystemFolder(SystemFolder::kAppSettings, settings.c_str());
  RegisteredClasses classes(kClasses);

  ASSERT_TRUE(initPluginPresentation());
  QELSetSystemFolder(SystemFolder::kAppSettings, nullptr);
  IObjectTable* table = QELGetObjectTable();
  IUnknown* published = table->getObjectByName("PluginPresentation");
  ASSERT_NE(published, nullptr);
  EXPECT_TRUE(isSameObject(published, PluginPresentation::instance()));
  EXPECT_EQ(PluginPresentation::instance(), PluginPresentation::instance()) << "made once";
  EXPECT_TRUE(isSameObject(table->getObjectByClass(IPluginPresentation::iid), published));
  EXPECT_EQ(table->getObjectByName("JoinedService"), JoinedService::get());

  IClassFilterHost* host = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(kClassFilterHostClass, IClassFilterHost::iid,
                                                  reinterpret_cast<void**>(&host)),
            kResultOk);
  // Asked before and after the flag is set on the presentation, so the answer is shown to follow
  // it and not to be fixed.
  EXPECT_FALSE(host->isClassFiltered(testClass(5)));
  PluginPresentation::instance()->setFiltered(testClass(5), true);
  EXPECT_TRUE(host->isClassFiltered(testClass(5))) << "the host asks the presentation";

  // The counter belongs to the whole process, so the test compares with its value just before the
  // exit and not with 1.
  const int forgottenBefore = JoinedService::forgotten;
  exitPluginPresentation();
  EXPECT_EQ(table->getObjectByName("PluginPresentation"), nullptr);
  EXPECT_EQ(table->getObjectByName("JoinedService"), nullptr);
  EXPECT_EQ(JoinedService::forgotten, forgottenBefore + 1);
  // The presentation outlives the exit, and its flag for class 5 hasn't been cleared. The answer
  // can therefore be false only because the host no longer asks it.
  EXPECT_FALSE(host->isClassFiltered(testClass(5))) << "the filter is detached";
  host->release();

  // A second start publishes the same presentation again.
  ASSERT_TRUE(initPluginPresentation());
  EXPECT_NE(table->getObjectByName("PluginPresentation"), nullptr);
  // Withdraws the services again, so the object table doesn't keep them for tests that run later
  // in the same process.
  exitPluginPresentation();
}

}  // namespace
}  // namespace QEL
