// The theme's forms as GTK windows (the X server and the window presenter
// come from this program's desktop environment): views become widgets by
// their class, bound views read the application's values through the
// binding and again when told, buttons answer or run their commands, the
// menu bar runs its items and shows their keys, closing a window runs the
// form's command, and the options dialog shows each page as a tab.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../guitestsupport.h"
#include "desktoptestsupport.h"
#include "qel/dialogs.h"
#include "qel/gui.h"
#include "qel/menus.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/theme.h"
#include "qel/windowpresenter.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"

namespace {

using TestSupport::Held;

// The tests open these forms by name and find the widgets by the names of the views. In Devices
// the value "found" shows the list and hides the pages, so one answer of the binding switches
// between them. Two of its pages have a button called "back", so a search for that name has to
// start at the page and not at the window.
constexpr const char* kTheme = R"(<Theme name="forms">
  <Form name="Main" title="Main" width="320" height="200" menubar="1" closecommand="Test/Close">
    <View class="Label" name="heading" title="Things"/>
    <View class="List" name="items" param="things" columns="name,version" action="go" actiontitle="Go"/>
  </Form>
  <Form name="Ask" title="Ask">
    <View class="Label" name="greeting" param="greeting"/>
    <View class="Text" name="story" param="story"/>
    <View class="Button" name="run" title="Run" command="Test/Run"/>
    <View class="Button" name="two" title="Two" result="2"/>
  </Form>
  <Form name="Panel" title="Panel">
    <View class="Button" name="done" title="Done" command="Test/Done" result="1"/>
  </Form>
  <Form name="Devices" title="Devices" width="320" height="200">
    <View class="List" name="items" param="things" columns="name,version" headings="Device,Version" action="go"
          actiontitle="Go" actionhint="why" showwhen="found"/>
    <View class="Pages" name="screens" param="page" hidewhen="found">
      <View class="Page" name="overview">
        <View class="Label" name="connect" title="Connect one of these:"/>
        <View class="Button" name="showFirst" title="First" value="1"/>
        <View class="Button" name="showSecond" title="Second" value="2"/>
      </View>
      <View class="Page" name="first">
        <View class="Label" name="howto" title="Hold the first button."/>
        <View class="Button" name="back" title="Back" value="0"/>
      </View>
      <View class="Page" name="second">
        <View class="Button" name="back" title="Back" value="0"/>
      </View>
    </View>
  </Form>
  <Form name="Options" title="Options">
    <View class="Button" name="cancel" title="Cancel" result="0"/>
    <View class="Button" name="ok" title="OK" result="1"/>
  </Form>
</Theme>
)";

// The presenter names a menu item's widget by category and command, so this one is found as
// "Test.Run".
constexpr const char* kMenus = R"(<MenuBar>
  <Menu name="Test" title="Test">
    <MenuItem title="Run" category="Test" command="Run"/>
  </Menu>
</MenuBar>
)";

// Base for test objects that live on the stack or in the fixture. Counting references has no
// effect, so a release by the tested code cannot delete them; in return, the test must withdraw
// such an object wherever it was registered before it goes out of scope.
template <class Interface>
class Unowned : public Interface {
 public:
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::kIUnknownUID || requested == Interface::iid) {
      *obj = static_cast<Interface*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    // The out pointer is cleared on refusal, so a caller that ignores the result meets null and
    // not a stale address.
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
};

// Copies as much as fits, with a terminator, but returns the full length. A caller that gets a
// length not below its size knows the text was cut and can ask again with a larger buffer.
int answer(const std::string& value, char* text, int size) {
  std::snprintf(text, size_t(size), "%s", value.c_str());
  return int(value.size());
}

struct Row {
  std::string name;
  std::string version;
  bool enabled;
};

// Stands in for the application's data. Its fields are public so that a test can change them and
// then ask for a refresh; the controller passed to each method is ignored.
class FakeBinding final : public Unowned<QEL::IViewBinding> {
 public:
  int getText(QEL::IUnknown*, const char* param, char* text, int size) override {
    if (std::string(param) == "greeting") return answer(greeting, text, size);
    if (std::string(param) == "story") return answer(story, text, size);
    if (std::string(param) == "found") return answer(found, text, size);
    if (std::string(param) == "page") return answer(std::to_string(page), text, size);
    // A negative length says the value is unknown, which differs from 0, the length of an empty
    // text.
    return -1;
  }
  int countRows(QEL::IUnknown*, const char* list) override {
    return std::string(list) == "things" ? int(rows.size()) : 0;
  }
  int getCell(QEL::IUnknown*, const char*, int row, const char* column, char* text, int size) override {
    // at() throws for a row outside the list, so a presenter that asks for more rows than
    // countRows reported does not go unnoticed.
    const Row& shown = rows.at(size_t(row));
    // "why" is the column the Devices form names as its actionhint. It is empty for an enabled
    // row, which must then get no tooltip. Every column other than "why" and "name" answers with
    // the version.
    if (std::string(column) == "why") return answer(shown.enabled ? "" : "Nothing to do", text, size);
    return answer(std::string(column) == "name" ? shown.name : shown.version, text, size);
  }
  bool isActionEnabled(QEL::IUnknown*, const char*, int row, const char*) override {
    return rows.at(size_t(row)).enabled;
  }
  void runAction(QEL::IUnknown*, const char* list, int row, const char* action) override {
    // Records list, row and action in one text, such as "things/0/go", so a single comparison
    // checks all three.
    actions.push_back(std::string(list) + "/" + std::to_string(row) + "/" + action);
  }
  void setValue(QEL::IUnknown*, const char* param, int64_t value) override {
    // The value is stored before the callback runs, because the callback may close the window that
    // sent it and the test still checks the page afterwards.
    if (std::string(param) == "page") page = value;
    if (onSetValue) onSetValue();
  }

