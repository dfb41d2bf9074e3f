// The keyboard option pages: the schemes offered, chosen, remembered,
// imported and exported, and the shortcut list written as HTML.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/components/rootcomponent.h"
#include "app/options/commandeditoroption.h"
#include "app/options/commandschemeoption.h"
#include "app/parameters/parameterinterface.h"
#include "app/tests/componenttesting.h"
#include "foundation/containers/stringdictionary.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/xmlarchive.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlwithtitle.h"
#include "foundation/storage/memorystreamobject.h"
#include "qel/commands.h"
#include "qel/locale.h"
#include "qel/refcountedobject.h"
#include "qel/system.h"
#include "qel/filesystem.h"
#include "qel/menus.h"
#include "qel/presenter.h"
#include "qel/systemservice.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace QEL {
namespace {

using ComponentTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;

// A new stream (one reference) holding the text, positioned at its start.
MemoryStreamObject* streamOf(const std::string& text) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  stream->write(text.data(), static_cast<int>(text.size()));
  // Writing leaves the position at the end, so a reader would find nothing without this step back.
  stream->seek(0, IByteStream::kSeekSet);
  return stream;
}

std::string bytesOf(MemoryStreamObject& stream) {
  // The length is passed along because the stream's data need not end in a null character.
  return std::string(static_cast<const char*>(stream.getData()), size_t(stream.getLength()));
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The smallest useful mapping file: one category, one command, one key. The name and key differ
// between files, so a test can tell from either which file was loaded.
std::string commandFile(const char* name, const char* key) {
  return std::string("<Commands name=\"") + name +
         "\"><Category name=\"Test Keys\" title=\"Test Keys\">"
         "<Command name=\"Play\" title=\"Play\"><Key>" +
         key + "</Key></Command></Category></Commands>";
}

Url fileUrl(const std::string& path) {
  Url url;
  url.fromPosixPath(path.c_str(), IUrlBase::kFile);
  return url;
}

// The key of Test Keys/Play in force, as text ("" for none).
std::string playKey() {
  KeyEvent key;
  if (!QELGetCommandTable()->getKey(key, "Test Keys", "Play", 0)) {
    return "";
  }
  // A key K with the control modifier reads "K+ctrl". Other modifiers are left out of the text.
  return std::string(1, static_cast<char>(key.character)) + (key.modifiers & KeyEvent::kControl ? "+ctrl" : "");
}

// This is the name written inside the mapping file, not the title in the selector: the built-in
// scheme reads "root" here but is offered under the application's title.
std::string schemeInForce() { return textOf(String::takeOver(QELGetCommandTable()->createSchemeName(0))); }

// Resources as files: the built-in commands, a scheme list naming two
// schemes of which one exists, and a broken one; the user's settings
// folder elsewhere.
class CommandOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::instance()->enableAutoSave(false);
    // A scheme title left by an earlier test would be applied by the next CommandSchemeOption
    // constructed.
    commandSettings()->removeAll();
    QELGetHeadlessPresenter()->clear();
    std::filesystem::create_directory(resources / "schemes");
    std::filesystem::create_directory(settingsFolder);
    std::ofstream(resources / "commands.xml") << commandFile("root", "P");
    std::ofstream(resources / "schemes/classic.xml") << commandFile("Classic", "K");
    // Cut off in the middle of a tag: the file exists, so the scheme is offered, but loading it
    // fails.
    std::ofstream(resources / "schemes/broken.xml") << "<Commands name=\"Broken\"><Category";
    // The order matters, as the tests select by index: Missing drops out, which leaves the
    // built-in scheme at 0, Classic at 1 and Broken at 2.
    writeSchemeList({{"Classic", "schemes/classic.xml"}, {"Missing", "schemes/missing.xml"}, {"Broken", "schemes/broken.xml"}});
    const Url folder = [&] {
      Url url;
      url.fromPosixPath(resources.path().c_str(), IUrlBase::kFolder);
      return url;
    }();
    // Has to come before a test constructs its page, since the page reads the schemes in its
    // constructor. The local folder may go out of scope because it is copied.
    CommandOption::setResourceFolder(&folder);
    // Sends the user's mapping file to the temporary folder instead of the real settings folder.
    QELSetSystemFolder(SystemFolder::kAppSettings, settingsFolder.c_str());
    // Start from the built-in scheme.
    QELGetCommandTable()->loadCommands(fileUrl(resources / "commands.xml"), ICommandTable::kApplyScheme);
  }
  // These settings belong to the process rather than to the fixture, so they would carry over into
  // other tests and point at a folder already removed.
  void TearDown() override {
    CommandOption::setResourceFolder(nullptr);
    QELSetSystemFolder(SystemFolder::kAppSettings, nullptr);
    QELGetHeadlessPresenter()->clear();
  }

  static Attributes* commandSettings() { return Settings::instance()->getAttributes(String("Commands")); }

  void writeSchemeList(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Held<StringDictionary> schemes(new StringDictionary);
    for (const auto& [title, path] : entries) {
      schemes->set(String(title).object(), String(path).object());
    }
    Held<MemoryStreamObject> stream(MemoryStreamObject::create());
    XmlArchive archive(stream.get(), 0);
    // Saved under the same persistent name that fillSchemes passes to loadObject; with another
    // name the list would not be found.
    ASSERT_TRUE(archive.saveObject(StringDictionary::metaClass.getPersistentName(), *schemes));
    std::ofstream(resources / "commandschemes.xml") << bytesOf(*stream);
  }

  static std::vector<std::string> titles(const CommandOption& page) {
    std::vector<std::string> result;
    // Relies on getSchemeAt returning null past the last scheme to end the loop.
    for (int i = 0; page.getSchemeAt(i) != nullptr; ++i) {
      result.push_back(textOf(page.getSchemeAt(i)->getTitle()));
    }
    return result;
  }

  // Stands in for the user's pick: the change is announced, so the page's paramChanged runs.
  static void select(CommandOption& page, int index) {
    Variant value;
    value.setInt(index);
    page.getSchemeParameter()->setValue(value, true);
  }

  // Keeps the alerts and skips other requests, such as file choices, so the tests can compare the
  // exact questions asked.
  static std::vector<std::string> alerts() {
    std::vector<std::string> texts;
    PresenterRecord record;
    for (int i = 0; QELGetHeadlessPresenter()->getRecord(record, i); ++i) {
      if (record.kind == PresenterRequest::kAlert) {
        texts.emplace_back(record.text);
      }
    }
    return texts;
  }

  TemporaryFolder resources;
  // Must stay declared after resources, because members are initialized in the order of
  // declaration and this one is built from it.
  std::string settingsFolder = resources / "settings";
};

