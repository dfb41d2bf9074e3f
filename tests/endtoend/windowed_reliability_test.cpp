// What a user of the window relies on: the Help menu's folder and list are
// opened by the desktop (here a launcher of the test's, which opens nothing)
// and an alert names what it could not open; a command that cannot run is
// not offered; a key chosen in the key-mapping editor shows in the menus at
// once and the key it took from another command is said in the editor; a
// failed save at quit is told while the main window is there; a signal to
// end waits for the running update, and its progress dialog says so.
// Screenshots go beside the other window tests' ("screenshots/").
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "controlpanels/tests/controlpaneltesting.h"
#include "foundation/settings/xmlsettings.h"
#include "foundation/urls/url.h"
#include "inprocessapplication.h"
#include "module/quitsignals.h"
#include "qel/commands.h"
#include "qel/systemservice.h"
#include "qel/windowpresenter.h"
#include "updater/simplefirmwareupdater.h"
#include "windowdriver.h"

namespace {

using EndToEnd::WindowSteps;
using Gearbay::ControlPanelTesting::RegisteredDeviceClasses;

constexpr const char* kAmpClass = "{6C0A7E11-2B3C-4D5E-8F00-0000B0000001}";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the desktop was asked to open; whether it refuses.
std::vector<std::string> launched;
bool launchFails = false;

bool recordLaunch(const char* uri, char* error, int errorSize) {
  launched.emplace_back(uri);
  if (launchFails) {
    g_strlcpy(error, "Operation not supported", static_cast<gsize>(errorSize));
  }
  return !launchFails;
}

// The private X server and the window presenter are the program's, set up
// by the environment windowed_endtoend_test.cpp registers.

class WindowReliability : public EndToEnd::InProcessApplicationTest {
 protected:
  void SetUp() override {
    InProcessApplicationTest::SetUp();
    std::filesystem::create_directories(folder / "content");
    QELSetSystemFolder(QEL::SystemFolder::kUserContent, (folder / "content").c_str());
    launched.clear();
    launchFails = false;
    QELSetLocationLauncher(&recordLaunch);
    // The menus and commands the program carries inside, read from their files.
    QEL::Url resources;
    resources.fromPosixPath(APP_RESOURCES, QEL::IUrlBase::kFolder);
    QEL::Application::setResourceFolder(&resources);
  }

  void TearDown() override {
    QEL::Application::setResourceFolder(nullptr);
    QELSetLocationLauncher(nullptr);
    QELSetSystemFolder(QEL::SystemFolder::kUserContent, nullptr);
    InProcessApplicationTest::TearDown();
    QELGetGUI()->reset();
  }

  template <class Done>
  static bool runUntil(Done done) {
    return EndToEnd::runPassesUntil(done, 20000);
  }

  // Started with the terms accepted; the main window once it is shown.
  GtkWidget* startShowingTheMainWindow() {
    WindowSteps terms({{"EULADialog", nullptr, [](GtkWidget* window) { EndToEnd::click(window, "accept"); },
                        "the terms dialog"}});
    // As the program does before it starts: the settings, the command table
    // and the user's keys.
    application->loadCommands();
    start();
    EXPECT_TRUE(terms.done()) << "waiting for " << terms.waitingFor();
    GtkWidget* window = nullptr;
    runUntil([&] { return (window = EndToEnd::shownWindow("MainWindow")) != nullptr; });
    return window;
  }

  // A menu item of the main window's menus by its command ("Category.Name").
  static GtkWidget* menuItem(const char* command) {
    return EndToEnd::findWidget(EndToEnd::shownWindow("MainWindow"), command);
  }