  std::string greeting = "Hello <b>you</b> & me";
  // 4000 letters and the six characters of the ending make 4006. The text arrives whole only if
  // the reader heeds the returned length, and a cut one lacks its "<end>". The angle brackets
  // would also show whether it was taken as markup.
  std::string story = std::string(4000, 'x') + "\n<end>";
  std::vector<Row> rows = {{"Amp <One>", "v1.04", true}, {"Amp & Two", "v2.00", false}};
  std::vector<std::string> actions;
  std::string found = "1";
  int64_t page = 0;
  std::function<void()> onSetValue;
};

// Takes the commands of category "Test" and records those that are really run, as "Test/Run".
// Tests compare the whole list, so a command run twice fails as well as a missing one.
class RecordingHandler final : public Unowned<QEL::ICommandHandler> {
 public:
  bool checkCommandCategory(const QEL::CommandMsg& msg) override { return std::string(msg.categoryText()) == "Test"; }
  bool interpretCommand(const QEL::CommandMsg& msg) override {
    if (std::string(msg.categoryText()) != "Test") return false;
    // A check-only message asks whether the command could run. It gets the same true answer but
    // leaves no record and does not start the callback.
    if (!msg.isCheckOnly()) {
      commands.push_back(std::string(msg.categoryText()) + "/" + msg.nameText());
      // Runs after the command is recorded, still inside the caller's click, so a test can close
      // the window in the middle of it.
      if (onCommand) onCommand();
    }
    return true;
  }
  std::vector<std::string> commands;
  std::function<void()> onCommand;
};

// Has no behaviour beyond its identity. The tests hand the same object to createView and later to
// refreshViews, which ties the refresh to the forms made with it.
class Controller final : public QEL::IUnknown {
 public:
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    *obj = requested == QEL::kIUnknownUID ? this : nullptr;
    return *obj != nullptr ? QEL::kResultOk : QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
};

using QELDesktopTest::findWidget;

std::string textOf(GtkWidget* root, const std::string& name) {
  GtkWidget* widget = findWidget(root, name);
  if (widget == nullptr) return "<none>";
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  return QELDesktopTest::textViewText(GTK_TEXT_VIEW(widget));
}

// A dialog's run returns only once the dialog is answered, so the test has to schedule its clicks
// beforehand; the timer fires inside the dialog's event loop. Only the pointer is kept, so the
// function must outlive the run, which is why the tests pass a local variable and not a temporary.
void later(std::function<void()>* action) {
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the timer after its first call, so the action runs once.
        return G_SOURCE_REMOVE;
      },
      action);
}

// Gives each test a freshly loaded theme and connects its binding and its handler to the program's
// shared presenter and command table. A test then makes a form from the theme, shows it through a
// PresenterRequest and looks up the real GTK window by the form's name.
class GtkForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The theme is a folder with its theme.xml inside, so the folder has to be there before the
    // file is written and the location is passed as a folder.
    std::filesystem::create_directories(folder / "forms.theme");
    guitest::writeFile(folder / "forms.theme/theme.xml", kTheme);
    guitest::PathUrl location(folder / "forms.theme", QEL::IUrlBase::kFolder);
    ASSERT_EQ(QELGetThemeManager()->loadTheme(&theme, location, "gearbay", nullptr, nullptr), QEL::kResultOk);
    QELGetWindowPresenter()->setViewBinding(&binding);
    QELGetCommandTable()->addHandler(&handler);
  }
  // The presenter, the command table and the window manager go on after the test, while the
  // binding and the handler are members of this fixture. They are withdrawn here so that no later
  // call reaches a destroyed object.
  void TearDown() override {
    QELGetCommandTable()->removeHandler(&handler);
    QELGetWindowPresenter()->setViewBinding(nullptr);
    QELGetWindowManager()->setMenuBar(nullptr);
    // gtest also runs TearDown after a fatal failure in SetUp, so the theme may still be null
    // here.
    if (theme != nullptr) QELGetThemeManager()->unloadTheme(theme);
  }

  // Gives null when no window of that form is shown, which is how the tests check that a window
  // has closed.
  GtkWidget* shown(const char* form) const {
    return static_cast<GtkWidget*>(QELGetWindowPresenter()->findWindow(form));
  }

  // Takes the name from the view itself, so the request and a later shown() with the form's name
  // speak of the same window.
  QEL::PresenterRequest requestFor(int kind, QEL::IView& view) const {
    QEL::PresenterRequest request;
    request.kind = kind;
    request.name = view.getName();
    request.view = &view;
    return request;
  }

  TestSupport::TemporaryFolder folder{"gtkforms"};
  QEL::ITheme* theme = nullptr;
  FakeBinding binding;
  RecordingHandler handler;
  Controller controller;
};

