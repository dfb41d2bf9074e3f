// Command files and key mappings of the command table, and the key-mapping
// editor over them. The table lives for the whole process, so every test
// uses categories of its own and starts from an empty mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guitestsupport.h"
#include "qel/commands.h"
#include "qel/filetypes.h"
#include "qel/observer.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

using TestSupport::Held;
using guitest::PathUrl;
using guitest::TextStream;
using guitest::utf8;

namespace {

// Drives the process-wide command table through XML documents: a document is loaded from a stream
// or a file, and the resulting keys are read back as text and compared. The fixture loads an empty
// scheme before each test, which clears the keys but leaves the listed commands, so counts of
// commands are compared with an earlier count and not with fixed numbers. The later tests put a
// key-mapping editor in front of the table: it works on a copy, and its edits reach the table
// through commit() or through a dialog run that is confirmed. The headless presenter plays the
// user, so its answers have to be queued before run().
QEL::KeyEvent key(const char* text) {
  QEL::KeyEvent event;
  EXPECT_TRUE(QELGetGUIHelper()->keyEventFromText(event, text)) << text;
  return event;
}

std::string keyText(const QEL::KeyEvent& event) {
  // keyEventToText writes into an existing string object, so an empty one is made first. A key
  // without a text form comes back as a marker that no expected list contains, which makes a
  // comparison fail visibly.
  Held<QEL::IStringObject> text(guitest::makeText(""));
  if (!QELGetGUIHelper()->keyEventToText(event, text.get(), 1)) {
    return "<invalid>";
  }
  return utf8(text.get());
}

// Lists the keys in the table's order, which the tests compare as well as the keys themselves. A
// command that is unknown or has no keys gives an empty list.
std::vector<std::string> keysOf(const char* category, const char* name) {
  std::vector<std::string> keys;
  QEL::ICommandTable* table = QELGetCommandTable();
  for (int index = 0; index < table->countKeys(category, name); ++index) {
    QEL::KeyEvent event;
    EXPECT_TRUE(table->getKey(event, category, name, index));
    keys.push_back(keyText(event));
  }
  return keys;
}

// Searches the listed commands, not the key mapping: a command can have keys without being listed,
// as KNotListed/Tool does in a later test. The pointer belongs to the table.
const QEL::CommandDescription* findListed(const char* category, const char* name) {
  QEL::ICommandTable* table = QELGetCommandTable();
  for (int index = 0; index < table->countCommands(); ++index) {
    const QEL::CommandDescription* command = table->getCommand(index);
    if (std::strcmp(command->category, category) == 0 && std::strcmp(command->name, name) == 0) {
      return command;
    }
  }
  return nullptr;
}

// Takes every command offered to it and notes it as "category/name", so a test can tell which
// command a key led to.
class RecordingHandler final : public QEL::RefCountedObject<QEL::ICommandHandler> {
 public:
  bool checkCommandCategory(const QEL::CommandMsg&) override { return true; }
  bool interpretCommand(const QEL::CommandMsg& msg) override {
    received.push_back(std::string(msg.categoryText()) + "/" + msg.nameText());
    return true;
  }
  std::vector<std::string> received;
};

// The shared starting point of most tests here. KView has no title and Open has none either, so
// both show their plain names; Hyper+R uses a modifier that cannot be read, so Refresh ends up
// with F5 alone.
const char* const kBuiltIn = R"(<?xml version="1.0"?>
<Commands name="Gearbay">
  <Category name="KFile" title="File">
    <Command name="Quit" title="Quit Gearbay"><Key>Ctrl+Q</Key></Command>
    <Command name="Open" arguments="Path" flags="0x1"><Key>Ctrl+O</Key><Key>F3</Key></Command>
  </Category>
  <Category name="KView">
    <Command name="Refresh"><Key>F5</Key><Key>Hyper+R</Key></Command>
  </Category>
</Commands>)";

class CommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty scheme clears every key.
    TextStream empty("<Commands/>");
    ASSERT_EQ(table->loadCommandsFromStream(empty, "none.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
    // The presenter is shared by the whole process too, so answers left over from an earlier test
    // must not reach this one.
    QELGetHeadlessPresenter()->clear();
  }

  // The name plays the part of the file's path: it supplies the scheme name when the document has
  // none, and it shows up in the message about an oversized document.
  QEL::tresult load(const std::string& document, const char* name, int flags) {
    TextStream stream(document);
    return table->loadCommandsFromStream(stream, name, flags);
  }

  std::string schemeName() {
    Held<QEL::IStringObject> name(table->createSchemeName(0));
    return utf8(name.get());
  }

  QEL::ICommandTable* table = QELGetCommandTable();
  TestSupport::TemporaryFolder folder{"gearbay-commands"};
};

TEST(KeyText, ReadsAndWritesTheKeysOfCommandFiles) {
  struct Case {
    const char* text;
    const char* written;  // null: not a key
  };
  // Modifiers are read in any order and any case but written in one fixed form, so "shift+ctrl+q"
  // becomes "Ctrl+Shift+Q". In "Ctrl++" the second plus is the key itself, while "Ctrl+" and
  // "Ctrl+Shift" hold modifiers without a key and are refused.
  const Case cases[] = {
      {"Ctrl+Shift+Q", "Ctrl+Shift+Q"}, {"shift+ctrl+q", "Ctrl+Shift+Q"}, {"Control+Alt+Delete", "Ctrl+Alt+Delete"},
      {"F12", "F12"},                    {"Meta+pageup", "Meta+PageUp"},   {"Ctrl++", "Ctrl++"},
      {",", ","},                        {"Ctrl+ä", "Ctrl+ä"},             {"Hyper+Q", nullptr},
      {"F25", nullptr},                  {"", nullptr},                    {"Ctrl+", nullptr},
      {"QQ", nullptr},                   {"Ctrl+Shift", nullptr},
      // A surrogate, an overlong "A" and a value past Unicode are no characters.
      {"Ctrl+\xED\xAF\xB5", nullptr},   {"\xC1\x81", nullptr},            {"\xF4\x90\x80\x80", nullptr},
  };
  for (const Case& testCase : cases) {
    QEL::KeyEvent event;
    const bool read = QELGetGUIHelper()->keyEventFromText(event, testCase.text);
    EXPECT_EQ(read, testCase.written != nullptr) << testCase.text;
    // Both conditions are needed: when a text is wrongly accepted, written is null and must not be
    // compared as a string.
    if (read && testCase.written != nullptr) {
      EXPECT_EQ(keyText(event), testCase.written) << testCase.text;
    }
  }
}

TEST_F(CommandFileTest, LoadingListsNewCommandsAndAppliesTheScheme) {
  ASSERT_EQ(load(kBuiltIn, "/res/commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  const QEL::CommandDescription* quit = findListed("KFile", "Quit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(utf8(quit->displayName), "Quit Gearbay");
  EXPECT_EQ(utf8(quit->displayCategory), "File");
  const QEL::CommandDescription* open = findListed("KFile", "Open");
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->arguments, "Path");
  EXPECT_EQ(open->flags, 1u);
  EXPECT_EQ(keysOf("KFile", "Open"), (std::vector<std::string>{"Ctrl+O", "F3"}));
  // A key this library cannot read is left out, not the file.
  EXPECT_EQ(keysOf("KView", "Refresh"), std::vector<std::string>{"F5"});
  EXPECT_EQ(schemeName(), "Gearbay");
}

TEST_F(CommandFileTest, ASchemeReplacesTheKeysAndAnAddedFileOnlyAdds) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  const char* const scheme = R"(<Commands><Category name="KFile">
      <Command name="Quit"><Key>Alt+F4</Key></Command></Category></Commands>)";
  ASSERT_EQ(load(scheme, "/schemes/Windows Classic.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  EXPECT_EQ(schemeName(), "Windows Classic");  // the file's name stands in for a missing "name"
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Alt+F4"});
  // The scheme does not mention Open, and applying a scheme starts from no keys at all, so Ctrl+O
  // and F3 are gone.
  EXPECT_TRUE(keysOf("KFile", "Open").empty());

  // Added keys leave the others; a key taken by another command moves.
  const char* const extra = R"(<Commands name="ignored"><Category name="KView">
      <Command name="Refresh"><Key>Alt+F4</Key></Command></Category></Commands>)";
  // Flags of 0 add the keys without applying a scheme, so the document's own name is not taken
  // over. Alt+F4 belonged to Quit until now and moves to Refresh, which leaves Quit with no key.
  ASSERT_EQ(load(extra, "extra.xml", 0), QEL::kResultOk);
  EXPECT_EQ(schemeName(), "Windows Classic");
  EXPECT_TRUE(keysOf("KFile", "Quit").empty());
  EXPECT_EQ(keysOf("KView", "Refresh"), std::vector<std::string>{"Alt+F4"});
}

