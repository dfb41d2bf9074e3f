// The application on a desktop: under a private X server the window
// presenter shows the terms, the main window with the test family's devices,
// an update clicked through the window with its questions, progress dialog
// and result, and closing the main window quits. Each test finds the widgets
// by name and saves a screenshot of each window it checked in the build
// folder ("screenshots/").
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "controlpanels/tests/controlpaneltesting.h"
#include "qel/systemservice.h"
#include "inprocessapplication.h"
#include "qel/commands.h"
#include "qel/windowpresenter.h"
#include "module/applicationmodule.h"
#include "updater/simplefirmwareupdater.h"
#include "windowdriver.h"

namespace {

using EndToEnd::WindowSteps;
using Gearbay::ControlPanelTesting::RegisteredDeviceClasses;

constexpr const char* kAmpClass = "{6C0A7E11-2B3C-4D5E-8F00-0000B0000001}";
constexpr const char* kQuestion = "Do you want to update the firmware of Amp One?";
constexpr const char* kTakesMinutes = "The update process may take several minutes.";
constexpr const char* kSuccess = "The firmware has been updated successfully.";
// Named with markup that must show as it stands.
constexpr const char* kMarkupName = "Amp <i>Two</i> & Co";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One X server for the program; the window presenter is chosen once.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new QELDesktopTest::DesktopEnvironment);

class WindowedApplication : public EndToEnd::InProcessApplicationTest {
 protected:
  void SetUp() override {
    InProcessApplicationTest::SetUp();
    amp = EndToEnd::addUpdatableAmp("Amp One", kAmpClass);
  }

  void TearDown() override {
    InProcessApplicationTest::TearDown();
    QELGetGUI()->reset();
  }

  template <class Done>
  static bool runUntil(Done done) {
    return EndToEnd::runPassesUntil(done, 20000);
  }

  // The terms are shown and accepted through the window while the
  // application starts.
  void startAcceptingTerms(std::string* termsText = nullptr) {
    WindowSteps terms({{"EULADialog", nullptr,
                        [termsText](GtkWidget* window) {
                          if (termsText != nullptr) *termsText = EndToEnd::widgetText(window, "text");
                          EXPECT_FALSE(EndToEnd::saveScreenshot(window, "terms-dialog").empty());
                          EXPECT_TRUE(EndToEnd::click(window, "accept"));
                        },
                        "the terms dialog"}});
    start();
    ASSERT_TRUE(terms.done()) << "waiting for " << terms.waitingFor();
  }

  // The main window once it lists the device of the row with its name.
  GtkWidget* mainWindowListing(int row, const std::string& name) {
    GtkWidget* window = nullptr;
    runUntil([&] {
      window = EndToEnd::shownWindow("MainWindow");
      return window != nullptr &&
             EndToEnd::widgetText(EndToEnd::findWidget(window, "devices." + std::to_string(row)), "name") == name;
    });
    return window;
  }

  void setPlan(int32_t mode, const char* installedAfter) {
    TestFamily::UpdatePlan plan;
    plan.mode = mode;
    plan.steps = "Application;Presets";
    plan.installedAfter = installedAfter;
    TestFamilySetUpdatePlan(amp, &plan);
  }

  RegisteredDeviceClasses classes{{
      {QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000001ull), "AudioDevice", "Amp"},
  }};
  int amp = -1;
};

TEST_F(WindowedApplication, TheTermsComeFirstThenTheMainWindowListsTheDevicesWithTheirVersions) {
  TestFamily::DeviceSpec second;
  second.name = kMarkupName;
  second.classId = kAmpClass;
  second.deviceId = "amp-2";
  second.deviceFlags = 0x3;  // valid information, no update offered
  second.installedVersion = "v2.00";
  second.availableVersion = "v2.00";
  TestFamilyAddDevice(0, &second);

  std::string terms;
  startAcceptingTerms(&terms);
  EXPECT_TRUE(contains(terms, "Use it kindly.")) << terms;

  GtkWidget* window = mainWindowListing(1, kMarkupName);
  ASSERT_NE(window, nullptr) << "the main window does not list both devices";
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window").empty());
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window))), "Gearbay");

  GtkWidget* first = EndToEnd::findWidget(window, "devices.0");
  EXPECT_EQ(EndToEnd::widgetText(first, "name"), "Amp One");
  EXPECT_EQ(EndToEnd::widgetText(first, "installedVersion"), "v1.04");
  EXPECT_EQ(EndToEnd::widgetText(first, "updateVersion"), "v1.05");
  ASSERT_NE(EndToEnd::findWidget(first, "updateFirmware"), nullptr);
  EXPECT_TRUE(gtk_widget_is_sensitive(EndToEnd::findWidget(first, "updateFirmware")));

  // A name from outside shows as it stands, never read as markup.
  GtkWidget* other = EndToEnd::findWidget(window, "devices.1");
  EXPECT_EQ(EndToEnd::widgetText(other, "installedVersion"), "v2.00");
  EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(EndToEnd::findWidget(other, "name"))));
  EXPECT_FALSE(gtk_widget_is_sensitive(EndToEnd::findWidget(other, "updateFirmware")))
      << "no update is offered for the second device";
}

