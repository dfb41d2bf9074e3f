// The window presenter under a private X server: GLib's sources run from our
// event loop (plain passes and modal runs), alerts answer by their buttons
// and by their frame, outside text shows as it stands, and the progress
// dialog follows its reports.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "desktoptestsupport.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/windowpresenter.h"

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include <gdk/gdkx.h>

namespace {

const auto* const desktop = ::testing::AddGlobalTestEnvironment(new QELDesktopTest::DesktopEnvironment);

// Calls the action from a GLib time-out, that is from GTK's side of the loop.
guint onGlibTimeout(int milliseconds, std::function<void()>* action) {
  return g_timeout_add(
      static_cast<guint>(milliseconds),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      action);
}

// Ends the modal run with its result after a while, whatever GLib does, so
// that a loop that never services GLib fails instead of hanging.
class Guard final : public QEL::ITimerTask {
 public:
  Guard(int64_t& token, int delay) : token_(token) { id_ = QELGetGUI()->addTimer(this, delay, false); }
  ~Guard() { QELGetGUI()->removeTimer(id_); }
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onTimer(int64_t) override {
    fired = true;
    QELGetGUI()->endModal(token_, -100);
  }
  bool fired = false;

 private:
  int64_t& token_;
  int64_t id_ = 0;
};

using QELDesktopTest::findWidget;

GtkWidget* shown(const char* form) {
  return static_cast<GtkWidget*>(QELGetWindowPresenter()->findWindow(form));
}

TEST(GtkLoop, GlibSourcesRunFromOurPasses) {
  bool idle = false;
  bool timeout = false;
  g_idle_add(
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &idle);
  std::function<void()> mark = [&timeout] { timeout = true; };
  onGlibTimeout(20, &mark);
  // Our loop has nothing due: only GLib's own time-out may wake it.
  for (int i = 0; i < 50 && !(idle && timeout); ++i) {
    QELGetGUI()->runPass(200);
  }
  EXPECT_TRUE(idle);
  EXPECT_TRUE(timeout);
}

TEST(GtkLoop, AModalRunOfOursKeepsServicingGlib) {
  int64_t token = 0;
  Guard guard(token, 3000);
  std::function<void()> end = [&token] { QELGetGUI()->endModal(token, 7); };
  onGlibTimeout(10, &end);
  EXPECT_EQ(QELGetGUI()->runModal(token), 7);
  EXPECT_FALSE(guard.fired);
}

struct AlertCase {
  const char* what;
  bool question;
  int kind;
  const char* press;  // a button's name, kEscape, or null: closed by its frame
  int expected;
  const char* icon;
};

constexpr const char* kEscape = "<Escape>";

using QELDesktopTest::pressEscape;

std::string iconName(GtkWidget* window) {
  GtkWidget* icon = findWidget(window, "icon");
  if (icon == nullptr || !GTK_IS_IMAGE(icon)) return "<none>";
  const gchar* name = nullptr;
  gtk_image_get_icon_name(GTK_IMAGE(icon), &name, nullptr);
  return name != nullptr ? name : "<unnamed>";
}

class GtkAlerts : public ::testing::TestWithParam<AlertCase> {};

TEST_P(GtkAlerts, AnswerByTheirButtonsAndNeverAgreeWhenClosed) {
  const AlertCase& c = GetParam();
  // Outside text, with what markup would read as tags and entities.
  const std::string text = "Update <b>Amp</b> & friends?";
  QEL::PresenterRequest request;
  request.kind = QEL::PresenterRequest::kAlert;
  request.text = text.c_str();
  request.title = "Gearbay";
  request.question = c.question;
  request.style = c.kind;
  std::string shownText;
  bool markup = true;
  bool acted = false;
  std::string icon;
  int textTop = -1;
  std::function<void()> act = [&] {
    GtkWidget* window = shown("Alert");
    ASSERT_NE(window, nullptr);
    GtkWidget* label = findWidget(window, "text");
    ASSERT_NE(label, nullptr);
    shownText = gtk_label_get_text(GTK_LABEL(label));
    markup = gtk_label_get_use_markup(GTK_LABEL(label));
    icon = iconName(window);
    // Where the text's first line is drawn: right below the frame's border.
    gtk_container_check_resize(GTK_CONTAINER(window));
    int x = 0;
    int layoutX = 0;
    int layoutY = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &layoutX, &layoutY);
    GtkAllocation at;
    gtk_widget_get_allocation(label, &at);
    gtk_widget_translate_coordinates(label, window, 0, layoutY - at.y, &x, &textTop);
    if (c.press == kEscape) {
      pressEscape(window);
    } else if (c.press != nullptr) {
      GtkWidget* button = findWidget(window, c.press);
      ASSERT_NE(button, nullptr) << c.press;
      gtk_button_clicked(GTK_BUTTON(button));
    } else {
      gtk_window_close(GTK_WINDOW(window));
    }
    acted = true;
  };
  onGlibTimeout(10, &act);
  EXPECT_EQ(QELGetPresenter()->run(request), c.expected) << c.what;
  EXPECT_TRUE(acted);
  EXPECT_EQ(shownText, text);
  EXPECT_FALSE(markup);
  EXPECT_EQ(icon, c.icon);
  EXPECT_GE(textTop, 0);
  EXPECT_LT(textTop, 40) << "an empty band above the text";
  EXPECT_EQ(shown("Alert"), nullptr) << "the alert is gone once answered";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GtkAlerts,
    ::testing::Values(
        AlertCase{"message read", false, QEL::AlertKind::kInformation, "ok", QEL::AlertResult::kOk,
                  "dialog-information"},
        AlertCase{"message closed", false, QEL::AlertKind::kError, nullptr, QEL::AlertResult::kOk, "dialog-error"},
        // The application's own error kind (2).
        AlertCase{"error escaped", false, 2, kEscape, QEL::AlertResult::kOk, "dialog-error"},
        AlertCase{"yes", true, QEL::AlertKind::kYesNo, "yes", QEL::AlertResult::kYes, "dialog-question"},
        AlertCase{"no", true, QEL::AlertKind::kYesNo, "no", QEL::AlertResult::kNo, "dialog-question"},
        AlertCase{"yes/no closed", true, QEL::AlertKind::kYesNo, nullptr, QEL::AlertResult::kNo, "dialog-question"},
        AlertCase{"yes/no escaped", true, QEL::AlertKind::kYesNo, kEscape, QEL::AlertResult::kNo, "dialog-question"},
        AlertCase{"cancel", true, QEL::AlertKind::kYesNoCancel, "cancel", QEL::AlertResult::kCancel,
                  "dialog-question"},
        AlertCase{"yes/no/cancel closed", true, QEL::AlertKind::kYesNoCancel, nullptr, QEL::AlertResult::kCancel,
                  "dialog-question"},
        AlertCase{"yes/no/cancel escaped", true, QEL::AlertKind::kYesNoCancel, kEscape, QEL::AlertResult::kCancel,
                  "dialog-question"},
        AlertCase{"ok/cancel closed", true, QEL::AlertKind::kOkCancel, nullptr, QEL::AlertResult::kCancel,
                  "dialog-question"}));