TEST_F(CommandFileTest, ADamagedFileChangesNothing) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  // The table still lists commands from other tests, so the count is remembered here and compared
  // after the failed loads.
  const int listed = table->countCommands();
  // The last document is the hardest case: a complete Commands element comes before the stray
  // second root. Its command KNew/A must not be listed, so nothing may be applied before the whole
  // document has been read.
  const char* const damaged[] = {
      "", "not xml at all", "<Commands><Category name=\"KFile\">", "<Menus><Category/></Menus>",
      "<Commands><Category name=\"KNew\"><Command name=\"A\"><Key>F9</Key></Command></Category></Commands><x/>",
  };
  for (const char* document : damaged) {
    EXPECT_EQ(load(document, "bad.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultFailed) << document;
  }
  EXPECT_EQ(table->countCommands(), listed);
  // A load with kApplyScheme would clear the old keys first if it worked step by step; Ctrl+Q
  // still being there shows that a failed load stops before that.
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Ctrl+Q"});
  EXPECT_EQ(schemeName(), "Gearbay");
  PathUrl missing(folder / "missing.xml", QEL::IUrlBase::kFile);
  EXPECT_EQ(table->loadCommands(missing, QEL::ICommandTable::kApplyScheme), QEL::kResultFailed);
}

// A key mapping has a size bound: a huge one is refused with a word that
// names it and the bound, and nothing of it is applied.
TEST_F(CommandFileTest, AKeyMappingOverItsSizeBoundIsRefusedAndNamed) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  constexpr size_t kBound = 1024 * 1024;
  const std::string head = R"(<Commands name="Huge"><Category name="KFile"><Command name="Quit"><Key>F9</Key></Command>)";
  const std::string tail = "</Category></Commands>";
  std::string padding = "<!--";
  // The resize counts the four characters of "<!--" already present, and the 3 leaves room for
  // "-->". With a head of 89 and a tail of 22 characters the padding grows to 1048462, then to
  // 1048465 with its end, and the three parts add up to 1048576.
  padding.resize(kBound - head.size() - tail.size() - 3, 'x');
  padding += "-->";
  const std::string atBound = head + padding + tail;
  ASSERT_EQ(atBound.size(), kBound);

  std::string told;
  // The function is a plain pointer with a context, so the lambda captures nothing and gets the
  // string to fill through the context argument.
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &told);
  // One blank after the root element is still well-formed XML, so the size of 1048577 bytes is the
  // sole reason to refuse this document.
  const QEL::tresult over = load(atBound + " ", "/keys/huge.xml", QEL::ICommandTable::kApplyScheme);
  // Taken out before the checks, because the function writes to a local string that ends with this
  // test.
  QELSetDebugOutputFunction(nullptr, nullptr);
  EXPECT_EQ(over, QEL::kResultFailed);
  EXPECT_NE(told.find("/keys/huge.xml"), std::string::npos) << told;
  EXPECT_NE(told.find("1048576 bytes"), std::string::npos) << told;
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Ctrl+Q"});

  EXPECT_EQ(load(atBound, "/keys/large.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk)
      << "a document at the bound is read";
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"F9"});
}

