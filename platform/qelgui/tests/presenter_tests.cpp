// The headless presenter and what stands on it: alert boxes, the alert
// service and the dialog runner, made through the plug-in manager.
#include <gtest/gtest.h>

#include <string>

#include "guitestsupport.h"
#include "qel/dialogs.h"
#include "qel/filetypes.h"
#include "qel/plugins.h"
#include "qel/system.h"
#include "qel/theme.h"
#include "testsupport/held.h"

using TestSupport::Held;
using guitest::makeText;

namespace {

// Scripts answers into the headless presenter, lets something ask it, then checks both the answer
// given and the record kept. The first tests put requests to the presenter directly; the later
// ones create alert boxes, dialogs and file selectors by class identifier and let those ask. A
// synchronous run answers before it returns, while an asynchronous one hands back an operation
// that, once started, finishes when it is closed or when the signal handler dispatches. Presenter
// and signal handler are shared between tests, so the fixture clears the one and drains the other
// first.
template <class I>
I* create(const QEL::UID& classId) {
  I* made = nullptr;
  EXPECT_EQ(QELGetPlugInManager()->createInstance(classId, I::iid, reinterpret_cast<void**>(&made)), QEL::kResultOk);
  return made;
}

// A form as small as the dialog runner needs.
class FakeView final : public QEL::RefCountedObject<QEL::IView> {
 public:
  FakeView(std::string name, std::string title) : name_(std::move(name)), title_(std::move(title)) {}
  const char* getName() const override { return name_.c_str(); }
  bool setAttribute(int, const QEL::VariantRecord&) override { return false; }
  bool getAttribute(QEL::VariantRecord& out, int attribute) const override {
    // The title is the one attribute this form knows; the runner copies it into the request, where
    // a test reads it back as "About Gearbay".
    if (attribute != kTitle) {
      return false;
    }
    out.type = QEL::VariantRecord::kString;
    // The new string is not released here: its reference goes out with the record.
    out.string = makeText(title_.c_str());
    return true;
  }
  const char* getClassName() const override { return "Form"; }
  QEL::IUnknown* getController() const override { return nullptr; }
  int countChildren() const override { return 0; }
  QEL::IView* getChild(int) const override { return nullptr; }
  QEL::IView* findView(const char*) const override { return nullptr; }
  const char* getProperty(const char*) const override { return nullptr; }
  QEL::IVisualStyle* getStyle() const override { return nullptr; }

 private:
  std::string name_;
  std::string title_;
};

// Keeps the state and result as they were when the operation reported, and counts the calls so
// that a second report would show.
class CompletionRecorder final : public QEL::RefCountedObject<QEL::IAsyncCompletionHandlerBase> {
 public:
  void onCompletion(QEL::IAsyncOperationBase* operation) override {
    ++calls;
    state = operation->getState();
    QEL::VariantRecord result;
    operation->getResult(result);
    // -100 marks a result that is not an integer, so it cannot pass for the answer 5 or for an
    // initial 0.
    value = result.valueType() == QEL::VariantRecord::kInt ? result.intValue : -100;
  }
  int calls = 0;
  int state = 0;
  int64_t value = 0;
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter->clear();
    // Delivers whatever an earlier test left pending, so that it cannot arrive during this one.
    QELGetSignalHandler()->dispatch();
  }
  void TearDown() override { presenter->clear(); }

  QEL::PresenterRecord record(int index) {
    QEL::PresenterRecord out;
    // An index without a record fails the test here, and the caller goes on with a default record.
    EXPECT_TRUE(presenter->getRecord(out, index));
    return out;
  }

  QEL::IHeadlessPresenter* presenter = QELGetHeadlessPresenter();
};

TEST_F(PresenterTest, TheHeadlessPresenterIsInForceUntilAnotherIsSet) {
  EXPECT_EQ(QELGetPresenter(), static_cast<QEL::IPresenter*>(presenter));
}

// One request with the answer it must get when nothing is scripted; the name labels a failure.
struct UnscriptedCase {
  const char* name;
  QEL::PresenterRequest request;
  int expected;
};