  // The key a menu item shows beside its title (0 for none): its accelerator.
  static std::pair<guint, GdkModifierType> shownKey(const char* command) {
    GtkWidget* item = menuItem(command);
    std::pair<guint, GdkModifierType> shown{0, GdkModifierType{}};
    GList* closures = item != nullptr ? gtk_widget_list_accel_closures(item) : nullptr;
    for (GList* entry = closures; entry != nullptr; entry = entry->next) {
      auto* closure = static_cast<GClosure*>(entry->data);
      GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
      GtkAccelKey* key = group != nullptr ? gtk_accel_group_find(
                                                group,
                                                [](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean {
                                                  return candidate == wanted;
                                                },
                                                closure)
                                          : nullptr;
      if (key != nullptr) {
        shown = {key->accel_key, key->accel_mods};
      }
    }
    g_list_free(closures);
    return shown;
  }

  std::filesystem::path folder{deployment.path()};
};

TEST_F(WindowReliability, HelpOpensTheSettingsFolderAndTheShortcutListByTheirUrlAndNamesWhatCouldNotBeOpened) {
  ASSERT_NE(startShowingTheMainWindow(), nullptr);

  ASSERT_NE(menuItem("Help.Open Settings Folder"), nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Help.Open Settings Folder")));
  ASSERT_TRUE(runUntil([] { return launched.size() == 1; }));
  EXPECT_EQ(launched[0], "file://" + (folder / "settings").string());

  gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Help.Keyboard Shortcuts")));
  ASSERT_TRUE(runUntil([] { return launched.size() == 2; }));
  EXPECT_EQ(launched[1], "file://" + (folder / "content").string() + "/Gearbay%20Keyboard%20Shortcuts.html");
  EXPECT_TRUE(std::filesystem::exists(folder / "content/Gearbay Keyboard Shortcuts.html"));
  EXPECT_EQ(EndToEnd::shownWindow("Alert"), nullptr) << "an alert although the desktop opened both";

  // A desktop that opens nothing: the user is told what could not be opened.
  launchFails = true;
  std::string told;
  WindowSteps alert({{"Alert", nullptr,
                      [&told](GtkWidget* shown) {
                        told = EndToEnd::widgetText(shown, "text");
                        EXPECT_FALSE(EndToEnd::saveScreenshot(shown, "open-failed-alert").empty());
                        EXPECT_TRUE(EndToEnd::click(shown, "ok"));
                      },
                      "the alert that the folder could not be opened"}});
  gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Help.Open Settings Folder")));
  ASSERT_TRUE(runUntil([&] { return alert.done(); })) << "waiting for " << alert.waitingFor();
  EXPECT_TRUE(contains(told, (folder / "settings").string())) << told;
  EXPECT_EQ(launched.size(), 3u);
}

// A signal to end while the terms are asked quits as File/Quit would: the
// question goes unanswered (nothing accepted) and the program ends.
TEST_F(WindowReliability, ASignalWhileTheTermsAreAskedEndsTheProgram) {
  Gearbay::QuitSignals signals;
  ASSERT_TRUE(signals.install());
  int passesAfterTheSignal = 0;
  bool stillAsked = false;
  WindowSteps terms({
      {"EULADialog", nullptr, [](GtkWidget*) { std::raise(SIGINT); }, "the terms dialog"},
      // Only reached when the signal left the question up: answered so that the test ends.
      {"EULADialog", [&](GtkWidget*) { return ++passesAfterTheSignal > 200; },
       [&](GtkWidget* shown) {
         stillAsked = true;
         EndToEnd::click(shown, "decline");
       },
       "the terms dialog still up"},
  });
  application->loadCommands();
  EXPECT_FALSE(application->startup()) << "the terms were not accepted";
  EXPECT_FALSE(stillAsked) << "the signal left the terms dialog up";
  EXPECT_EQ(EndToEnd::shownWindow("EULADialog"), nullptr);
  EXPECT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding));
}

// Folders whose names hold what a Url must escape (a space, '#', '%'): the
// list is written there and the desktop is given that very folder, each
// byte escaped once.
TEST_F(WindowReliability, TheShortcutListIsOpenedByTheUrlOfItsOwnFolderWhateverItsName) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"two words", "two%20words"},
      {"no#1", "no%231"},
      {"100%41", "100%2541"},
  };
  ASSERT_NE(startShowingTheMainWindow(), nullptr);
  for (const auto& [name, escaped] : table) {
    SCOPED_TRACE(escaped);
    const std::filesystem::path content = folder / name;
    std::filesystem::create_directories(content);
    QELSetSystemFolder(QEL::SystemFolder::kUserContent, content.c_str());
    launched.clear();
    gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Help.Keyboard Shortcuts")));
    ASSERT_TRUE(runUntil([] { return launched.size() == 1; }));
    EXPECT_EQ(launched[0], "file://" + folder.string() + "/" + escaped + "/Gearbay%20Keyboard%20Shortcuts.html");
    EXPECT_TRUE(std::filesystem::exists(content / "Gearbay Keyboard Shortcuts.html"));
  }
}

// Options has no page in this application: its dialog would never open.
TEST_F(WindowReliability, ACommandThatCannotRunIsNotOffered) {
  GtkWidget* window = startShowingTheMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(menuItem("Application.Options"), nullptr);
  EXPECT_FALSE(gtk_widget_is_sensitive(menuItem("Application.Options")));
  EXPECT_TRUE(gtk_widget_is_sensitive(menuItem("Help.About")));
  EXPECT_TRUE(gtk_widget_is_sensitive(menuItem("Help.Open Settings Folder")));
}