TEST_F(GtkForms, ADialogShowsItsBoundTextsPlainAndAnswersWithItsButtonsResult) {
  Held<QEL::IView> form(theme->createView("Ask", &controller, nullptr));
  ASSERT_NE(form.get(), nullptr);
  // These copies are filled while the dialog is open, because its widgets are gone by the time run
  // returns.
  std::string greeting;
  std::string story;
  bool markup = true;
  std::function<void()> act = [&] {
    GtkWidget* dialog = shown("Ask");
    ASSERT_NE(dialog, nullptr);
    greeting = textOf(dialog, "greeting");
    // The bound greeting contains "<b>" and "&". With markup off they appear as typed instead of
    // being read as formatting.
    markup = gtk_label_get_use_markup(GTK_LABEL(findWidget(dialog, "greeting")));
    story = textOf(dialog, "story");
    // A button with a command runs it and leaves the dialog open.
    gtk_button_clicked(GTK_BUTTON(findWidget(dialog, "run")));
    gtk_button_clicked(GTK_BUTTON(findWidget(dialog, "two")));
  };
  later(&act);
  // "run" has a command but no result, so the dialog stays open for the second click; "two"
  // carries result="2" and ends it with that number.
  EXPECT_EQ(QELGetPresenter()->run(requestFor(QEL::PresenterRequest::kDialog, *form)), 2);
  EXPECT_EQ(greeting, binding.greeting);
  EXPECT_FALSE(markup);
  EXPECT_EQ(story, binding.story);
  EXPECT_EQ(handler.commands, std::vector<std::string>{"Test/Run"});
  EXPECT_EQ(shown("Ask"), nullptr);
}

TEST_F(GtkForms, TextThatIsNoUtf8ShowsWithReplacementMarksNotEmpty) {
  // The byte E9 would begin a sequence of three bytes in UTF-8, but a space follows, so it alone
  // is invalid and becomes one replacement mark. The rest of the text must survive.
  binding.greeting = "Caf\xe9 <b>";
  // FF and FE occur nowhere in UTF-8, so each gets a mark of its own and the expected text starts
  // with two.
  binding.story = "\xff\xfe terms";
  Held<QEL::IView> form(theme->createView("Ask", &controller, nullptr));
  ASSERT_NE(form.get(), nullptr);
  std::string greeting;
  std::string story;
  std::function<void()> act = [&] {
    GtkWidget* dialog = shown("Ask");
    ASSERT_NE(dialog, nullptr);
    greeting = textOf(dialog, "greeting");
    story = textOf(dialog, "story");
    gtk_button_clicked(GTK_BUTTON(findWidget(dialog, "two")));
  };
  later(&act);
  EXPECT_EQ(QELGetPresenter()->run(requestFor(QEL::PresenterRequest::kDialog, *form)), 2);
  EXPECT_EQ(greeting, "Caf\uFFFD <b>");
  EXPECT_EQ(story, "\uFFFD\uFFFD terms");
}

TEST_F(GtkForms, AWindowListsTheRowsOfItsBindingAndReadsThemAgainWhenTold) {
  Held<QEL::IView> form(theme->createView("Main", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Main");
  ASSERT_NE(window, nullptr);
  // A row's widget is named by the list and its index, and the cells inside it by their columns.
  // Cell names repeat in every row, so the search for a cell starts at its row.
  GtkWidget* first = findWidget(window, "items.0");
  GtkWidget* second = findWidget(window, "items.1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(textOf(first, "name"), "Amp <One>");
  EXPECT_EQ(textOf(second, "name"), "Amp & Two");
  EXPECT_EQ(textOf(second, "version"), "v2.00");
  EXPECT_TRUE(gtk_widget_is_sensitive(findWidget(first, "go")));
  EXPECT_FALSE(gtk_widget_is_sensitive(findWidget(second, "go")));
  gtk_button_clicked(GTK_BUTTON(findWidget(first, "go")));
  // The action names the list by its param "things", not by the name "items" that the view has in
  // the form.
  EXPECT_EQ(binding.actions, std::vector<std::string>{"things/0/go"});

  // The new rows change a version, swap which action is enabled and add a third row, so the
  // refresh has to renew texts, button states and the number of rows. The widgets are looked up
  // again below, since the old pointers need not outlive the refresh.
  binding.rows = {{"Amp <One>", "v1.05", false}, {"Amp & Two", "v2.00", true}, {"Third", "v3", true}};
  QELGetWindowPresenter()->refreshViews(&controller);
  EXPECT_EQ(textOf(findWidget(window, "items.0"), "version"), "v1.05");
  EXPECT_FALSE(gtk_widget_is_sensitive(findWidget(findWidget(window, "items.0"), "go")));
  EXPECT_EQ(textOf(findWidget(window, "items.2"), "name"), "Third");

  // Closing it by its frame asks the application (the form's command); the
  // window stays until the application closes it.
  gtk_window_close(GTK_WINDOW(window));
  // gtk_window_close only queues the request and GTK delivers it from its main loop, so a few
  // passes are needed before the command can have run.
  for (int i = 0; i < 5; ++i) QELGetGUI()->runPass(10);
  EXPECT_EQ(handler.commands, std::vector<std::string>{"Test/Close"});
  EXPECT_NE(shown("Main"), nullptr);
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));
  EXPECT_EQ(shown("Main"), nullptr);
}

TEST_F(GtkForms, TheMenuBarRunsItsItemsAndShowsTheirKeys) {
  QEL::KeyEvent key;
  // The command table takes the character in upper case, while GTK names the same key by its lower
  // case symbol, so GDK_KEY_r is expected below.
  key.character = 'R';
  key.modifiers = QEL::KeyEvent::kControl;
  ASSERT_EQ(QELGetCommandTable()->addKey("Test", "Run", key), QEL::kResultOk);
  Held<QEL::IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  guitest::TextStream document(kMenus);
  ASSERT_EQ(bar->loadMenusFromStream(document, nullptr, nullptr), QEL::kResultOk);
  // The bar is set before the window is opened, so the form with menubar="1" finds it when its
  // widgets are made.
  QELGetWindowManager()->setMenuBar(bar.get());
  Held<QEL::IView> form(theme->createView("Main", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Main");
  GtkWidget* item = findWidget(window, "Test.Run");
  ASSERT_NE(item, nullptr);

  // The list belongs to the caller but the closures in it do not, so only the list is freed. The
  // closure leads to its accelerator group, where the key shown beside the item can be looked up.
  GList* closures = gtk_widget_list_accel_closures(item);
  ASSERT_NE(closures, nullptr) << "the item shows no key";
  auto* closure = static_cast<GClosure*>(closures->data);
  GtkAccelKey* found = gtk_accel_group_find(
      gtk_accel_group_from_accel_closure(closure),
      [](GtkAccelKey*, GClosure* candidate, gpointer data) -> gboolean { return candidate == data; }, closure);
  g_list_free(closures);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->accel_key, static_cast<guint>(GDK_KEY_r));
  // The mask keeps the modifiers that count for an accelerator and drops others such as Caps Lock.
  EXPECT_EQ(found->accel_mods & gtk_accelerator_get_default_mod_mask(), GDK_CONTROL_MASK);

  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_EQ(handler.commands, std::vector<std::string>{"Test/Run"});
  QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form));
  // The command table outlives the test, so a key left behind would still belong to Test/Run in
  // the tests that follow.
  QELGetCommandTable()->removeKeys("Test", "Run");
}