// A plain message asks nothing, so it is answered OK. A question and a dialog could commit to
// something, so both are cancelled. All three are recorded in the order they ran, and run() marks
// them modal.
TEST_F(PresenterTest, UnscriptedRequestsNeverAgree) {
  QEL::PresenterRequest message;
  message.kind = QEL::PresenterRequest::kAlert;
  message.text = "Saved.";
  QEL::PresenterRequest question = message;
  question.question = true;
  question.text = "Restart now?";
  QEL::PresenterRequest dialog;
  dialog.kind = QEL::PresenterRequest::kDialog;
  dialog.name = "EULADialog";
  const UnscriptedCase cases[] = {
      {"message", message, QEL::AlertResult::kOk},
      {"question", question, QEL::AlertResult::kCancel},
      {"dialog", dialog, QEL::DialogResult::kCancel},
  };
  for (const UnscriptedCase& testCase : cases) {
    EXPECT_EQ(presenter->run(testCase.request), testCase.expected) << testCase.name;
  }
  ASSERT_EQ(presenter->countRecords(), 3);
  EXPECT_STREQ(record(1).text, "Restart now?");
  EXPECT_TRUE(record(1).question);
  EXPECT_EQ(record(1).result, QEL::AlertResult::kCancel);
  EXPECT_STREQ(record(2).name, "EULADialog");
  EXPECT_TRUE(record(2).modal);
}

// Without a display nobody sees what was asked: a run that ends on a
// declined dialog must say which and why, and how to answer it.
TEST_F(PresenterTest, EveryAlertAndDialogIsToldOnStandardErrorWithItsAnswer) {
  std::string told;
  // The lambda captures nothing, so it can serve as a plain function pointer; the string reaches
  // it through the context argument.
  QELSetDebugOutputFunction([](void* context, const char* text) { static_cast<std::string*>(context)->append(text); },
                            &told);
  // Matches a part of the third request's text. The alert before it does not contain "theme", so
  // it leaves this answer alone and gets the unscripted OK: the same answer, told with a different
  // reason.
  presenter->addAnswer(QEL::PresenterRequest::kAlert, "theme", QEL::AlertResult::kOk);

  QEL::PresenterRequest eula;
  eula.kind = QEL::PresenterRequest::kDialog;
  eula.name = "EULADialog";
  eula.title = "License Agreement";
  QEL::PresenterRequest running;
  running.kind = QEL::PresenterRequest::kAlert;
  running.title = "Gearbay";
  running.text = "Gearbay is already running.";
  QEL::PresenterRequest theme = running;
  theme.text = "The theme could not be loaded.";
  presenter->run(eula);
  presenter->begin(running, nullptr);
  presenter->run(theme);
  // Taken back before the string goes out of scope, as the output function is global and would go
  // on appending to it.
  QELSetDebugOutputFunction(nullptr, nullptr);
  QELGetSignalHandler()->dispatch();

  EXPECT_EQ(told,
            "Headless dialog EULADialog \"License Agreement\" -> Cancel (no scripted answer; the line \"dialog 1 "
            "EULADialog\" in the file that QEL_HEADLESS_SCRIPT names answers it OK)\n"
            "Headless alert \"Gearbay\": Gearbay is already running. -> OK (no scripted answer)\n"
            "Headless alert \"Gearbay\": The theme could not be loaded. -> OK (scripted)\n");
}

// A dialog is matched by its whole name, an alert by a part of its text, and a null match fits any
// alert. Asked three times, the question takes "restart" for Yes, then the catch-all for No, then
// finds nothing left and is cancelled.
TEST_F(PresenterTest, ScriptedAnswersAreUsedOnceInOrderByTheirMatch) {
  presenter->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", QEL::DialogResult::kOkay);
  presenter->addAnswer(QEL::PresenterRequest::kAlert, "restart", QEL::AlertResult::kYes);
  // Added last on purpose: ahead of "restart" it would take the first question and answer No.
  presenter->addAnswer(QEL::PresenterRequest::kAlert, nullptr, QEL::AlertResult::kNo);

  QEL::PresenterRequest otherDialog;
  otherDialog.kind = QEL::PresenterRequest::kDialog;
  otherDialog.name = "AboutApplication";
  EXPECT_EQ(presenter->run(otherDialog), QEL::DialogResult::kCancel);  // the form's name must be equal

  QEL::PresenterRequest eula = otherDialog;
  eula.name = "EULADialog";
  EXPECT_EQ(presenter->run(eula), QEL::DialogResult::kOkay);
  EXPECT_EQ(presenter->run(eula), QEL::DialogResult::kCancel);  // used up

  QEL::PresenterRequest question;
  question.kind = QEL::PresenterRequest::kAlert;
  question.question = true;
  question.text = "Do you want to restart Gearbay now?";
  EXPECT_EQ(presenter->run(question), QEL::AlertResult::kYes);
  EXPECT_EQ(presenter->run(question), QEL::AlertResult::kNo);  // the catch-all
  EXPECT_EQ(presenter->run(question), QEL::AlertResult::kCancel);
  EXPECT_EQ(presenter->countUnusedAnswers(), 0);
  // One run of the other dialog, two of the licence dialog and three of the question; scripted or
  // not, each leaves a record.
  EXPECT_EQ(presenter->countRecords(), 6);
}