TEST_F(CommandFileTest, TheUsersMappingIsSavedAndReadBackAsAScheme) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  ASSERT_EQ(table->addKey("KView", "Refresh", key("Ctrl+R")), QEL::kResultOk);
  // Keys may be given to a command that was never listed. Saving has to keep them as well, or a
  // user would lose the keys of a command that is not registered at that moment.
  ASSERT_EQ(table->addKey("KNotListed", "Tool", key("Ctrl+T")), QEL::kResultOk);
  EXPECT_STREQ(table->getKeyMappingFileType()->extension, "xml");
  PathUrl user(folder / ("user." + std::string(table->getKeyMappingFileType()->extension)), QEL::IUrlBase::kFile);
  ASSERT_TRUE(table->saveKeyMapping(user));

  // Empties the mapping first, so the keys found after the next load can have come from nowhere
  // but the saved file.
  ASSERT_EQ(load("<Commands/>", "none.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  ASSERT_TRUE(keysOf("KView", "Refresh").empty());
  ASSERT_EQ(table->loadCommands(user, QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  // The added key follows the one from the built-in file, and the order survives saving and
  // loading.
  EXPECT_EQ(keysOf("KView", "Refresh"), (std::vector<std::string>{"F5", "Ctrl+R"}));
  EXPECT_EQ(keysOf("KFile", "Open"), (std::vector<std::string>{"Ctrl+O", "F3"}));
  EXPECT_EQ(keysOf("KNotListed", "Tool"), std::vector<std::string>{"Ctrl+T"});
  EXPECT_EQ(schemeName(), "Gearbay");
  // Nothing is left beside the file.
  EXPECT_TRUE(guitest::readFile(folder / "user.xml.part").empty());

  // Nothing can be created under /proc, so the save fails whatever rights the tests run with.
  PathUrl unwritable("/proc/no-such-folder/user.xml", QEL::IUrlBase::kFile);
  EXPECT_FALSE(table->saveKeyMapping(unwritable));
}

TEST_F(CommandFileTest, AKeyRunsItsCommandThroughTheHandlers) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  RecordingHandler handler;
  table->addHandler(&handler);
  // The lower-case text gives the same key event as the "Ctrl+Q" of the file, so the lookup finds
  // KFile/Quit and the handler takes it. Ctrl+Z belongs to no command and is reported as not
  // handled.
  EXPECT_TRUE(table->interpretKey(key("ctrl+q")));
  EXPECT_FALSE(table->interpretKey(key("Ctrl+Z")));
  const char* category = nullptr;
  const char* name = nullptr;
  // Looks up the command of a key without running it, which is why the handler's record below
  // holds Quit alone.
  EXPECT_TRUE(table->findKey(key("F3"), &category, &name));
  EXPECT_STREQ(name, "Open");
  // The handler lives on the stack, so the table must let go of it before the test returns.
  table->removeHandler(&handler);
  EXPECT_EQ(handler.received, std::vector<std::string>{"KFile/Quit"});
  // A default-made event holds no key and is refused as an argument. Removing keys is told apart
  // by result: kResultOk when there were some, kResultFalse when there were none left.
  EXPECT_EQ(table->addKey("KFile", "Quit", QEL::KeyEvent{}), QEL::kInvalidArgument);
  EXPECT_EQ(table->removeKeys("KFile", "Quit"), QEL::kResultOk);
  EXPECT_EQ(table->removeKeys("KFile", "Quit"), QEL::kResultFalse);
}

// Counts the "changed" messages by their ID and ignores others, so other messages from the editor
// cannot disturb the count.
class ChangeCounter final : public QEL::RefCountedObject<QEL::IObserver> {
 public:
  void notify(QEL::ISubject*, QEL::IMessage* message) override {
    if (std::strcmp(message->getID(), "changed") == 0) {
      ++changes;
    }
  }
  int changes = 0;
};

QEL::IKeyMappingEditor* createEditor() {
  QEL::IKeyMappingEditor* editor = nullptr;
  EXPECT_EQ(QELGetPlugInManager()->createInstance(QEL::kKeyMappingEditorClass, QEL::IKeyMappingEditor::iid,
                                                  reinterpret_cast<void**>(&editor)),
            QEL::kResultOk);
  return editor;
}

TEST_F(CommandFileTest, TheEditorEditsACopyUntilItCommits) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  Held<QEL::IKeyMappingEditor> editor(createEditor());
  ASSERT_NE(editor.get(), nullptr);
  QEL::ISubject* subject = nullptr;
  // The editor is also a subject. queryInterface hands out a reference of its own, which the
  // release at the end of the test gives back.
  ASSERT_EQ(editor->queryInterface(QEL::ISubject::iid, reinterpret_cast<void**>(&subject)), QEL::kResultOk);
  ChangeCounter counter;
  subject->addObserver(&counter);

  QEL::CommandDescription selection;
  // Category and name are enough to select a command; the other members keep their defaults.
  selection.category = "KView";
  selection.name = "Refresh";
  editor->selectCommand(selection);
  // The new key replaces F5 and takes Ctrl+Q away from Quit, but within the editor's copy. One
  // edit sends one "changed" message although two commands are affected.
  ASSERT_TRUE(editor->setKeyOfSelection(key("Ctrl+Q")));
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Ctrl+Q"});  // the table is untouched
  // Brings the copy into the table: Refresh has Ctrl+Q in place of F5, and Quit has lost its key,
  // since a key belongs to one command.
  editor->commit();
  EXPECT_EQ(keysOf("KView", "Refresh"), std::vector<std::string>{"Ctrl+Q"});
  EXPECT_TRUE(keysOf("KFile", "Quit").empty());
  // The counter is on the stack, so it has to be removed while the subject is still held.
  subject->removeObserver(&counter);
  subject->release();
}

TEST_F(CommandFileTest, TheEditorsCollectionListsCategoriesCommandsAndKeysInTableOrder) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  Held<QEL::IKeyMappingEditor> editor(createEditor());
  QEL::ICommandCollection* commands = editor->getCommands();
  std::vector<std::string> listed;
  for (int c = 0; c < commands->countCategories(); ++c) {
    QEL::ICommandCategory* category = commands->getCategory(c);
    for (int i = 0; i < category->countCommands(); ++i) {
      QEL::CommandDescription description;
      category->getCommand(i)->getDescription(description);
      // The table lists what earlier tests registered, so the expected list can be exact only for
      // the two categories of the built-in file.
      if (std::strcmp(description.category, "KFile") != 0 && std::strcmp(description.category, "KView") != 0) {
        continue;  // commands of other tests
      }
      std::string line = utf8(category->getName()) + ":" + utf8(description.displayName);
      QEL::ICommandKeyList* keys = category->getCommand(i)->getKeys();
      for (int k = 0; k < keys->countKeys(); ++k) {
        QEL::KeyEvent event;
        keys->getKey(event, k);
        line += " " + keyText(event);
      }
      listed.push_back(line);
    }
  }
  // Quit comes before Open as in the file, not by alphabet. The category shows its title "File"
  // where it has one and its name "KView" where it has none.
  EXPECT_EQ(listed, (std::vector<std::string>{"File:Quit Gearbay Ctrl+Q", "File:Open Ctrl+O F3", "KView:Refresh F5"}));
}