TEST_F(WindowReliability, AKeyChosenInTheEditorShowsInTheMenusAtOnceAndTheKeyItTookIsSaidBeforeOK) {
  // The command table is the process's: its keys are put back afterwards.
  QEL::Url keysBefore;
  keysBefore.fromPosixPath((folder / "keys-before.xml").c_str(), QEL::IUrlBase::kFile);
  ASSERT_TRUE(QELGetCommandTable()->saveKeyMapping(keysBefore));
  ASSERT_NE(startShowingTheMainWindow(), nullptr);
  ASSERT_EQ(shownKey("File.Quit").first, static_cast<guint>(GDK_KEY_q));
  EXPECT_EQ(shownKey("Help.Website").first, 0u);

  std::string notice;
  std::string websiteKeys;
  std::string quitKeys;
  WindowSteps editor({{"KeyMappingEditor", nullptr,
                       [&](GtkWidget* shown) {
                         GtkWidget* row = EndToEnd::findWidget(shown, "Help/Website");
                         ASSERT_NE(row, nullptr);
                         gtk_list_box_select_row(GTK_LIST_BOX(gtk_widget_get_parent(row)), GTK_LIST_BOX_ROW(row));
                         GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
                         press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shown)));
                         press->key.keyval = GDK_KEY_q;
                         press->key.state = GDK_CONTROL_MASK;
                         gboolean taken = FALSE;
                         g_signal_emit_by_name(shown, "key-press-event", press, &taken);
                         gdk_event_free(press);
                         EXPECT_TRUE(taken);
                         notice = EndToEnd::widgetText(shown, "notice");
                         websiteKeys = EndToEnd::widgetText(EndToEnd::findWidget(shown, "Help/Website"), "keys");
                         quitKeys = EndToEnd::widgetText(EndToEnd::findWidget(shown, "File/Quit"), "keys");
                         EXPECT_FALSE(EndToEnd::saveScreenshot(shown, "key-editor-after-change").empty());
                         EXPECT_TRUE(EndToEnd::click(shown, "ok"));
                       },
                       "the key-mapping editor"}});
  ASSERT_NE(menuItem("Application.Keyboard Shortcuts"), nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Application.Keyboard Shortcuts")));
  ASSERT_TRUE(runUntil([&] { return editor.done(); })) << "waiting for " << editor.waitingFor();
  EXPECT_TRUE(contains(notice, "Ctrl+Q")) << notice;
  EXPECT_TRUE(contains(notice, "Quit")) << notice;
  EXPECT_EQ(websiteKeys, "Ctrl+Q");
  EXPECT_EQ(quitKeys, "");

  // The menus show the keys now in force, without a restart.
  runUntil([] { return shownKey("Help.Website").first != 0; });
  EXPECT_EQ(shownKey("Help.Website").first, static_cast<guint>(GDK_KEY_q));
  EXPECT_EQ(shownKey("Help.Website").second, GDK_CONTROL_MASK);
  EXPECT_EQ(shownKey("File.Quit").first, 0u);
  EXPECT_TRUE(std::filesystem::exists(folder / "settings/user.xml")) << "the keys are kept for the next start";

  QELGetCommandTable()->loadCommands(keysBefore, QEL::ICommandTable::kApplyScheme);
}

// A signal while the key editor is up with a change made: the editor is
// cancelled (the change dropped, the keys in force kept) and the program quits.
TEST_F(WindowReliability, ASignalWhileTheKeyEditorIsUpDropsItsChangeAndQuits) {
  Gearbay::QuitSignals signals;
  ASSERT_TRUE(signals.install());
  ASSERT_NE(startShowingTheMainWindow(), nullptr);
  WindowSteps editor({{"KeyMappingEditor", nullptr,
                       [](GtkWidget* shown) {
                         GtkWidget* row = EndToEnd::findWidget(shown, "Help/Website");
                         ASSERT_NE(row, nullptr);
                         gtk_list_box_select_row(GTK_LIST_BOX(gtk_widget_get_parent(row)), GTK_LIST_BOX_ROW(row));
                         GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
                         press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shown)));
                         press->key.keyval = GDK_KEY_q;
                         press->key.state = GDK_CONTROL_MASK;
                         gboolean taken = FALSE;
                         g_signal_emit_by_name(shown, "key-press-event", press, &taken);
                         gdk_event_free(press);
                         EXPECT_TRUE(taken);
                         std::raise(SIGTERM);
                       },
                       "the key-mapping editor"}});
  gtk_menu_item_activate(GTK_MENU_ITEM(menuItem("Application.Keyboard Shortcuts")));
  EXPECT_TRUE(editor.done()) << "waiting for " << editor.waitingFor();
  runUntil([] { return QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding); });
  EXPECT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding));
  EXPECT_EQ(EndToEnd::shownWindow("KeyMappingEditor"), nullptr);
  QEL::KeyEvent key;
  EXPECT_TRUE(QELGetCommandTable()->getKey(key, "File", "Quit", 0)) << "the cancelled change took the key";
  EXPECT_FALSE(QELGetCommandTable()->getKey(key, "Help", "Website", 0));
  EXPECT_FALSE(std::filesystem::exists(folder / "settings/user.xml"));
}