TEST_F(PresenterTest, AnAlertBoxShowsItsTextWithTheServiceTitleAndAnswers) {
  Held<QEL::IStringObject> title(makeText("Gearbay"));
  QELGetAlertService()->setTitle(title.get());
  Held<QEL::IAlertBox> box(create<QEL::IAlertBox>(QEL::kAlertBoxClass));
  ASSERT_NE(box.get(), nullptr);
  // Without a text the box answers cancel by itself and the presenter is never asked.
  EXPECT_EQ(box->run(), QEL::AlertResult::kCancel);  // nothing to show
  EXPECT_EQ(presenter->countRecords(), 0);

  Held<QEL::IStringObject> text(makeText("Overwrite the preset?"));
  box->setQuestion(text.get(), QEL::AlertKind::kYesNo);
  presenter->addAnswer(QEL::PresenterRequest::kAlert, "Overwrite", QEL::AlertResult::kYes);
  EXPECT_EQ(box->run(), QEL::AlertResult::kYes);
  // The box keeps the answer of its last run.
  EXPECT_EQ(box->getResult(), QEL::AlertResult::kYes);
  ASSERT_EQ(presenter->countRecords(), 1);
  EXPECT_STREQ(record(0).title, "Gearbay");
  EXPECT_EQ(record(0).style, QEL::AlertKind::kYesNo);
  // The alert service outlives the test, so the title is taken away again for the tests that
  // follow.
  QELGetAlertService()->setTitle(nullptr);
}

TEST_F(PresenterTest, AnAsynchronousAlertFinishesOnTheLoopWithItsAnswer) {
  Held<QEL::IAlertBox> box(create<QEL::IAlertBox>(QEL::kAlertBoxClass));
  Held<QEL::IStringObject> text(makeText("Restart?"));
  box->setQuestion(text.get(), QEL::AlertKind::kYesNo);
  presenter->addAnswer(QEL::PresenterRequest::kAlert, nullptr, QEL::AlertResult::kYes);
  Held<QEL::IAsyncOperationBase> operation(box->runAsync());
  ASSERT_NE(operation.get(), nullptr);
  // The answer is already scripted, yet the operation waits for the loop. That leaves the caller
  // time to set a handler after runAsync() has returned.
  EXPECT_EQ(operation->getState(), QEL::AsyncState::kStarted);
  CompletionRecorder handler;
  operation->setCompletionHandler(&handler);
  EXPECT_EQ(handler.calls, 0);  // never inside the call that asked
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.state, QEL::AsyncState::kFinished);
  EXPECT_EQ(handler.value, QEL::AlertResult::kYes);
  EXPECT_FALSE(record(0).modal);

  // A handler set on a finished operation runs at once.
  CompletionRecorder late;
  operation->setCompletionHandler(&late);
  EXPECT_EQ(late.calls, 1);
}

// The operation answers to two identifiers, and both must lead to the same object.
TEST_F(PresenterTest, TheFrameworkFindsTheOperationUnderItsOwnIdentifiers) {
  Held<QEL::IAlertBox> box(create<QEL::IAlertBox>(QEL::kAlertBoxClass));
  Held<QEL::IAsyncOperationBase> operation(box->runAsync());
  const QEL::UID alternate = QEL::makeUID(0x26E783FE, 0x62BF, 0x427A, 0xA544, 0x6BD271E8DCF0);
  for (const QEL::UID& id : {QEL::IAsyncOperationBase::iid, alternate}) {
    void* found = nullptr;
    ASSERT_EQ(operation->queryInterface(id, &found), QEL::kResultOk);
    EXPECT_EQ(found, operation.get());
    // Gives back the reference the query added; the one taken from runAsync() stays with its
    // holder.
    operation->release();
  }
  // A box without text ends at once, answering cancel.
  EXPECT_EQ(operation->getState(), QEL::AsyncState::kFinished);
}