TEST_F(WindowedApplication, AnUpdateClickedInTheWindowRunsWithItsProgressDialogAndEndsWithItsResult) {
  setPlan(TestFamily::kUpdateNeverEnds, "v1.05");
  startAcceptingTerms();
  GtkWidget* window = mainWindowListing(0, "Amp One");
  ASSERT_NE(window, nullptr);

  std::string progressText;
  bool progressModal = false;
  int passesShown = 0;
  WindowSteps steps({
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kQuestion); },
       [](GtkWidget* alert) {
         EXPECT_FALSE(EndToEnd::saveScreenshot(alert, "update-question").empty());
         EXPECT_TRUE(EndToEnd::click(alert, "yes"));
       },
       "the question"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kTakesMinutes); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the note that it takes minutes"},
      // The worker's posts reach the dialog while it runs modally.
      {"ProgressDialog",
       [](GtkWidget* dialog) { return EndToEnd::widgetText(dialog, "text") == "Step 1 of 2: Application"; },
       [&](GtkWidget* dialog) {
         progressText = EndToEnd::widgetText(dialog, "text");
         progressModal = gtk_window_get_modal(GTK_WINDOW(dialog));
         EXPECT_NE(EndToEnd::findWidget(dialog, "bar"), nullptr);
         // The device reports how far its step is.
         Gearbay::Host::FirmwareProgress halfway;
         halfway.phase = 1;
         halfway.stepCount = 2;
         std::snprintf(halfway.stepName, sizeof halfway.stepName, "Application");
         halfway.progress = 0.4f;
         Gearbay::SimpleFirmwareUpdater::existing()->updateProgress(halfway);
       },
       "the progress dialog at the first step"},
      {"ProgressDialog",
       [](GtkWidget* dialog) {
         GtkWidget* bar = EndToEnd::findWidget(dialog, "bar");
         return bar != nullptr && gtk_progress_bar_get_show_text(GTK_PROGRESS_BAR(bar));
       },
       [&](GtkWidget* dialog) {
         // Over the main window, naming the device, its warning above the
         // step and the percentage in figures.
         EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)),
                   GTK_WINDOW(EndToEnd::shownWindow("MainWindow")));
         EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Device Firmware Update - Amp One");
         EXPECT_EQ(EndToEnd::widgetText(dialog, "detail"), "Please do not turn off or disconnect the device!");
         EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(EndToEnd::findWidget(dialog, "bar"))), "40 %");
       },
       "the progress dialog with its percentage"},
      // Drawn once it has been laid out again with the percentage.
      {"ProgressDialog", [&passesShown](GtkWidget*) { return ++passesShown > 10; },
       [&](GtkWidget* dialog) {
         EXPECT_FALSE(EndToEnd::saveScreenshot(dialog, "progress-dialog").empty());
         TestFamilyEndUpdate(amp, 0);
       },
       "the progress dialog drawn"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kSuccess); },
       [](GtkWidget* alert) {
         EXPECT_FALSE(EndToEnd::saveScreenshot(alert, "update-result").empty());
         EXPECT_TRUE(EndToEnd::click(alert, "ok"));
       },
       "the result"},
  });
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "devices.0"), "updateFirmware"));
  ASSERT_TRUE(runUntil([&] { return steps.done(); })) << "waiting for " << steps.waitingFor();
  EXPECT_EQ(progressText, "Step 1 of 2: Application");
  EXPECT_TRUE(progressModal);

  // The window reads the versions afresh.
  ASSERT_TRUE(runUntil([&] {
    return EndToEnd::widgetText(EndToEnd::findWidget(window, "devices.0"), "installedVersion") == "v1.05";
  })) << EndToEnd::widgetText(EndToEnd::findWidget(window, "devices.0"), "installedVersion");
  EXPECT_EQ(EndToEnd::shownWindow("ProgressDialog"), nullptr) << "the progress dialog closed";
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window-after-update").empty());
}