TEST_F(CommandOptionsTest, OffersTheBuiltInSchemeThenTheListedOnesWhoseFilesExist) {
  Held<CommandSchemeOption> page(new CommandSchemeOption);
  // Broken is expected here, since a scheme is offered when its file exists, whether or not it can
  // be loaded.
  EXPECT_EQ(titles(*page), (std::vector<std::string>{textOf(RootComponent::instance().getTitleOrName()), "Classic", "Broken"}));
  // The highest index, one less than the three schemes offered.
  EXPECT_EQ(page->getSchemeParameter()->getMax().intValue, 2);
  EXPECT_EQ(textOf(page->getName()), "CommandSchemeOption");
  EXPECT_EQ(page->getFormName(), "QEL/CommandSchemeOption");
  EXPECT_EQ(textOf(page->findParameter("language")->getValue().valueType() == VariantRecord::kString
                       ? String(page->findParameter("language")->getValue().string)
                       : String()),
            QELGetLocaleManager()->getLanguage());
}

TEST_F(CommandOptionsTest, WithoutASchemeListOnlyTheBuiltInSchemeIsOffered) {
  // Removed before the page is built, because the list is read just once, at construction.
  std::filesystem::remove(resources / "commandschemes.xml");
  Held<CommandSchemeOption> page(new CommandSchemeOption);
  EXPECT_EQ(titles(*page).size(), 1u);
  EXPECT_EQ(page->getSchemeParameter()->getMax().intValue, 0);
}