TEST_F(WindowReliability, SettingsThatCannotBeSavedAtQuitAreToldWhileTheMainWindowIsThere) {
  ASSERT_NE(startShowingTheMainWindow(), nullptr);
  // The settings file's folder is a file: no save can succeed.
  std::ofstream(folder / "blocker") << "not a folder";
  auto* settings = QEL::castObject<QEL::XmlSettings>(QEL::Settings::instance()->asUnknown());
  ASSERT_NE(settings, nullptr);
  auto* blocked = new QEL::Url;
  blocked->fromPosixPath((folder / "blocker/Gearbay.settings").c_str(), QEL::IUrlBase::kFile);
  settings->setLocation(blocked->asUrl());
  blocked->release();

  bool mainWindowThere = false;
  std::string told;
  WindowSteps quit({
      {"MainWindow", nullptr, [](GtkWidget* shown) { gtk_window_close(GTK_WINDOW(shown)); }, "the main window"},
      {"Alert", nullptr,
       [&](GtkWidget* shown) {
         told = EndToEnd::widgetText(shown, "text");
         mainWindowThere = EndToEnd::shownWindow("MainWindow") != nullptr;
         EXPECT_FALSE(EndToEnd::saveScreenshot(shown, "settings-not-saved").empty());
         EXPECT_TRUE(EndToEnd::click(shown, "ok"));
       },
       "the alert that the settings could not be saved"},
  });
  EXPECT_EQ(QELGetGUI()->runEventLoop(), 0);
  settings->setLocation(nullptr);
  EXPECT_TRUE(quit.done()) << "waiting for " << quit.waitingFor();
  EXPECT_TRUE(contains(told, "could not save its settings")) << told;
  EXPECT_TRUE(mainWindowThere);
}

class SignalDuringUpdate : public WindowReliability {
 protected:
  void SetUp() override {
    WindowReliability::SetUp();
    amp = EndToEnd::addUpdatableAmp("Amp One", kAmpClass);
    TestFamily::UpdatePlan plan;
    plan.mode = TestFamily::kUpdateNeverEnds;
    plan.steps = "Application;Presets";
    plan.installedAfter = "v1.05";
    TestFamilySetUpdatePlan(amp, &plan);
  }

  void TearDown() override {
    // A test that failed midway leaves the device working: the shut-down
    // would wait for it for ever.
    if (TestFamilyUpdateCounters(amp).blocked != 0) {
      TestFamilyEndUpdate(amp, 0);
    }
    WindowReliability::TearDown();
  }

  RegisteredDeviceClasses classes{{
      {QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000001ull), "AudioDevice", "Amp"},
  }};
  int amp = -1;
};