TEST_F(GtkForms, AButtonWhoseCommandClosesItsOwnWindowEndsCleanly) {
  Held<QEL::IView> form(theme->createView("Panel", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Panel");
  ASSERT_NE(window, nullptr);
  // Runs in the middle of the button's click: the window closes after the command has been
  // recorded and before the click has returned.
  handler.onCommand = [&] {
    EXPECT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));
  };
  // The command takes the window, its widgets and the button's own form away
  // before the button is done with its result.
  GtkWidget* done = findWidget(window, "done");
  ASSERT_NE(done, nullptr);
  // Closing the window destroys the button and drops the references of its parents. The test's own
  // reference keeps the object's memory valid until the click has returned.
  g_object_ref(done);
  gtk_button_clicked(GTK_BUTTON(done));
  g_object_unref(done);
  // The callback refers to the local form, while the handler belongs to the fixture and lives
  // longer, so it is cleared before the form goes.
  handler.onCommand = nullptr;
  EXPECT_EQ(handler.commands, std::vector<std::string>{"Test/Done"});
  EXPECT_EQ(shown("Panel"), nullptr);
}

// An option page without a view that asks to be applied each time and counts how often that
// happens.
class Page final : public Unowned<QEL::IOptionPage> {
 public:
  explicit Page(std::string title) : title_(std::move(title)) {}
  QEL::IStringObject* createPageTitle() const override { return guitest::makeText(title_.c_str()); }
  // A page may have no view; the dialog is still expected to give it a tab.
  QEL::IView* createPageView() override { return nullptr; }
  bool needsApply() override { return true; }
  bool apply() override {
    ++applied;
    return true;
  }
  void reset() override {}
  void close() override {}
  int applied = 0;

 private:
  std::string title_;
};

class Pages final : public Unowned<QEL::IOptionPageList> {
 public:
  Pages(const char* first, const char* second) : one(first), two(second) {}
  int countPages() const override { return 2; }
  // Any index but 0 gives the second page, so it relies on the caller staying below countPages.
  QEL::IOptionPage* getPage(int index) override { return index == 0 ? &one : &two; }
  Page one;
  Page two;
};

TEST_F(GtkForms, TheOptionsDialogShowsEachPageAsATabOpenOnTheListAskedFor) {
  void* made = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kOptionsDialogClass, QEL::IOptionsDialog::iid, &made),
            QEL::kResultOk);
  Held<QEL::IOptionsDialog> dialog(static_cast<QEL::IOptionsDialog*>(made));
  Pages general("General", "Display");
  Pages keys("Keys & <Shortcuts>", "Schemes");
  // The lists are passed as plain IUnknown pointers, and the dialog gets at their pages through
  // queryInterface.
  QEL::IUnknown* const lists[] = {&general, &keys};
  int count = 0;
  int current = -1;
  std::string openTab;
  std::function<void()> act = [&] {
    GtkWidget* window = shown("Options");
    ASSERT_NE(window, nullptr);
    GtkWidget* notebook = findWidget(window, "pages");
    ASSERT_NE(notebook, nullptr);
    count = gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook));
    current = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
    openTab = gtk_label_get_text(GTK_LABEL(gtk_notebook_get_tab_label(
        GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), current))));
    gtk_button_clicked(GTK_BUTTON(findWidget(window, "ok")));
  };
  later(&act);
  // Two lists are given and the one at index 1 is asked for. The tabs run through both lists in
  // order, General, Display, Keys and Schemes, so that list starts at tab 2. OK then applies all
  // four pages, not just the open one.
  EXPECT_EQ(dialog->run(lists, 2, 1), QEL::DialogResult::kOkay);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(current, 2) << "the first page of the second list";
  EXPECT_EQ(openTab, "Keys & <Shortcuts>");
  EXPECT_EQ(general.one.applied + general.two.applied + keys.one.applied + keys.two.applied, 4);
}

