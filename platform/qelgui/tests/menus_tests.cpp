// Menus read from menu documents and extended by the application, the
// window manager and the desktop services over the headless presenter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guitestsupport.h"
#include "qel/desktop.h"
#include "qel/locale.h"
#include "qel/menus.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/theme.h"
#include "testsupport/held.h"

using TestSupport::Held;
using guitest::TextStream;
using guitest::makeText;

namespace {

// Drives the menu, window and desktop services against the headless presenter, so that no display
// is needed. Two XML documents feed the menu tests: a whole menu bar, and the items an extension
// adds to one of its submenus. The fixture supplies a string table with one translation and one
// variable, and menus are flattened to lines of text so that a whole menu compares in one
// expectation. The later tests act through the services and then read back the records the
// presenter kept, counting from index 0, which is why the fixture clears the shared presenter
// around each test.
const char* const kMenuBar = R"(<MenuBar>
  <Menu name="File" title="File">
    <Menu name="applicationMenu" title="$APPNAME"/>
    <Separator/>
    <MenuItem title="Quit" category="File" command="Quit"/>
    <MenuItem title="Broken" category="File"/>
  </Menu>
  <Menu name="Help" title="Help"><MenuItem category="Help" command="About"/></Menu>
</MenuBar>)";

// The empty "recent" submenu makes the loader ask the extension again while "applicationMenu" is
// still being extended.
const char* const kAppMenu = R"(<Menu>
  <MenuItem title="Options" category="Application" command="Options"/>
  <Menu name="recent" title="Recent"/>
</Menu>)";

// Extends "applicationMenu" from the item file, as the application does,
// and notes every menu it is asked about.
class Extension final : public QEL::RefCountedObject<QEL::IMenuExtension> {
 public:
  explicit Extension(QEL::IStringTable* strings) : strings_(strings) {}
  void extendMenu(QEL::IMenu* menu, const char* name) override {
    // Noted before the load, because the load calls back into this method for "recent"; noted
    // afterwards, "recent" would stand ahead of "applicationMenu".
    asked.push_back(name);
    // The comparison also ends the recursion: "recent" does not match and so loads nothing
    // further.
    if (std::string(name) == "applicationMenu") {
      TextStream items(kAppMenu);
      EXPECT_EQ(menu->loadItemsFromStream(items, 0, this, strings_), QEL::kResultOk);
    }
  }
  std::vector<std::string> asked;

 private:
  // Kept without a reference of its own, so the table must outlive the extension.
  QEL::IStringTable* strings_;
};

class RecordingHandler final : public QEL::RefCountedObject<QEL::ICommandHandler> {
 public:
  // Every category and command is accepted, so a false from runItem() in these tests cannot come
  // from a handler that declined.
  bool checkCommandCategory(const QEL::CommandMsg&) override { return true; }
  bool interpretCommand(const QEL::CommandMsg& msg) override {
    // A check is noted with a question mark: checking and then running Quit gives "Quit?", "Quit".
    received.push_back(std::string(msg.nameText()) + (msg.isCheckOnly() ? "?" : ""));
    return true;
  }
  std::vector<std::string> received;
};

// Gives one line for each item: "title=category/name" for a command, "-" for a separator and
// "title>count" for a submenu, as in "Beenden=File/Quit" or "Recent>0". Submenus are counted, not
// entered, so a test describes them separately.
std::vector<std::string> describe(QEL::IMenu* menu) {
  std::vector<std::string> lines;
  for (int index = 0; index < menu->countItems(); ++index) {
    QEL::MenuItemRecord item;
    EXPECT_TRUE(menu->getItem(item, index));
    switch (item.kind) {
      case QEL::MenuItemRecord::kCommand:
        lines.push_back(std::string(item.title) + "=" + item.category + "/" + item.name);
        break;
      case QEL::MenuItemRecord::kSeparator:
        lines.emplace_back("-");
        break;
      default:
        // Any kind other than the two above is taken to have a submenu, which is used here without
        // a null check.
        lines.push_back(std::string(item.title) + ">" + std::to_string(item.subMenu->countItems()));
    }
  }
  return lines;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QELGetHeadlessPresenter()->clear();
    ASSERT_EQ(QELGetLocaleManager()->createStringTable(&strings, reinterpret_cast<QEL::ModuleRef>(0x3e17)),
              QEL::kResultOk);
    // Only "Quit" has a translation, so the other titles show as written. The command's name is
    // not translated, which is why the item reads "Beenden=File/Quit".
    const QEL::StringTableEntry entries[] = {{"Menu", "Quit", "Beenden"}};
    strings->addEntries(entries, 1);
    QEL::ITextVariables* variables = nullptr;
    // The query hands out a reference of its own, given back below once the variable is set.
    strings->queryInterface(QEL::ITextVariables::iid, reinterpret_cast<void**>(&variables));
    Held<QEL::IStringObject> name(makeText("Gearbay"));
    // Fills in "$APPNAME", the title of the first submenu in the menu bar document.
    variables->setVariable("APPNAME", name.get());
    variables->release();
  }
  void TearDown() override {
    // The table goes back through the locale manager that created it.
    QELGetLocaleManager()->releaseStringTable(strings);
    QELGetHeadlessPresenter()->clear();
  }

  QEL::IStringTable* strings = nullptr;
};