class Reply final : public QEL::IPresenterReply {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++references; }
  uint32_t release() override { return --references; }
  void onReply(int result) override { answers.push_back(result); }
  std::vector<int> answers;
  uint32_t references = 1;
};

// A text from outside (a device's name) may be of any length: the alert
// still fits on the screen with its buttons in reach.
TEST(GtkAlertsWithoutBlocking, AVeryLongTextKeepsTheAlertAndItsButtonsOnTheScreen) {
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  // One word longer than any line, and far more lines than a screen holds.
  for (const std::string& name : {std::string(4000, 'A')}) {
    const std::string text = "Do you want to update " + name + "?";
    QEL::PresenterRequest request;
    request.kind = QEL::PresenterRequest::kAlert;
    request.text = text.c_str();
    request.question = true;
    request.style = QEL::AlertKind::kYesNo;
    Reply reply;
    QELGetPresenter()->begin(request, &reply);
    GtkWidget* window = shown("Alert");
    ASSERT_NE(window, nullptr);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(window, &minimum, &natural);
    EXPECT_LE(minimum, screen.width);
    gtk_widget_get_preferred_height(window, &minimum, &natural);
    EXPECT_LE(minimum, screen.height) << "the buttons are below the screen's edge";
    EXPECT_LE(natural, screen.height);
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(findWidget(window, "text"))), text) << "the whole text is there to read";
    gtk_button_clicked(GTK_BUTTON(findWidget(window, "no")));
    EXPECT_EQ(reply.answers, std::vector<int>{QEL::AlertResult::kNo});
  }
  // What the toolkit still has to do for the windows gone is done here, not in the next test's passes.
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(GtkAlertsWithoutBlocking, AreAnsweredLaterThroughTheirReply) {
  QEL::PresenterRequest request;
  request.kind = QEL::PresenterRequest::kAlert;
  request.text = "Replace the preset?";
  request.question = true;
  request.style = QEL::AlertKind::kYesNo;
  Reply reply;
  QELGetPresenter()->begin(request, &reply);
  EXPECT_TRUE(reply.answers.empty()) << "never told during the call";
  GtkWidget* window = shown("Alert");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(window)));
  gtk_button_clicked(GTK_BUTTON(findWidget(window, "yes")));
  EXPECT_EQ(reply.answers, std::vector<int>{QEL::AlertResult::kYes});
  EXPECT_EQ(reply.references, 1u) << "the presenter let go of the reply";
  EXPECT_EQ(shown("Alert"), nullptr);

  // A dialog without a form cannot be shown: cancelled, on the loop.
  QEL::PresenterRequest nothing;
  nothing.kind = QEL::PresenterRequest::kDialog;
  Reply cancelled;
  QELGetPresenter()->begin(nothing, &cancelled);
  EXPECT_TRUE(cancelled.answers.empty());
  for (int i = 0; i < 5 && cancelled.answers.empty(); ++i) QELGetGUI()->runPass(10);
  EXPECT_EQ(cancelled.answers, std::vector<int>{QEL::DialogResult::kCancel});
  EXPECT_EQ(cancelled.references, 1u);
}