TEST_F(WindowedApplication, ClosingTheMainWindowQuitsWithCodeZero) {
  startAcceptingTerms();
  GtkWidget* window = mainWindowListing(0, "Amp One");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window-closing").empty());

  WindowSteps close({{"MainWindow", nullptr, [](GtkWidget* shown) { gtk_window_close(GTK_WINDOW(shown)); },
                      "the main window"}});
  EXPECT_EQ(QELGetGUI()->runEventLoop(), 0);
  EXPECT_TRUE(close.done());
  EXPECT_TRUE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding));
}

// The progress dialog is modal: the main window cannot be closed while it
// runs, so a close asked for meanwhile neither quits nor cuts the update.
TEST_F(WindowedApplication, TheMainWindowIsNotClosedWhileTheProgressDialogRuns) {
  setPlan(TestFamily::kUpdateNeverEnds, "v1.05");
  startAcceptingTerms();
  GtkWidget* window = mainWindowListing(0, "Amp One");
  ASSERT_NE(window, nullptr);
  int passesSinceClose = 0;
  WindowSteps steps({
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kQuestion); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "yes")); }, "the question"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kTakesMinutes); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the note that it takes minutes"},
      {"ProgressDialog", [this](GtkWidget*) { return TestFamilyUpdateCounters(amp).blocked != 0; },
       [](GtkWidget*) { gtk_window_close(GTK_WINDOW(EndToEnd::shownWindow("MainWindow"))); },
       "the progress dialog while the device works"},
      // A few passes for the close to be delivered, then the device finishes.
      {"ProgressDialog", [&passesSinceClose](GtkWidget*) { return ++passesSinceClose > 20; },
       [this](GtkWidget*) { TestFamilyEndUpdate(amp, 0); }, "passes after the close"},
      {"Alert", [](GtkWidget* alert) { return contains(EndToEnd::widgetText(alert, "text"), kSuccess); },
       [](GtkWidget* alert) { EXPECT_TRUE(EndToEnd::click(alert, "ok")); }, "the result"},
  });
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "devices.0"), "updateFirmware"));
  ASSERT_TRUE(runUntil([&] { return steps.done(); })) << "waiting for " << steps.waitingFor();
  EXPECT_FALSE(QELGetGUI()->isQuitting(QEL::IGUI::kLoopEnding));
  EXPECT_EQ(TestFamilyUpdateCounters(amp).ended, 1);
  EXPECT_NE(EndToEnd::shownWindow("MainWindow"), nullptr);
}

TEST_F(WindowedApplication, TheAboutBoxShowsTheVersionsWithoutHoldingUpTheLoop) {
  startAcceptingTerms();
  std::string version;
  std::string build;
  WindowSteps about({{"AboutApplication", nullptr,
                      [&](GtkWidget* box) {
                        version = EndToEnd::widgetText(box, "version");
                        build = EndToEnd::widgetText(box, "build");
                        EXPECT_FALSE(EndToEnd::saveScreenshot(box, "about-box").empty());
                        EXPECT_TRUE(EndToEnd::click(box, "ok"));
                      },
                      "the about box"}});
  QEL::CommandMsg command;
  command.category = "Help";
  command.name = "About";
  ASSERT_TRUE(QELGetCommandTable()->interpretCommand(command, true));
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0) << "the about box runs beside the loop, not in a run of its own";
  ASSERT_TRUE(runUntil([&] { return about.done(); })) << "waiting for " << about.waitingFor();
  EXPECT_EQ(version, Gearbay::GBXApplication::kShortVersion);
  EXPECT_EQ(build, Gearbay::GBXApplication::buildText());
  ASSERT_TRUE(runUntil([] { return EndToEnd::shownWindow("AboutApplication") == nullptr; }));
}