// A key mapping editor on the command Test/Run, which holds no key yet.
void openKeyEditorOnTestRun(QEL::CommandDescription& description, QEL::IKeyMappingEditor*& editor) {
  description.category = "Test";
  description.name = "Run";
  ASSERT_EQ(QELGetCommandTable()->registerCommand(&description), QEL::kResultOk);
  // Clears keys that an earlier test may have left in the shared table, so the editor starts from
  // a command without any.
  QELGetCommandTable()->removeKeys("Test", "Run");
  void* made = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kKeyMappingEditorClass, QEL::IKeyMappingEditor::iid, &made),
            QEL::kResultOk);
  // The reference passes to the caller, and both callers put it into a Held at once.
  editor = static_cast<QEL::IKeyMappingEditor*>(made);
  editor->selectCommand(description);
}

TEST_F(GtkForms, TheKeyMappingEditorTakesAKeyPressedOnItsSelectedCommandAndCommitsItWhenConfirmed) {
  QEL::CommandDescription description;
  QEL::IKeyMappingEditor* opened = nullptr;
  // An ASSERT inside the helper ends only the helper. This wrapper ends the test as well, before
  // it could use an editor that was not made.
  ASSERT_NO_FATAL_FAILURE(openKeyEditorOnTestRun(description, opened));
  Held<QEL::IKeyMappingEditor> editor(opened);

  bool rowSelected = false;
  std::string keysShown;
  std::function<void()> act = [&] {
    GtkWidget* window = shown("KeyMappingEditor");
    ASSERT_NE(window, nullptr);
    // The editor names its rows with a slash between category and command, unlike the dot in the
    // names of menu items.
    GtkWidget* row = findWidget(window, "Test/Run");
    ASSERT_NE(row, nullptr);
    rowSelected = gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row));
    GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event also drops a reference to its window, so the event must be given one of
    // its own; without it the window would lose a reference that belongs to someone else.
    press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    press->key.keyval = GDK_KEY_k;
    press->key.state = GDK_CONTROL_MASK;
    gtk_widget_event(window, press);
    gdk_event_free(press);
    // The row is looked up again, because taking the key may have replaced the row's widgets.
    keysShown = textOf(findWidget(window, "Test/Run"), "keys");
    gtk_button_clicked(GTK_BUTTON(findWidget(window, "ok")));
  };
  later(&act);
  EXPECT_EQ(editor->run(), QEL::kResultOk);
  EXPECT_TRUE(rowSelected) << "the editor opens on the command selected";
  EXPECT_EQ(keysShown, "Ctrl+K");
  QEL::KeyEvent key;
  // Index 0 asks for the command's first key. The lower case k pressed with Control was shown as
  // "Ctrl+K" and is stored as the character 'K' with the control modifier.
  ASSERT_TRUE(QELGetCommandTable()->getKey(key, "Test", "Run", 0)) << "the key was not committed";
  EXPECT_EQ(key.character, 'K');
  EXPECT_EQ(key.modifiers, QEL::KeyEvent::kControl);
  QELGetCommandTable()->removeKeys("Test", "Run");
}

// A long name neither widens the window beyond reach nor hides the buttons:
// it is cut short with its whole text in a tooltip; the columns have
// headings and a greyed button says why.
TEST_F(GtkForms, AListHeadsItsColumnsCutsLongTextsShortAndSaysWhyAButtonIsGreyed) {
  // 144 characters, far wider than the window, so the row fits only if the label is allowed to
  // shorten its text.
  const std::string longName = "Amp " + std::string(140, 'W');
  binding.rows = {{longName, "v1.04", true}, {"Amp & Two", "v2.00", false}};
  Held<QEL::IView> form(theme->createView("Devices", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Devices");
  ASSERT_NE(window, nullptr);

  GtkWidget* header = findWidget(window, "items.header");
  ASSERT_NE(header, nullptr) << "no column headings";
  // Headings are matched to columns by position: "Device" heads the column "name" and "Version"
  // the column "version".
  EXPECT_EQ(textOf(header, "name"), "Device");
  EXPECT_EQ(textOf(header, "version"), "Version");

  GtkWidget* name = findWidget(findWidget(window, "items.0"), "name");
  // The label keeps its whole text and only its display is shortened, so the full name can still
  // be read back here.
  EXPECT_EQ(textOf(findWidget(window, "items.0"), "name"), longName);
  // GTK hands out a copy that the caller must free, or null when there is no tooltip. Null is
  // turned into an empty text first, since a std::string must not be built from it.
  gchar* tip = gtk_widget_get_tooltip_text(name);
  EXPECT_EQ(std::string(tip != nullptr ? tip : ""), longName);
  g_free(tip);
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(name)), PANGO_ELLIPSIZE_END);

  int minimum = 0;
  int natural = 0;
  // A label that is not shortened demands the width of its whole text, and that demand would pass
  // up to the window as its minimum.
  gtk_widget_get_preferred_width(window, &minimum, &natural);
  EXPECT_LT(minimum, 640) << "the window cannot shrink below the long name";
  gtk_window_resize(GTK_WINDOW(window), 560, 200);
  // The new size takes effect through events from the X server, so the loop has to run before the
  // positions are measured.
  for (int i = 0; i < 20; ++i) QELGetGUI()->runPass(10);
  gtk_container_check_resize(GTK_CONTAINER(window));
  GtkWidget* go = findWidget(findWidget(window, "items.0"), "go");
  GtkAllocation button;
  gtk_widget_get_allocation(go, &button);
  int x = 0;
  int y = 0;
  // Turns the button's top left corner into window coordinates; with its width added, this gives
  // the right edge, which must not pass the window's own width.
  ASSERT_TRUE(gtk_widget_translate_coordinates(go, window, 0, 0, &x, &y));
  EXPECT_LE(x + button.width, gtk_widget_get_allocated_width(window)) << "the button is out of reach";

  GtkWidget* greyed = findWidget(findWidget(window, "items.1"), "go");
  EXPECT_FALSE(gtk_widget_is_sensitive(greyed));
  tip = gtk_widget_get_tooltip_text(greyed);
  EXPECT_EQ(std::string(tip != nullptr ? tip : ""), "Nothing to do");
  g_free(tip);
  // The button of the enabled first row: its "why" is empty, and an empty reason must give no
  // tooltip at all rather than a blank one.
  tip = gtk_widget_get_tooltip_text(go);
  EXPECT_EQ(tip, nullptr) << "an enabled button needs no reason";
  g_free(tip);
  QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form));
}