TEST(GtkProgress, TheDialogShowsItsStepAndItsBar) {
  QEL::IPresenter* presenter = QELGetPresenter();
  QEL::PresenterRequest request;
  request.kind = QEL::PresenterRequest::kWindow;
  request.name = "ProgressDialog";
  request.title = "Device Firmware Update - Amp";
  request.text = "Please do not turn off or disconnect the device!";
  ASSERT_TRUE(presenter->perform(request));
  GtkWidget* window = shown("ProgressDialog");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Device Firmware Update - Amp");
  ASSERT_NE(findWidget(window, "detail"), nullptr) << "the warning is not shown";
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(findWidget(window, "detail"))),
               "Please do not turn off or disconnect the device!");

  request.kind = QEL::PresenterRequest::kProgress;
  request.text = "Step 1 of 2: <Application>";
  request.style = 40;
  ASSERT_TRUE(presenter->perform(request));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(findWidget(window, "text"))), "Step 1 of 2: <Application>");
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(findWidget(window, "bar"))), 0.4);
  // The percentage reads as a number too.
  EXPECT_TRUE(gtk_progress_bar_get_show_text(GTK_PROGRESS_BAR(findWidget(window, "bar"))));
  EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(findWidget(window, "bar"))), "40 %");

  // Not known: the bar pulses on its own between reports, then a known
  // percentage shows again.
  request.text = "Step 2 of 2: Presets";
  request.style = -1;
  ASSERT_TRUE(presenter->perform(request));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(findWidget(window, "text"))), "Step 2 of 2: Presets");
  for (int i = 0; i < 10; ++i) QELGetGUI()->runPass(20);
  request.style = 100;
  ASSERT_TRUE(presenter->perform(request));
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(findWidget(window, "bar"))), 1.0);

  request.kind = QEL::PresenterRequest::kCloseWindow;
  ASSERT_TRUE(presenter->perform(request));
  EXPECT_EQ(shown("ProgressDialog"), nullptr);
}

TEST(GtkDisplayLostDeathTest, TheProgramSaysWhyItEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* server = new TestSupport::XvfbDisplay;
        if (!server->start().empty()) std::_Exit(3);
        GdkDisplay* display = gdk_display_open(server->display.c_str());
        if (display == nullptr) std::_Exit(4);
        delete server;  // the X server goes away under the open display
        XSync(GDK_DISPLAY_XDISPLAY(display), 0);
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(1), "lost its connection to the display :[0-9]+");
}

}  // namespace