// With no amplifier listed the window tells what to connect: the overview
// of the supported models, each model's steps, and the way back.
TEST_F(WindowedApplication, AnEmptyListShowsTheSupportedModelsAndEachModelsSteps) {
  TestFamilySetAvailable(amp, false);
  startAcceptingTerms();
  GtkWidget* window = nullptr;
  ASSERT_TRUE(runUntil([&] {
    window = EndToEnd::shownWindow("MainWindow");
    return window != nullptr && EndToEnd::findWidget(window, "instructions") != nullptr &&
           gtk_widget_is_visible(EndToEnd::findWidget(window, "instructions"));
  })) << "the empty list shows no overview";
  GtkWidget* screens = EndToEnd::findWidget(window, "instructions");
  auto shownPage = [screens] { return std::string(gtk_stack_get_visible_child_name(GTK_STACK(screens))); };
  EXPECT_EQ(shownPage(), "overview");
  EXPECT_TRUE(contains(EndToEnd::widgetText(window, "connect"), "Connect a supported amplifier"));
  EXPECT_FALSE(gtk_widget_is_visible(EndToEnd::findWidget(window, "devices")));
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window-empty-overview").empty());

  ASSERT_TRUE(EndToEnd::click(window, "showHalbrinLTX"));
  EXPECT_EQ(shownPage(), "halbrinLTX");
  EXPECT_TRUE(contains(EndToEnd::widgetText(EndToEnd::findWidget(window, "halbrinLTX"), "steps"),
                       "Switch the Halbrin LTX off"));
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window-instruction-screen").empty());
  ASSERT_TRUE(EndToEnd::click(EndToEnd::findWidget(window, "halbrinLTX"), "back"));
  EXPECT_EQ(shownPage(), "overview");
  ASSERT_TRUE(EndToEnd::click(window, "showHalbrinMicroPlus"));
  EXPECT_EQ(shownPage(), "halbrinMicroPlus");

  // An amplifier arriving replaces the screens by the list.
  TestFamilySetAvailable(amp, true);
  TestFamilyReportFamilyChanged(0, 1);
  ASSERT_TRUE(runUntil([&] {
    return EndToEnd::widgetText(EndToEnd::findWidget(window, "devices.0"), "name") == "Amp One";
  })) << "the amplifier is not listed";
  ASSERT_TRUE(runUntil([&] { return !gtk_widget_is_visible(screens); }));
  EXPECT_TRUE(gtk_widget_is_visible(EndToEnd::findWidget(window, "devices")));
}

// A name of 144 characters is cut short, whole in its tooltip; the window
// can still be made narrow and its Update button stays in reach.
TEST_F(WindowedApplication, ALongNameIsCutShortAndTheButtonsStayInReach) {
  const std::string longName = "Amp " + std::string(140, 'X');
  TestFamily::DeviceSpec second;
  second.name = longName.c_str();
  second.classId = kAmpClass;
  second.deviceId = "amp-long";
  second.deviceFlags = 0x3;  // nothing offered: its button is greyed and says why
  second.installedVersion = "v2.00.0000000000000000000000000000000000000000-very-long-build-tag";
  second.availableVersion = "v2.00";
  TestFamilyAddDevice(0, &second);
  startAcceptingTerms();
  GtkWidget* window = mainWindowListing(1, longName);
  ASSERT_NE(window, nullptr);

  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_width(window, &minimum, &natural);
  EXPECT_LT(minimum, 700) << "the window cannot be made narrower than the long name";
  GtkWidget* row = EndToEnd::findWidget(window, "devices.1");
  GtkWidget* name = EndToEnd::findWidget(row, "name");
  gchar* tip = gtk_widget_get_tooltip_text(name);
  EXPECT_EQ(std::string(tip != nullptr ? tip : ""), longName);
  g_free(tip);
  GtkWidget* button = EndToEnd::findWidget(row, "updateFirmware");
  tip = gtk_widget_get_tooltip_text(button);
  EXPECT_EQ(std::string(tip != nullptr ? tip : ""), "No firmware update is offered for this device.");
  g_free(tip);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(button, window, 0, 0, &x, &y));
  EXPECT_LE(x + gtk_widget_get_allocated_width(button), gtk_widget_get_allocated_width(window))
      << "the Update button is out of reach";
  EXPECT_FALSE(EndToEnd::saveScreenshot(window, "main-window-long-name").empty());
}

// A second start hands its command line over: the running window comes to
// the front (here one the user had put away).
TEST_F(WindowedApplication, ACommandLineHandedOverBringsTheWindowToTheFront) {
  startAcceptingTerms();
  GtkWidget* window = mainWindowListing(0, "Amp One");
  ASSERT_NE(window, nullptr);
  gtk_widget_hide(window);
  Gearbay::ApplicationModule module(Gearbay::ModulePlatform::standard());
  module.openHandedArguments({"Gearbay"});
  EXPECT_TRUE(gtk_widget_get_visible(window));
  EXPECT_TRUE(runUntil([] { return EndToEnd::shownWindow("MainWindow") != nullptr; }));
}

}  // namespace