TEST_F(CommandFileTest, TheEditorRunsAsADialogAndCommitsOnlyWhenConfirmed) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  const char* const other = R"(<Commands><Category name="KFile">
      <Command name="Quit"><Key>Alt+X</Key></Command></Category></Commands>)";
  guitest::writeFile(folder / "other.xml", other);
  PathUrl otherUrl(folder / "other.xml", QEL::IUrlBase::kFile);

  Held<QEL::IKeyMappingEditor> cancelled(createEditor());
  // Loads into the editor's copy; the table keeps Ctrl+Q until the dialog is confirmed.
  ASSERT_TRUE(cancelled->loadMapping(otherUrl));
  EXPECT_EQ(cancelled->run(), QEL::kResultFalse);  // unscripted: cancel
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Ctrl+Q"});

  Held<QEL::IKeyMappingEditor> confirmed(createEditor());
  ASSERT_TRUE(confirmed->loadMapping(otherUrl));
  // Has to be queued before run(), which asks the presenter; with no answer waiting, the dialog
  // counts as cancelled, as it did above.
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "KeyMappingEditor", QEL::DialogResult::kOkay);
  EXPECT_EQ(confirmed->run(), QEL::kResultOk);
  EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Alt+X"});
  // The loaded mapping replaced the whole copy and says nothing of Open, so confirming it takes
  // Open's keys away too.
  EXPECT_TRUE(keysOf("KFile", "Open").empty());

  PathUrl exported(folder / "exported.xml", QEL::IUrlBase::kFile);
  // The editor can still be used after run(), and its copy holds what was confirmed.
  ASSERT_TRUE(confirmed->exportMapping(exported));
  EXPECT_NE(guitest::readFile(folder / "exported.xml").find("<Key>Alt+X</Key>"), std::string::npos);
  PathUrl missing(folder / "missing.xml", QEL::IUrlBase::kFile);
  EXPECT_FALSE(confirmed->loadMapping(missing));
}