TEST_F(CommandOptionsTest, ChoosingMarksThePageAndApplyingLoadsAndRemembersTheScheme) {
  Held<CommandSchemeOption> page(new CommandSchemeOption);
  select(*page, 1);
  EXPECT_TRUE(page->needsApply());
  select(*page, 0);
  EXPECT_FALSE(page->needsApply());  // the scheme already applied

  select(*page, 1);
  EXPECT_TRUE(page->apply());
  EXPECT_EQ(page->getAppliedIndex(), 1);
  EXPECT_FALSE(page->needsApply());
  EXPECT_EQ(schemeInForce(), "Classic");
  EXPECT_EQ(playKey(), "K");
  // The title is stored rather than the index, which is what lets the constructor find the scheme
  // again in a changed list.
  EXPECT_EQ(textOf(commandSettings()->getString("scheme")), "Classic");

  select(*page, 0);
  page->reset();
  // Index 1 was applied above, so reset drops the unapplied pick of 0 and returns there.
  EXPECT_EQ(page->getSelectedScheme(), 1);
}

// A scheme that fails to load is not recorded: the one in force stays.
TEST_F(CommandOptionsTest, ASchemeThatFailsToLoadIsNotRemembered) {
  Held<CommandSchemeOption> page(new CommandSchemeOption);
  // Index 2 is Broken. Its failed load has to leave four things as they were: the applied index,
  // the selector, the settings and the command table.
  EXPECT_FALSE(page->applyScheme(2));
  EXPECT_EQ(page->getAppliedIndex(), 0);
  EXPECT_EQ(page->getSelectedScheme(), 0);
  EXPECT_FALSE(commandSettings()->contains("scheme"));
  EXPECT_EQ(schemeInForce(), "root");
}

// Covers a stored title that is offered, one that is unknown, and the built-in file's inner name.
// That last one matches no title in the selector, so nothing is loaded and index 0 stays applied.
TEST_F(CommandOptionsTest, TheStoredSchemeIsAppliedAtConstructionOnlyWhenItIsOffered) {
  struct Case {
    const char* stored;
    int applied;
    const char* inForce;
  };
  const Case cases[] = {
      {"Classic", 1, "Classic"},
      {"Nothing like it", 0, "root"},
      {"root", 0, "root"},  // the built-in scheme counts as applied from the start
  };
  for (const Case& c : cases) {
    // The command table outlives each page, so without this reload the Classic scheme from the
    // first case would still be in force in the second.
    QELGetCommandTable()->loadCommands(fileUrl(resources / "commands.xml"), ICommandTable::kApplyScheme);
    commandSettings()->setStringValue("scheme", String(c.stored));
    Held<CommandSchemeOption> page(new CommandSchemeOption);
    EXPECT_EQ(page->getAppliedIndex(), c.applied) << c.stored;
    EXPECT_EQ(schemeInForce(), c.inForce) << c.stored;
  }
}

TEST_F(CommandOptionsTest, TheEditorPageLoadsTheUsersMappingAndSavesItOnApply) {
  // Written before the page is constructed, since the constructor is what loads the user's
  // mapping.
  std::ofstream(settingsFolder + "/user.xml") << commandFile("Mine", "U");
  Held<CommandEditorOption> page(new CommandEditorOption);
  EXPECT_EQ(playKey(), "U");
  EXPECT_EQ(textOf(page->getTitle()), "General\nKeyboard Shortcuts");

  // The page has no editor until reset creates one, so this has to precede the edit below.
  page->reset();
  ASSERT_NE(page->getEditor(), nullptr);
  KeyEvent key;
  key.character = 'J';
  page->getEditor()->selectCommand(CommandDescription{"Test Keys", "Play", nullptr, nullptr, nullptr, nullptr, 0});
  ASSERT_TRUE(page->getEditor()->setKeyOfSelection(key));
  // The editor's change reaches the page as a message, so the signals are dispatched before the
  // modified mark is checked.
  QELGetSignalHandler()->dispatch();
  EXPECT_TRUE(page->needsApply());

  EXPECT_TRUE(page->apply());
  // Applying has two effects, checked in turn: the command table now answers with J, and the
  // user's file on disk holds the new key as well.
  EXPECT_EQ(playKey(), "J");
  EXPECT_NE(fileText(settingsFolder + "/user.xml").find("<Key>J</Key>"), std::string::npos);
  page->close();
  EXPECT_EQ(page->getEditor(), nullptr);
}

