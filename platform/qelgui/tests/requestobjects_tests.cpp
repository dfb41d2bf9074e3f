// Requests carry the objects they show, so that a presenter with real
// windows can show them: the options dialog its option lists, the
// key-mapping editor itself, the window manager its menu bar. The options
// dialog drives its pages from the answer, whichever presenter gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "guitestsupport.h"
#include "qel/dialogs.h"
#include "qel/menus.h"
#include "qel/plugins.h"
#include "qel/presenter.h"
#include "testsupport/held.h"

using TestSupport::Held;

namespace {

// Answers through the headless presenter and keeps what each request
// carried.
class CapturingPresenter final : public QEL::IPresenter {
 public:
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::IPresenter::iid || requested == QEL::kIUnknownUID) {
      *obj = static_cast<QEL::IPresenter*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int run(const QEL::PresenterRequest& request) override {
    capture(request);
    if (whileShown) {
      whileShown();
    }
    return QELGetHeadlessPresenter()->run(request);
  }
  void begin(const QEL::PresenterRequest& request, QEL::IPresenterReply* reply) override {
    capture(request);
    QELGetHeadlessPresenter()->begin(request, reply);
  }
  bool perform(const QEL::PresenterRequest& request) override {
    capture(request);
    return QELGetHeadlessPresenter()->perform(request);
  }
  bool offerCommand(QEL::ICommandHandler*, const QEL::CommandMsg&) override { return false; }
  bool mayClose() override { return true; }
  bool chooseFile(const QEL::PresenterRequest&, char*, int) override { return false; }

  int kind = 0;
  std::vector<QEL::IUnknown*> objects;
  std::function<void()> whileShown;  // what the user does in the dialog

 private:
  void capture(const QEL::PresenterRequest& request) {
    kind = request.kind;
    objects.assign(request.objects, request.objects + request.objectCount);
  }
};

class RequestObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QELGetHeadlessPresenter()->clear();
    QELSetPresenter(&presenter);
  }
  void TearDown() override {
    QELSetPresenter(nullptr);
    QELGetHeadlessPresenter()->clear();
  }

  CapturingPresenter presenter;
};

// A page that logs what the dialog asks of it.
class LoggingPage final : public QEL::RefCountedObject<QEL::IOptionPage> {
 public:
  LoggingPage(std::string name, guitest::Log& log) : name_(std::move(name)), log_(log) {}
  void edit() { edited_ = true; }
  QEL::IStringObject* createPageTitle() const override { return guitest::makeText(name_.c_str()); }
  QEL::IView* createPageView() override { return nullptr; }
  bool needsApply() override { return edited_; }
  bool apply() override {
    log_.push_back("apply " + name_);
    edited_ = false;
    return true;
  }
  void reset() override {
    log_.push_back("reset " + name_);
    edited_ = false;
  }
  void close() override { log_.push_back("close " + name_); }

 private:
  std::string name_;
  bool edited_ = false;
  guitest::Log& log_;
};

class PageList final : public QEL::RefCountedObject<QEL::IOptionPageList> {
 public:
  void add(QEL::IOptionPage* page) { pages_.push_back(page); }
  int countPages() const override { return static_cast<int>(pages_.size()); }
  QEL::IOptionPage* getPage(int index) override {
    return index >= 0 && index < countPages() ? pages_[static_cast<size_t>(index)] : nullptr;
  }

 private:
  std::vector<QEL::IOptionPage*> pages_;  // held by the test
};

TEST_F(RequestObjectsTest, TheOptionsDialogCarriesItsListsAndAppliesOrResetsThenClosesEveryPageOnce) {
  struct Case {
    const char* name;
    bool scripted;  // answered OK; unscripted dialogs are cancelled
    guitest::Log expected;
  };
  const guitest::Log opened{"reset General", "reset Devices", "reset Updates"};
  const Case cases[] = {
      {"confirmed", true, {"apply Devices", "close General", "close Devices", "close Updates"}},
      {"cancelled",
       false,
       {"reset General", "reset Devices", "reset Updates", "close General", "close Devices", "close Updates"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::Log log;
    Held<LoggingPage> general(new LoggingPage("General", log));
    Held<LoggingPage> devices(new LoggingPage("Devices", log));
    Held<LoggingPage> updates(new LoggingPage("Updates", log));
    devices->edit();  // edits left from before are not what the dialog opens on
    Held<PageList> first(new PageList);
    first->add(general.get());
    first->add(nullptr);  // an entry that is no page
    first->add(devices.get());
    Held<PageList> second(new PageList);
    second->add(updates.get());
    second->add(devices.get());  // shown in both lists, driven once

    QEL::IOptionsDialog* dialog = nullptr;
    ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kOptionsDialogClass, QEL::IOptionsDialog::iid,
                                                    reinterpret_cast<void**>(&dialog)),
              QEL::kResultOk);
    Held<QEL::IOptionsDialog> held(dialog);
    if (c.scripted) {
      QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "Options", QEL::DialogResult::kOkay);
    }
    guitest::Log atOpening;
    presenter.whileShown = [&] {
      atOpening = log;
      devices->edit();
    };
    QEL::IUnknown* lists[] = {first.get(), second.get()};
    EXPECT_EQ(dialog->run(lists, 2, 1), c.scripted ? QEL::DialogResult::kOkay : QEL::DialogResult::kCancel);
    EXPECT_EQ(presenter.kind, QEL::PresenterRequest::kDialog);
    EXPECT_EQ(presenter.objects, (std::vector<QEL::IUnknown*>{first.get(), second.get()}));
    EXPECT_EQ(atOpening, opened);
    log.erase(log.begin(), log.begin() + static_cast<ptrdiff_t>(std::min(log.size(), opened.size())));
    EXPECT_EQ(log, c.expected);
    presenter.whileShown = nullptr;
  }
}