// While nothing is found the pages show instead of the list: the value
// chooses the page, the pages' buttons set it.
TEST_F(GtkForms, PagesShowWhileTheListIsEmptyAndTheirButtonsChooseThePage) {
  // "0" counts as not found: it hides the view with showwhen="found" and shows the one with
  // hidewhen="found".
  binding.found = "0";
  binding.rows.clear();
  Held<QEL::IView> form(theme->createView("Devices", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Devices");
  ASSERT_NE(window, nullptr);
  GtkWidget* screens = findWidget(window, "screens");
  ASSERT_NE(screens, nullptr);
  // The list sits two containers deep, and the outermost of these is what the presenter shows or
  // hides, so its visibility is checked instead of the list's own.
  GtkWidget* list = gtk_widget_get_parent(gtk_widget_get_parent(findWidget(window, "items")));
  auto page = [&] { return std::string(gtk_stack_get_visible_child_name(GTK_STACK(screens))); };
  EXPECT_TRUE(gtk_widget_get_visible(screens));
  EXPECT_FALSE(gtk_widget_get_visible(list));
  EXPECT_EQ(page(), "overview");
  EXPECT_EQ(textOf(window, "connect"), "Connect one of these:");

  // The button's value="1" goes to the binding as the new "page". Pages count from 0 in the order
  // of the theme, so 1 is "first". The test asks for no refresh here: the click itself must bring
  // up the new page.
  gtk_button_clicked(GTK_BUTTON(findWidget(window, "showFirst")));
  EXPECT_EQ(binding.page, 1);
  EXPECT_EQ(page(), "first");
  // The search starts at the page "first", because the page "second" has a button of the same
  // name.
  gtk_button_clicked(GTK_BUTTON(findWidget(findWidget(window, "first"), "back")));
  EXPECT_EQ(page(), "overview");
  // A value without a page shows the overview.
  binding.page = 7;
  QELGetWindowPresenter()->refreshViews(&controller);
  EXPECT_EQ(page(), "overview");

  // Both the value and the rows change before a single refresh, which has to swap the pages for
  // the list.
  binding.found = "1";
  binding.rows = {{"Amp", "v1", true}};
  QELGetWindowPresenter()->refreshViews(&controller);
  EXPECT_FALSE(gtk_widget_get_visible(screens));
  EXPECT_TRUE(gtk_widget_get_visible(list));
  QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form));
}

// The controller answers a page's choice by taking the window away (its
// form, widgets and the button's own form gone before the button is done).
TEST_F(GtkForms, APageButtonWhoseValueClosesItsOwnWindowEndsCleanly) {
  binding.found = "0";
  binding.rows.clear();
  Held<QEL::IView> form(theme->createView("Devices", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Devices");
  ASSERT_NE(window, nullptr);
  // Called from setValue, while the button's click is still running, so the window and the form
  // behind the button disappear under it.
  binding.onSetValue = [&] {
    EXPECT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));
  };
  GtkWidget* choice = findWidget(window, "showFirst");
  ASSERT_NE(choice, nullptr);
  // As the window takes the button with it, this reference keeps the pointer valid until the click
  // has returned.
  g_object_ref(choice);
  gtk_button_clicked(GTK_BUTTON(choice));
  g_object_unref(choice);
  // The callback refers to the local form and must not stay in the binding after it.
  binding.onSetValue = nullptr;
  // The choice was stored before the window closed, so it is still there to be checked.
  EXPECT_EQ(binding.page, 1);
  EXPECT_EQ(shown("Devices"), nullptr);
}

