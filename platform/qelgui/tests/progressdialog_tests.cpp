// The progress dialog: what it shows reaches the presenter while it runs,
// its modal run ends when it is closed, and a close that came first makes
// the run end at once.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "guitestsupport.h"
#include "qel/gui.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/progressdialog.h"
#include "testsupport/held.h"

using TestSupport::Held;
using guitest::makeText;

namespace {

// Runs the progress dialog through two interfaces of one object, IProgressDialog for text and
// progress and IModalDialog for running and closing, and compares the requests that reach the
// presenter. Since runModal() returns only when the dialog is closed or the loop ends, a test that
// acts during the run posts an observer first and starts the run afterwards. The presenter and the
// GUI are shared, so both are cleared before and after each test.
class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter->clear();
    QELGetGUI()->reset();
    void* made = nullptr;
    ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kProgressDialogClass, QEL::IProgressDialog::iid, &made),
              QEL::kResultOk);
    dialog = static_cast<QEL::IProgressDialog*>(made);
    ASSERT_EQ(dialog->queryInterface(QEL::IModalDialog::iid, reinterpret_cast<void**>(&modal)), QEL::kResultOk);
  }
  void TearDown() override {
    // A failed assertion in SetUp() still leads here, so either pointer may be null. Each holds a
    // reference of its own and is released separately.
    if (modal != nullptr) {
      modal->release();
    }
    if (dialog != nullptr) {
      dialog->release();
    }
    presenter->clear();
    QELGetGUI()->reset();
  }

  void setText(const char* text) {
    Held<QEL::IStringObject> string(makeText(text));
    dialog->setText(string.get());
  }

  // (kind, text, style) of every request.
  std::vector<std::tuple<int, std::string, int>> requests() const {
    std::vector<std::tuple<int, std::string, int>> found;
    QEL::PresenterRecord record;
    // The first index without a record ends the loop.
    for (int i = 0; presenter->getRecord(record, i); ++i) {
      found.emplace_back(record.kind, record.text, record.style);
    }
    return found;
  }

  QEL::IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
  QEL::IProgressDialog* dialog = nullptr;
  QEL::IModalDialog* modal = nullptr;
};

TEST_F(ProgressDialogTest, ChangesWhileItRunsReachThePresenterAndACloseEndsTheRun) {
  setText("before");
  // The warning that stays goes with the window; each report carries the step.
  QEL::IProgressDetail* detail = nullptr;
  ASSERT_EQ(dialog->queryInterface(QEL::IProgressDetail::iid, reinterpret_cast<void**>(&detail)), QEL::kResultOk);
  Held<QEL::IStringObject> warning(makeText("Please do not turn off or disconnect the device!"));
  detail->setDetail(warning.get());
  detail->release();
  guitest::LambdaObserver during([this](QEL::IMessage*) {
    setText("Step 1 of 3: Application");
    // Progress is reported in whole percent: 0.256 is 25.6 and arrives as 26. The -1.0 below
    // arrives as -1, not as a percentage.
    dialog->setProgress({0.256, 0});
    dialog->setProgress({-1.0, 1});
    modal->close();
  });
  // Posted before the run and delivered by the loop inside runModal().
  guitest::postFunction(&during, "during", 0);

  EXPECT_EQ(modal->runModal(), 0);

  using Request = std::tuple<int, std::string, int>;
  // The window opens with the detail text. The text set before the run follows as the first
  // report, and closing carries the last text shown.
  const std::vector<Request> expected = {
      {QEL::PresenterRequest::kWindow, "Please do not turn off or disconnect the device!", 0},
      {QEL::PresenterRequest::kProgress, "before", 0},
      {QEL::PresenterRequest::kProgress, "Step 1 of 3: Application", 0},
      {QEL::PresenterRequest::kProgress, "Step 1 of 3: Application", 26},
      {QEL::PresenterRequest::kProgress, "Step 1 of 3: Application", -1},
      {QEL::PresenterRequest::kCloseWindow, "Step 1 of 3: Application", 0},
  };
  EXPECT_EQ(requests(), expected);
  EXPECT_EQ(QELGetGUI()->countModalRuns(), 0);
  EXPECT_EQ(presenter->countOpenWindows(), 0);
}

TEST_F(ProgressDialogTest, AClosedDialogRunsNoMoreAndChangesBeforeItRunsShowNothing) {
  setText("early");
  dialog->setProgress({0.5, 0});
  // The close is remembered, so the run that follows answers 0 without opening a window.
  modal->close();
  EXPECT_EQ(modal->runModal(), 0) << "answers at once";
  EXPECT_TRUE(requests().empty());
}

TEST_F(ProgressDialogTest, TheEndOfTheLoopEndsTheRun) {
  guitest::LambdaObserver quit([](QEL::IMessage*) { QELGetGUI()->quit(0); });
  guitest::postFunction(&quit, "quit", 0);
  // Ending the loop gives kModalCanceled, not the 0 of an ordinary close, and the window is still
  // taken down.
  EXPECT_EQ(modal->runModal(), QEL::IGUI::kModalCanceled);
  EXPECT_EQ(presenter->countOpenWindows(), 0);
}

}  // namespace