TEST_F(CommandOptionsTest, ReselectingTheSchemeInForceAsksToRevertAndOnlyYesLoadsIt) {
  Held<CommandEditorOption> page(new CommandEditorOption);
  page->reset();
  EXPECT_EQ(page->getSelectedScheme(), 0);

  select(*page, 0);  // the same scheme still asks
  // The built-in scheme is titled with the application's title.
  const std::string builtIn = textOf(RootComponent::instance().getTitleOrName());
  // No answer was queued, so the question is recorded but nothing is reverted.
  EXPECT_EQ(alerts(), (std::vector<std::string>{"Do you want to revert the keyboard mapping scheme to \"" + builtIn + "\"?"}));

  // Queued before the selection, because the question is asked and answered while select is still
  // running.
  QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kAlert, "Classic", AlertResult::kYes);
  select(*page, 1);
  ASSERT_EQ(alerts().size(), 2u);
  EXPECT_EQ(page->getSelectedScheme(), 1);
  // Agreeing to revert loads Classic into the editor; its key K is expected in the command table
  // after this apply.
  page->apply();
  EXPECT_EQ(playKey(), "K");

  select(*page, 2);  // unanswered: cancel, the selector shows the scheme in force
  EXPECT_EQ(page->getSelectedScheme(), 0);
}

TEST_F(CommandOptionsTest, CheckOnlyImportAndExportAnswerWithoutShowingAnything) {
  Held<CommandEditorOption> page(new CommandEditorOption);
  for (const char* name : {"Import", "Export", "Export Text"}) {
    CommandMsg msg;
    msg.category = "Commands";
    msg.name = name;
    // With this flag the page says whether it can handle the command without carrying it out, so
    // no file selector or alert may be recorded.
    msg.flags = CommandMsg::kCheckOnly;
    EXPECT_TRUE(page->interpretCommand(msg)) << name;
  }
  EXPECT_EQ(QELGetHeadlessPresenter()->countRecords(), 0);
  CommandMsg other;
  other.category = "Commands";
  other.name = "Print";
  // The category is right but the name is unknown to the page, so the command has to be reported
  // as not handled.
  EXPECT_FALSE(page->interpretCommand(other));
}

CommandMsg run(const char* name) {
  CommandMsg msg;
  msg.category = "Commands";
  msg.name = name;
  return msg;
}

TEST_F(CommandOptionsTest, ExportWritesTheEditedMappingAndImportRevertsToAChosenFile) {
  Held<CommandEditorOption> page(new CommandEditorOption);
  // Creates the editor, which holds the mapping that Export writes and that Import replaces.
  page->reset();
  const std::string exported = resources / "exported.xml";
  // The file choice is queued first, as the command asks for it while it runs.
  QELGetHeadlessPresenter()->addFileChoice(exported.c_str());
  EXPECT_TRUE(page->interpretCommand(run("Export")));
  // Nothing was edited, so the exported file carries P, the key of the built-in scheme loaded by
  // SetUp.
  EXPECT_NE(fileText(exported).find("<Key>P</Key>"), std::string::npos);

  QELGetHeadlessPresenter()->addFileChoice((resources / "schemes/classic.xml").c_str());
  QELGetHeadlessPresenter()->addAnswer(PresenterRequest::kAlert, "", AlertResult::kYes);
  EXPECT_TRUE(page->interpretCommand(run("Import")));
  // The question names the chosen file without its extension, hence the lower-case "classic" and
  // not the "Classic" written inside the file.
  EXPECT_EQ(alerts(), (std::vector<std::string>{"Do you want to revert the keyboard mapping scheme to \"classic\"?"}));
  // An import changes the editor and marks the page, but K is not expected in the command table
  // until apply has run.
  EXPECT_TRUE(page->needsApply());
  page->apply();
  EXPECT_EQ(playKey(), "K");

  // Drops the earlier alert from the records, so an empty list below proves that the second import
  // asked nothing.
  QELGetHeadlessPresenter()->clear();
  // The result is still true, because a command the user cancels counts as handled.
  EXPECT_TRUE(page->interpretCommand(run("Import")));  // cancelled: nothing asked
  EXPECT_TRUE(alerts().empty());
}