// Keeps window values in a map by names such as "Main.x". The map is ordered, so an index means
// the same entry for as long as no new name is added.
class MapStore final : public Unowned<QEL::IWindowStateStore> {
 public:
  int countValues() const override { return int(values.size()); }
  bool getValue(int index, char* name, int size, int64_t& value) const override {
    // An index outside the entries gives false and leaves the name and the value untouched.
    if (index < 0 || index >= countValues()) return false;
    auto entry = std::next(values.begin(), index);
    std::snprintf(name, size_t(size), "%s", entry->first.c_str());
    value = entry->second;
    return true;
  }
  void setValue(const char* name, int64_t value) override { values[name] = value; }
  std::map<std::string, int64_t> values;
};

// The window manager's store and restore keep each form window's size and
// place: what the user left is stored (also once the window has closed),
// and the next window of that form opens so.
TEST_F(GtkForms, AWindowsSizeAndPlaceAreStoredAndTheNextOneOpensWithThem) {
  Held<QEL::IView> form(theme->createView("Main", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Main");
  ASSERT_NE(window, nullptr);
  gtk_window_move(GTK_WINDOW(window), 40, 50);
  gtk_window_resize(GTK_WINDOW(window), 500, 360);
  // Moves and sizes pass through the X server and arrive some time later, so this polls while
  // running the event loop and gives up after 200 passes. It captures the window variable by
  // reference, and therefore also serves the second window assigned to it below.
  auto settled = [&window](int x, int y, int width, int height) {
    for (int i = 0; i < 200; ++i) {
      int at[4] = {};
      gtk_window_get_position(GTK_WINDOW(window), &at[0], &at[1]);
      gtk_window_get_size(GTK_WINDOW(window), &at[2], &at[3]);
      if (at[0] == x && at[1] == y && at[2] == width && at[3] == height) return true;
      QELGetGUI()->runPass(5);
    }
    return false;
  };
  // The window must have reached its new place before it is closed; otherwise older numbers would
  // be stored.
  ASSERT_TRUE(settled(40, 50, 500, 360));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));

  MapStore stored;
  // The window is already closed here, so its last place and size must have been kept when it
  // went.
  QELGetWindowManager()->storeWindowState(&stored);
  EXPECT_EQ(stored.values["Main.x"], 40);
  EXPECT_EQ(stored.values["Main.y"], 50);
  EXPECT_EQ(stored.values["Main.width"], 500);
  EXPECT_EQ(stored.values["Main.height"], 360);
  EXPECT_EQ(stored.values["Main.maximized"], 0);

  MapStore next;
  next.values = {{"Main.x", 70}, {"Main.y", 80}, {"Main.width", 420}, {"Main.height", 300}, {"Main.maximized", 0}};
  // Restored before the form opens again and with numbers that differ from the first window's, so
  // a window that merely reused its former place would fail.
  QELGetWindowManager()->restoreWindowState(&next);
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  window = shown("Main");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(settled(70, 80, 420, 300)) << "the window did not open as it was left";
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));

  // A place on a screen that is gone, or a size no window had, is not used.
  MapStore odd;
  // The place lies far outside any screen, the width is too small and the height too large. The
  // entry for the maximized state is left out, so a missing value has to be coped with too.
  odd.values = {{"Main.x", 50000}, {"Main.y", 50000}, {"Main.width", 3}, {"Main.height", 100000}};
  QELGetWindowManager()->restoreWindowState(&odd);
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  window = shown("Main");
  // The exact place is left open here, so the test gives the window a fixed number of passes
  // instead of waiting for known numbers.
  for (int i = 0; i < 20; ++i) QELGetGUI()->runPass(5);
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  EXPECT_LT(x, 50000);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  // The form's own size (at least as wide as its content).
  EXPECT_GE(width, 320);
  EXPECT_LT(width, 1000);
  // The height goes back to the form's own 200, neither the 100000 offered nor the 300 of the
  // window before it.
  EXPECT_EQ(height, 200);
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));
}

// A second start of the program brings its window to the front, also one
// the user had put away.
TEST_F(GtkForms, AShownWindowIsBroughtToTheFrontWhenAsked) {
  Held<QEL::IView> form(theme->createView("Main", &controller, nullptr));
  // The same request is used twice: before the window exists it must fail without opening one, and
  // afterwards it must bring the window back.
  QEL::PresenterRequest present = requestFor(QEL::PresenterRequest::kPresentWindow, *form);
  EXPECT_FALSE(QELGetPresenter()->perform(present)) << "a form not shown has no window to present";
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Main");
  ASSERT_NE(window, nullptr);
  // Hides the widget directly, without telling the presenter, so the presenter still knows the
  // window but has to show it again.
  gtk_widget_hide(window);
  EXPECT_TRUE(QELGetPresenter()->perform(present));
  EXPECT_TRUE(gtk_widget_get_visible(window));
  // Visible is only the widget's flag; mapped means that its window has really been put on the
  // screen.
  EXPECT_TRUE(gtk_widget_get_mapped(window));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form)));
}

// GTK reports GDK_KEY_VoidSymbol for a label without a mnemonic, and an item without a label gives
// the same answer here, so both fail a comparison with a letter.
guint mnemonicOf(GtkWidget* item) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  return label != nullptr && GTK_IS_LABEL(label) ? gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) : GDK_KEY_VoidSymbol;
}