// "Gearbay>2" needs both the variable for its title and the extension for its two items. "Broken"
// has a category but no command and leaves no line. A menu is offered to the extension after its
// own content is read, so "applicationMenu" comes before "File"; "recent" falls between them
// because it is read while "applicationMenu" is being extended.
TEST_F(MenuTest, TheMenuBarIsReadTranslatedAndExtendedSubmenusFirst) {
  Held<QEL::IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  Extension extension(strings);
  TextStream document(kMenuBar);
  ASSERT_EQ(bar->loadMenusFromStream(document, &extension, strings), QEL::kResultOk);
  ASSERT_EQ(bar->countMenus(), 2);
  EXPECT_EQ(describe(bar->getMenu(0)), (std::vector<std::string>{"Gearbay>2", "-", "Beenden=File/Quit"}));
  QEL::IMenu* application = bar->findMenu("applicationMenu");
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(describe(application), (std::vector<std::string>{"Options=Application/Options", "Recent>0"}));
  // An item without a title shows its command's name.
  EXPECT_EQ(describe(bar->getMenu(1)), std::vector<std::string>{"About=Help/About"});
  EXPECT_EQ(extension.asked, (std::vector<std::string>{"applicationMenu", "recent", "File", "Help"}));
}

TEST_F(MenuTest, AMenuDocumentThatCannotBeReadAddsNothing) {
  Held<QEL::IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  // In turn: nothing at all, a document that ends before its elements are closed, and a
  // well-formed one whose root is Menu instead of MenuBar. The second names a menu before it
  // breaks off, and the count of 0 below shows that this menu is not kept.
  for (const char* document : {"", "<MenuBar><Menu name=\"File\">", "<Menu name=\"File\"/>"}) {
    TextStream stream(document);
    EXPECT_EQ(bar->loadMenusFromStream(stream, nullptr, nullptr), QEL::kResultFailed) << document;
  }
  EXPECT_EQ(bar->countMenus(), 0);
  guitest::PathUrl missing("/no/such/menubar.xml", QEL::IUrlBase::kFile);
  EXPECT_EQ(bar->loadMenus(missing, nullptr, nullptr), QEL::kResultFailed);
}

// The items of "File" are the submenu at 0, the separator at 1 and Quit at 2, since "Broken" is
// left out; 9 lies past the end.
TEST_F(MenuTest, ItemsRunTheirCommandThroughTheirOwnHandlerOrTheCommandTable) {
  // The menu holds its items' handlers until it goes, so the handler outlives the bar.
  RecordingHandler own;
  Held<QEL::IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  TextStream document(kMenuBar);
  ASSERT_EQ(bar->loadMenusFromStream(document, nullptr, strings), QEL::kResultOk);
  QEL::IMenu* file = bar->findMenu("File");
  RecordingHandler table;
  // The handler joins the table after the menu was loaded and still receives Quit.
  QELGetCommandTable()->addHandler(&table);
  EXPECT_TRUE(file->runItem(2, true));
  EXPECT_TRUE(file->runItem(2, false));
  EXPECT_FALSE(file->runItem(1, false));  // a separator
  EXPECT_FALSE(file->runItem(9, false));

  Held<QEL::IStringObject> title(makeText("Import..."));
  ASSERT_EQ(file->addCommandItem(title.get(), "Commands", "Import", &own), QEL::kResultOk);
  // The added item is the last one, so its index is the new count less one.
  EXPECT_TRUE(file->runItem(file->countItems() - 1, false));
  // The handler lives on this test's stack and the command table does not, so it has to be taken
  // out before the test ends.
  QELGetCommandTable()->removeHandler(&table);
  EXPECT_EQ(table.received, (std::vector<std::string>{"Quit?", "Quit"}));
  EXPECT_EQ(own.received, std::vector<std::string>{"Import"});
}