TEST_F(RequestObjectsTest, TheKeyMappingEditorCarriesItself) {
  QEL::IKeyMappingEditor* editor = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kKeyMappingEditorClass, QEL::IKeyMappingEditor::iid,
                                                  reinterpret_cast<void**>(&editor)),
            QEL::kResultOk);
  Held<QEL::IKeyMappingEditor> held(editor);
  editor->run();
  ASSERT_EQ(presenter.objects.size(), 1u);
  void* shown = nullptr;
  ASSERT_EQ(presenter.objects[0]->queryInterface(QEL::IKeyMappingEditor::iid, &shown), QEL::kResultOk);
  static_cast<QEL::IUnknown*>(shown)->release();
  EXPECT_EQ(shown, editor);
}

// A page may let go of the list that shows it when it is reset (a plug-in
// that takes its pages away as the dialog opens); a window presenter reads
// the lists all the while it shows them.
TEST_F(RequestObjectsTest, TheOptionsDialogHoldsItsListsWhileThePresenterShowsThem) {
  auto* list = new PageList;
  class DroppingPage final : public QEL::RefCountedObject<QEL::IOptionPage> {
   public:
    explicit DroppingPage(PageList*& held) : held_(held) {}
    QEL::IStringObject* createPageTitle() const override { return guitest::makeText("Dropping"); }
    QEL::IView* createPageView() override { return nullptr; }
    bool needsApply() override { return false; }
    bool apply() override { return true; }
    void reset() override {
      if (held_ != nullptr) {
        std::exchange(held_, nullptr)->release();
      }
    }
    void close() override {}

   private:
    PageList*& held_;
  };
  Held<DroppingPage> page(new DroppingPage(list));
  list->add(page.get());
  QEL::IUnknown* lists[] = {list};

  QEL::IOptionsDialog* dialog = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kOptionsDialogClass, QEL::IOptionsDialog::iid,
                                                  reinterpret_cast<void**>(&dialog)),
            QEL::kResultOk);
  Held<QEL::IOptionsDialog> held(dialog);
  int pagesShown = -1;
  presenter.whileShown = [&] {
    void* queried = nullptr;
    ASSERT_EQ(presenter.objects.at(0)->queryInterface(QEL::IOptionPageList::iid, &queried), QEL::kResultOk);
    auto* shown = static_cast<QEL::IOptionPageList*>(queried);
    pagesShown = shown->countPages();
    shown->release();
  };
  dialog->run(lists, 1, 0);
  presenter.whileShown = nullptr;
  EXPECT_EQ(list, nullptr) << "the page let go of its list";
  EXPECT_EQ(pagesShown, 1);
}

// While the editor is shown a real presenter runs the loop, and whoever
// opened it may drop it meanwhile (the window that owned it closes): the
// editor must outlive its own run, whichever answer ends it.
TEST_F(RequestObjectsTest, TheKeyMappingEditorOutlivesItsRunWhenItsOwnerLetsGoWhileItIsShown) {
  for (const bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
    QEL::IKeyMappingEditor* editor = nullptr;
    ASSERT_EQ(QELGetPlugInManager()->createInstance(QEL::kKeyMappingEditorClass, QEL::IKeyMappingEditor::iid,
                                                    reinterpret_cast<void**>(&editor)),
              QEL::kResultOk);
    if (confirmed) {
      QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "KeyMappingEditor",
                                           QEL::DialogResult::kOkay);
    }
    presenter.whileShown = [&] { editor->release(); };
    EXPECT_EQ(editor->run(), confirmed ? QEL::kResultOk : QEL::kResultFalse);
    presenter.whileShown = nullptr;
  }
}

TEST_F(RequestObjectsTest, TheMenuBarIsHandedToThePresenterAndTakenAway) {
  QEL::IWindowManager* windows = QELGetWindowManager();
  Held<QEL::IMenuBar> menuBar(windows->createMenuBar(0));
  windows->setMenuBar(menuBar.get());
  EXPECT_EQ(presenter.kind, QEL::PresenterRequest::kMenuBar);
  EXPECT_EQ(presenter.objects, std::vector<QEL::IUnknown*>{menuBar.get()});
  windows->setMenuBar(nullptr);
  EXPECT_EQ(presenter.kind, QEL::PresenterRequest::kMenuBar);
  EXPECT_TRUE(presenter.objects.empty());
}

}  // namespace