// Every menu and item can be reached from the keyboard: each gets a letter
// of its own within its menu, and a title's underscore stays one.
TEST_F(GtkForms, MenusAndTheirItemsHaveMnemonicsOfTheirOwn) {
  constexpr const char* kKeyedMenus = R"(<MenuBar>
  <Menu name="File" title="File">
    <MenuItem title="Quit" category="Test" command="Quit"/>
    <MenuItem title="Quiet_mode" category="Test" command="Quiet"/>
    <MenuItem title="Open" category="Test" command="Open"/>
  </Menu>
  <Menu name="Help" title="Help"/>
  <Menu name="Fun" title="Fun"/>
</MenuBar>
)";
  Held<QEL::IMenuBar> bar(QELGetWindowManager()->createMenuBar(0));
  guitest::TextStream document(kKeyedMenus);
  ASSERT_EQ(bar->loadMenusFromStream(document, nullptr, nullptr), QEL::kResultOk);
  QELGetWindowManager()->setMenuBar(bar.get());
  Held<QEL::IView> form(theme->createView("Main", &controller, nullptr));
  ASSERT_TRUE(QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kWindow, *form)));
  GtkWidget* window = shown("Main");
  // Letters are given out in order, each title taking its first one that is still free: File gets
  // f, Help gets h, and Fun has to go on to u.
  EXPECT_EQ(mnemonicOf(findWidget(window, "File")), static_cast<guint>(GDK_KEY_f));
  EXPECT_EQ(mnemonicOf(findWidget(window, "Help")), static_cast<guint>(GDK_KEY_h));
  EXPECT_EQ(mnemonicOf(findWidget(window, "Fun")), static_cast<guint>(GDK_KEY_u)) << "F is taken by File";
  EXPECT_EQ(mnemonicOf(findWidget(window, "Test.Quit")), static_cast<guint>(GDK_KEY_q));
  // Quit has taken q, so this item moves on to u. That does not clash with Fun, because the
  // letters of the bar and those inside a menu are counted apart.
  EXPECT_EQ(mnemonicOf(findWidget(window, "Test.Quiet")), static_cast<guint>(GDK_KEY_u));
  EXPECT_EQ(mnemonicOf(findWidget(window, "Test.Open")), static_cast<guint>(GDK_KEY_o));
  // GTK marks a mnemonic with an underscore and removes it from the shown text, so the title's own
  // underscore survives only if it was escaped.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(findWidget(window, "Test.Quiet"))))),
               "Quiet_mode");
  QELGetPresenter()->perform(requestFor(QEL::PresenterRequest::kCloseWindow, *form));
}

// Answers the dialog with its button after a while when it is still shown,
// so that a dialog Escape does not close fails the test instead of hanging it.
void pressLater(const char* form, const char* button) {
  // Lives on the heap because the timer fires long after pressLater has returned. It keeps only
  // the pointers, so both names must outlive the timer, as string literals do.
  struct Press {
    const char* form;
    const char* button;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 3000,
      [](gpointer data) -> gboolean {
        const auto* press = static_cast<Press*>(data);
        auto* window = static_cast<GtkWidget*>(QELGetWindowPresenter()->findWindow(press->form));
        // If Escape has already closed the dialog there is no window left and the timer does
        // nothing.
        if (window != nullptr && gtk_widget_get_visible(window)) {
          gtk_button_clicked(GTK_BUTTON(findWidget(window, press->button)));
        }
        return G_SOURCE_REMOVE;
      },
      new Press{form, button}, [](gpointer data) { delete static_cast<Press*>(data); });
}

using QELDesktopTest::pressEscape;

// Escape closes a dialog as its frame would: cancelled, nothing agreed to,
// and the key editor keeps no key (Escape is never one to assign).
TEST_F(GtkForms, EscapeCancelsDialogsAndTheKeyEditor) {
  Held<QEL::IView> form(theme->createView("Ask", &controller, nullptr));
  std::function<void()> escape = [&] {
    GtkWidget* dialog = shown("Ask");
    ASSERT_NE(dialog, nullptr);
    pressEscape(dialog);
    // Should Escape fail, this click ends the dialog after three seconds with 2, the result of
    // "two", and the comparison below reports it.
    pressLater("Ask", "two");
  };
  later(&escape);
  EXPECT_EQ(QELGetPresenter()->run(requestFor(QEL::PresenterRequest::kDialog, *form)), QEL::DialogResult::kCancel);
  EXPECT_EQ(shown("Ask"), nullptr);

  QEL::CommandDescription description;
  QEL::IKeyMappingEditor* opened = nullptr;
  ASSERT_NO_FATAL_FAILURE(openKeyEditorOnTestRun(description, opened));
  Held<QEL::IKeyMappingEditor> editor(opened);
  std::function<void()> escapeEditor = [&] {
    GtkWidget* window = shown("KeyMappingEditor");
    ASSERT_NE(window, nullptr);
    pressEscape(window);
    // The fallback confirms the editor, so an Escape without effect shows up as kResultOk, which
    // the test refuses.
    pressLater("KeyMappingEditor", "ok");
  };
  later(&escapeEditor);
  EXPECT_NE(editor->run(), QEL::kResultOk) << "Escape confirmed the editor";
  EXPECT_EQ(shown("KeyMappingEditor"), nullptr);
  QEL::KeyEvent key;
  // The command started without a key, so one found here would mean that Escape had been taken as
  // the key to assign.
  EXPECT_FALSE(QELGetCommandTable()->getKey(key, "Test", "Run", 0));
}

}  // namespace