// The keys a user presses in the editor (scripted for the headless
// presenter) reach the command table only when the editor is confirmed; a
// cancelled editor drops them, so a later commit does not bring them back.
TEST_F(CommandFileTest, TheEditorTakesTheKeysPressedInItAndKeepsThemOnlyWhenConfirmed) {
  ASSERT_EQ(load(kBuiltIn, "commands.xml", QEL::ICommandTable::kApplyScheme), QEL::kResultOk);
  QEL::IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
  presenter->clear();
  // The command must be written as category, slash and name, and the key must be readable. An
  // assignment that fails either test is refused and not queued, so the count of unused answers
  // stays at 0.
  EXPECT_FALSE(presenter->addKeyAssignment("KView Refresh", "Ctrl+R"));
  EXPECT_FALSE(presenter->addKeyAssignment("KView/Refresh", "Ctrl+NoSuchKey"));
  EXPECT_EQ(presenter->countUnusedAnswers(), 0);

  // The cancelled round goes first because it must leave the table as it was loaded; the confirmed
  // round then starts from the same keys and changes them.
  for (bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
    Held<QEL::IKeyMappingEditor> editor(createEditor());
    ASSERT_TRUE(presenter->addKeyAssignment("KView/Refresh", "Ctrl+Q"));
    if (confirmed) {
      presenter->addAnswer(QEL::PresenterRequest::kDialog, "KeyMappingEditor", QEL::DialogResult::kOkay);
    }
    EXPECT_EQ(editor->run(), confirmed ? QEL::kResultOk : QEL::kResultFalse);
    // The scripted key counts as used in both rounds: the cancelled editor took it as well and
    // dropped it afterwards.
    EXPECT_EQ(presenter->countUnusedAnswers(), 0);
    if (!confirmed) {
      editor->commit();  // nothing edited is left to commit
      EXPECT_EQ(keysOf("KView", "Refresh"), std::vector<std::string>{"F5"});
      EXPECT_EQ(keysOf("KFile", "Quit"), std::vector<std::string>{"Ctrl+Q"});
    } else {
      EXPECT_EQ(keysOf("KView", "Refresh"), std::vector<std::string>{"Ctrl+Q"});
      EXPECT_TRUE(keysOf("KFile", "Quit").empty()) << "a key belongs to one command";
    }
  }
  presenter->clear();
}

}  // namespace