// Only what the window manager needs of a view.
class WindowView final : public QEL::RefCountedObject<QEL::IView> {
 public:
  // This name is what the presenter's record of the opened window carries.
  const char* getName() const override { return "MainWindow"; }
  bool setAttribute(int, const QEL::VariantRecord&) override { return false; }
  bool getAttribute(QEL::VariantRecord&, int) const override { return false; }
  const char* getClassName() const override { return "Form"; }
  QEL::IUnknown* getController() const override { return nullptr; }
  int countChildren() const override { return 0; }
  QEL::IView* getChild(int) const override { return nullptr; }
  QEL::IView* findView(const char*) const override { return nullptr; }
  const char* getProperty(const char*) const override { return nullptr; }
  QEL::IVisualStyle* getStyle() const override { return nullptr; }
};

// A view can be open once only, so a second open is refused and the count stays at 1, and a second
// close is refused likewise. Records are a history: record 0 still tells of the opening after the
// window has gone.
TEST_F(MenuTest, WindowsOpenAndCloseThroughThePresenter) {
  QEL::IWindowManager* windows = QELGetWindowManager();
  QEL::IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
  auto* view = new WindowView();
  ASSERT_TRUE(windows->openWindow(view, 0));
  EXPECT_FALSE(windows->openWindow(view, 0));
  EXPECT_EQ(windows->countWindows(), 1);
  EXPECT_EQ(presenter->countOpenWindows(), 1);
  EXPECT_TRUE(windows->closeWindow(view));
  EXPECT_FALSE(windows->closeWindow(view));
  EXPECT_EQ(presenter->countOpenWindows(), 0);
  QEL::PresenterRecord opened;
  ASSERT_TRUE(presenter->getRecord(opened, 0));
  EXPECT_EQ(opened.kind, QEL::PresenterRequest::kWindow);
  EXPECT_STREQ(opened.name, "MainWindow");
  view->release();
}

TEST_F(MenuTest, TheDesktopServicesAnswerThroughThePresenter) {
  QEL::IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
  QEL::CommandMsg quit;
  quit.category = "File";
  quit.name = "Quit";
  EXPECT_FALSE(QELGetDesktop()->offerCommand(nullptr, quit));
  EXPECT_TRUE(QELGetDesktop()->mayClose());
  // Until these are set, the desktop takes no command and lets the application close; each switch
  // turns one of the two answers round.
  presenter->setDesktopTakesCommands(true);
  presenter->setMayClose(false);
  EXPECT_TRUE(QELGetDesktop()->offerCommand(nullptr, quit));
  EXPECT_FALSE(QELGetDesktop()->mayClose());

  EXPECT_TRUE(QELGetSystemShell()->openLocation("https://example.com/gearbay", 0));
  // An empty location is refused and leaves no record, so the five records below are the four
  // successful openings and the help topic.
  EXPECT_FALSE(QELGetSystemShell()->openLocation("", 0));
  // Files and folders reach the desktop as file:// Urls, never as bare paths.
  guitest::PathUrl folder("/home/user/.config/Corvel/Gearbay", QEL::IUrlBase::kFolder);
  EXPECT_TRUE(QELGetSystemShell()->openUrl(folder, 0));
  // The name holds a space, "#" and "%", which must arrive as %20, %23 and %25. Left as it is, "#"
  // would start a fragment and cut the file name short.
  guitest::PathUrl list("/home/user/Documents/Gearbay Keyboard Shortcuts #1 50%.html", QEL::IUrlBase::kFile);
  EXPECT_TRUE(QELGetSystemShell()->openUrl(list, 0));
  EXPECT_TRUE(QELGetSystemShell()->openLocation("/home/user/Music", 0));
  EXPECT_TRUE(QELGetHelpManager()->showTopic("Keyboard Shortcuts"));
  ASSERT_EQ(presenter->countRecords(), 5);
  QEL::PresenterRecord record;
  presenter->getRecord(record, 0);
  EXPECT_STREQ(record.text, "https://example.com/gearbay");
  presenter->getRecord(record, 1);
  EXPECT_STREQ(record.text, "file:///home/user/.config/Corvel/Gearbay");
  presenter->getRecord(record, 2);
  EXPECT_STREQ(record.text, "file:///home/user/Documents/Gearbay%20Keyboard%20Shortcuts%20%231%2050%25.html");
  presenter->getRecord(record, 3);
  EXPECT_STREQ(record.text, "file:///home/user/Music");
  presenter->getRecord(record, 4);
  EXPECT_EQ(record.kind, QEL::PresenterRequest::kHelp);
  EXPECT_STREQ(record.name, "Keyboard Shortcuts");

  Held<QEL::IStringObject> text(makeText("serial 1234"));
  QELGetClipboard()->setText(text.get());
  Held<QEL::IStringObject> pasted(QELGetClipboard()->createText());
  EXPECT_EQ(guitest::utf8(pasted.get()), "serial 1234");
}

}  // namespace