TEST_F(PresenterTest, TheDialogRunnerShowsAFormModallyOrNot) {
  Held<QEL::IDialogRunner> runner(create<QEL::IDialogRunner>(QEL::kDialogRunnerClass));
  ASSERT_NE(runner.get(), nullptr);
  FakeView view("AboutApplication", "About Gearbay");
  presenter->addAnswer(QEL::PresenterRequest::kDialog, "AboutApplication", QEL::DialogResult::kOkay);
  // 66 is passed through untouched and comes back as the record's style.
  EXPECT_EQ(runner->runDialog(&view, 66, 0, 0), QEL::DialogResult::kOkay);
  // Without a view there is nothing to show: the answer is cancel and no record is made, so the
  // count stays at 1.
  EXPECT_EQ(runner->runDialog(nullptr, 66, 0, 0), QEL::DialogResult::kCancel);
  ASSERT_EQ(presenter->countRecords(), 1);
  EXPECT_STREQ(record(0).title, "About Gearbay");
  EXPECT_EQ(record(0).style, 66);

  Held<QEL::IAsyncOperationBase> operation(runner->runDialogAsync(&view, 66, 0, 0));
  CompletionRecorder handler;
  operation->setCompletionHandler(&handler);
  // The form's own button closes it before the presenter's answer arrives.
  EXPECT_TRUE(runner->close(5));
  EXPECT_FALSE(runner->close(6));
  QELGetSignalHandler()->dispatch();
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.value, 5);

  // A missing view still yields an operation, one that has already failed, so the caller gets an
  // object to ask and not a null.
  Held<QEL::IAsyncOperationBase> failed(runner->runDialogAsync(nullptr, 66, 0, 0));
  EXPECT_EQ(failed->getState(), QEL::AsyncState::kFailed);
}

TEST_F(PresenterTest, TheOptionsDialogIsShownOnlyWithListsAndOpensOnTheRequestedOne) {
  Held<QEL::IOptionsDialog> dialog(create<QEL::IOptionsDialog>(QEL::kOptionsDialogClass));
  ASSERT_NE(dialog.get(), nullptr);
  EXPECT_EQ(dialog->run(nullptr, 0, -1), QEL::DialogResult::kCancel);
  EXPECT_EQ(presenter->countRecords(), 0);
  // The dialog itself stands in for both lists, since this test looks only at whether the dialog
  // is shown and at the index it opens on.
  QEL::IUnknown* lists[2] = {dialog.get(), dialog.get()};
  presenter->addAnswer(QEL::PresenterRequest::kDialog, "Options", QEL::DialogResult::kOkay);
  EXPECT_EQ(dialog->run(lists, 2, 1), QEL::DialogResult::kOkay);
  ASSERT_EQ(presenter->countRecords(), 1);
  EXPECT_STREQ(record(0).name, "Options");
  // The style carries the index of the requested list, here the second.
  EXPECT_EQ(record(0).style, 1);
}

TEST_F(PresenterTest, AFileSelectorChoosesTheScriptedPathOrIsCancelled) {
  Held<QEL::IFileSelector> selector(create<QEL::IFileSelector>(QEL::kFileSelectorClass));
  ASSERT_NE(selector.get(), nullptr);
  const QEL::FileTypeRecord xml{"Command Table", "xml", "text/xml"};
  selector->addFileType(xml);
  Held<QEL::IStringObject> name(makeText("Gearbay"));
  selector->setFileName(name.get());
  guitest::PathUrl chosen("", QEL::IUrlBase::kFile);

  EXPECT_FALSE(selector->run(QEL::IFileSelector::kSave, nullptr, 0, 0));  // unscripted: cancelled
  // A cancelled run leaves no file to fetch.
  EXPECT_FALSE(selector->getChosenFile(chosen, 0));
  // A null choice scripts a cancel explicitly and is used up like any other choice.
  presenter->addFileChoice(nullptr);
  EXPECT_FALSE(selector->run(QEL::IFileSelector::kSave, nullptr, 0, 0));
  presenter->addFileChoice("relative/name.xml");  // names no file
  EXPECT_FALSE(selector->run(QEL::IFileSelector::kOpen, nullptr, 0, 0));
  presenter->addFileChoice("/home/user/Gearbay.xml");
  EXPECT_TRUE(selector->run(QEL::IFileSelector::kSave, nullptr, 0, 0));
  ASSERT_TRUE(selector->getChosenFile(chosen, 0));
  EXPECT_EQ(chosen.path(), "/home/user/Gearbay.xml");
  EXPECT_EQ(presenter->countUnusedAnswers(), 0);

  // All four runs are recorded, cancelled ones included. The last is at index 3, with the proposed
  // file name as its name and the chosen path as its text.
  ASSERT_EQ(presenter->countRecords(), 4);
  EXPECT_EQ(record(3).kind, QEL::PresenterRequest::kFileSelector);
  EXPECT_EQ(record(3).style, QEL::IFileSelector::kSave);
  EXPECT_STREQ(record(3).name, "Gearbay");
  EXPECT_STREQ(record(3).text, "/home/user/Gearbay.xml");
}

}  // namespace