// SIGTERM while the device takes its image: the program quits once the
// update has ended, never in its middle, and the progress dialog says so.
TEST_F(SignalDuringUpdate, TheQuitWaitsForTheUpdateAndTheProgressDialogSaysSo) {
  Gearbay::QuitSignals signals;
  ASSERT_TRUE(signals.install());
  GtkWidget* window = startShowingTheMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(runUntil([&] { return EndToEnd::findWidget(window, "devices.0") != nullptr; }));

  std::string progressText;
  bool quittingBeforeTheEnd = true;
  WindowSteps steps({
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "Do you want"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "yes")); }, "the question"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "several minutes"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the note that it takes minutes"},
      {"ProgressDialog", [this](GtkWidget*) { return TestFamilyUpdateCounters(amp).blocked != 0; },
       [](GtkWidget*) { std::raise(SIGTERM); }, "the progress dialog while the device works"},
      {"ProgressDialog",
       [](GtkWidget* dialog) { return contains(EndToEnd::widgetText(dialog, "text"), "quits when the update has ended"); },
       [&](GtkWidget* dialog) {
         progressText = EndToEnd::widgetText(dialog, "text");
         quittingBeforeTheEnd = QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding);
         EXPECT_FALSE(EndToEnd::saveScreenshot(dialog, "progress-quit-waits").empty());
         TestFamilyEndUpdate(amp, 0);
       },
       "the progress dialog saying that the quit waits"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "successfully"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the result"},
  });
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "devices.0"), "updateFirmware"));
  ASSERT_TRUE(runUntil([&] { return steps.done(); })) << "waiting for " << steps.waitingFor();
  EXPECT_FALSE(quittingBeforeTheEnd);
  EXPECT_TRUE(contains(progressText, "Gearbay quits when the update has ended.")) << progressText;
  runUntil([] { return QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding); });
  EXPECT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding)) << "the program quits once the update has ended";
  EXPECT_EQ(TestFamilyUpdateCounters(amp).ended, 1);
}

// Unplugged while the quit waits: the update fails, and the user learns so
// (naming the device) before the program goes; the quit follows the answer.
TEST_F(SignalDuringUpdate, AnUpdateThatFailsWhileTheQuitWaitsIsToldBeforeTheProgramQuits) {
  Gearbay::QuitSignals signals;
  ASSERT_TRUE(signals.install());
  GtkWidget* window = startShowingTheMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(runUntil([&] { return EndToEnd::findWidget(window, "devices.0") != nullptr; }));

  std::string told;
  bool quittingWhileTold = true;
  WindowSteps steps({
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "Do you want"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "yes")); }, "the question"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "several minutes"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the note that it takes minutes"},
      {"ProgressDialog", [this](GtkWidget*) { return TestFamilyUpdateCounters(amp).blocked != 0; },
       [](GtkWidget*) { std::raise(SIGINT); }, "the progress dialog while the device works"},
      {"ProgressDialog",
       [](GtkWidget* dialog) { return contains(EndToEnd::widgetText(dialog, "text"), "quits when the update has ended"); },
       [this](GtkWidget*) { TestFamilySetAvailable(amp, false); }, "the progress dialog saying that the quit waits"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "not been successful"); },
       [&](GtkWidget* alert) {
         told = EndToEnd::widgetText(alert, "text");
         quittingWhileTold = QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding);
         EXPECT_TRUE(EndToEnd::click(alert, "ok"));
       },
       "the alert that the update failed"},
  });
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "devices.0"), "updateFirmware"));
  ASSERT_TRUE(runUntil([&] { return steps.done(); })) << "waiting for " << steps.waitingFor();
  EXPECT_TRUE(contains(told, "Amp One")) << told;
  EXPECT_FALSE(quittingWhileTold) << "the alert was taken down by the quit";
  runUntil([] { return QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding); });
  EXPECT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding)) << "the program quits once the failure was told";
  EXPECT_EQ(TestFamilyUpdateCounters(amp).ended, 1);
}

// A signal while the note before the update is up: the quit is taken as
// nothing runs yet, so no update may start behind it.
TEST_F(SignalDuringUpdate, ASignalBeforeTheUpdateStartsQuitsWithoutStartingIt) {
  Gearbay::QuitSignals signals;
  ASSERT_TRUE(signals.install());
  GtkWidget* window = startShowingTheMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(runUntil([&] { return EndToEnd::findWidget(window, "devices.0") != nullptr; }));

  WindowSteps steps({
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "Do you want"); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "yes")); }, "the question"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), "several minutes"); },
       [](GtkWidget*) { std::raise(SIGTERM); }, "the note that it takes minutes"},
  });
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "devices.0"), "updateFirmware"));
  EXPECT_TRUE(steps.done()) << "waiting for " << steps.waitingFor();
  runUntil([] { return QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding); });
  ASSERT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding));
  Gearbay::SimpleFirmwareUpdater* updater = Gearbay::SimpleFirmwareUpdater::existing();
  ASSERT_NE(updater, nullptr);
  const bool queued = !updater->canTerminate();
  EXPECT_FALSE(queued) << "an update was queued after the quit was taken";
  if (queued) {
    // Ended so that the shut-down, which waits for it, can go on.
    for (int i = 0; i < 500 && TestFamilyUpdateCounters(amp).blocked == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    TestFamilyEndUpdate(amp, 0);
  }
  EXPECT_EQ(TestFamilyUpdateCounters(amp).started, 0);
}

}  // namespace