TEST_F(CommandOptionsTest, ExportTextWritesTheShortcutsAsHtml) {
  Held<CommandEditorOption> page(new CommandEditorOption);
  page->reset();
  const std::string html = resources / "keys.html";
  QELGetHeadlessPresenter()->addFileChoice(html.c_str());
  EXPECT_TRUE(page->interpretCommand(run("Export Text")));
  const std::string text = fileText(html);
  const std::string title = textOf(CommandEditorOption::keyboardShortcutsTitle());
  // The title and category headings are matched with their tags, which pins down their levels: 1
  // for the document and 2 for each category.
  EXPECT_NE(text.find("<h1>" + title + "</h1>"), std::string::npos) << text;
  EXPECT_NE(text.find("<h2>Test Keys</h2>"), std::string::npos) << text;
  EXPECT_NE(text.find("Play"), std::string::npos);
  // Matched between two tags, so that a letter P inside some other word cannot satisfy the check.
  EXPECT_NE(text.find(">P<"), std::string::npos) << text;
}

// A valid collection without categories, which differs from passing no collection at all.
class NoCommands final : public RefCountedObject<ICommandCollection> {
 public:
  int countCategories() const override { return 0; }
  ICommandCategory* getCategory(int) override { return nullptr; }
};

TEST_F(CommandOptionsTest, AnEmptyCollectionGivesTheTitleHeadingOnly) {
  const std::string html = resources / "empty.html";
  Held<NoCommands> none(new NoCommands);
  ASSERT_TRUE(CommandEditorOption::writeShortcutsHtml(fileUrl(html), none.get()));
  const std::string text = fileText(html);
  EXPECT_NE(text.find("<h1>"), std::string::npos);
  // Headings of level 2 and tables come from categories alone, so neither may appear here.
  EXPECT_EQ(text.find("<h2>"), std::string::npos);
  EXPECT_EQ(text.find("<table"), std::string::npos);
}

TEST_F(CommandOptionsTest, TheSchemeMenuGetsTheImportAndExportEntries) {
  Held<IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  Held<MemoryStreamObject> document(streamOf("<MenuBar><Menu name=\"schemes\" title=\"S\"/></MenuBar>"));
  // The menu is built from a small document and starts with no items, so the items counted below
  // all come from extendMenu.
  ASSERT_EQ(bar->loadMenusFromStream(*document->asByteStream(), nullptr, nullptr), kResultOk);
  IMenu* menu = bar->findMenu("schemes");
  ASSERT_NE(menu, nullptr);

  Held<CommandEditorOption> page(new CommandEditorOption);
  page->extendMenu(menu);
  // One separator, which has an empty title, plus the three entries.
  ASSERT_EQ(menu->countItems(), 4);
  const char* expected[] = {"", "Import...", "Export...", "Export as Text..."};
  for (int i = 0; i < 4; ++i) {
    MenuItemRecord item;
    ASSERT_TRUE(menu->getItem(item, i));
    EXPECT_STREQ(item.title, expected[i]);
  }
  EXPECT_TRUE(menu->runItem(3, true));  // through the page's own handler
}

}  // namespace
}  // namespace QEL
