// A presenter that shows real windows supplies its own views for the
// library's class names; a class it does not make falls back to the
// library's own, and so does every class once the presenter is replaced.
#include <gtest/gtest.h>

#include "qel/plugins.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "qel/sprite.h"
#include "qel/usercontrol.h"
#include "testsupport/held.h"

using TestSupport::Held;

namespace {

// The window presenter's own sprite.
class WindowSprite final : public QEL::RefCountedObject<QEL::ISprite> {
 public:
  // Accepts any arguments and does nothing with them; the test cares only about which class was
  // made.
  QEL::tresult construct(QEL::IUnknown*, const QEL::Rect&, QEL::IUnknown*, int) override { return QEL::kResultOk; }
  void show() override {}
  void hide() override {}
  void moveTo(const QEL::Point&) override {}
  void setDrawable(QEL::ISpriteDrawable*) override {}
};

// Shows everything through the headless presenter but makes its own sprites.
class SpritePresenter final : public QEL::IPresenter, public QEL::IPresenterViewFactory {
 public:
  // Both bases derive from IUnknown, so each answer is cast to the exact interface before it is
  // stored in the void pointer. Plain IUnknown is answered through IPresenter every time, which
  // keeps the object's identity the same for all callers.
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::IPresenterViewFactory::iid) {
      *obj = static_cast<QEL::IPresenterViewFactory*>(this);
    } else if (requested == QEL::IPresenter::iid || requested == QEL::kIUnknownUID) {
      *obj = static_cast<QEL::IPresenter*>(this);
    } else {
      *obj = nullptr;
      return QEL::kNoInterface;
    }
    retain();
    return QEL::kResultOk;
  }
  uint32_t retain() override { return ++references; }
  // Never deletes, as the presenter lives on the test's stack.
  uint32_t release() override { return --references; }

  int run(const QEL::PresenterRequest& request) override { return headless()->run(request); }
  void begin(const QEL::PresenterRequest& request, QEL::IPresenterReply* reply) override {
    headless()->begin(request, reply);
  }
  bool perform(const QEL::PresenterRequest& request) override { return headless()->perform(request); }
  bool offerCommand(QEL::ICommandHandler* handler, const QEL::CommandMsg& msg) override {
    return headless()->offerCommand(handler, msg);
  }
  bool mayClose() override { return true; }
  bool chooseFile(const QEL::PresenterRequest& request, char* path, int size) override {
    return headless()->chooseFile(request, path, size);
  }

  // Counts every request, even one it turns down. kClassNotRegistered is the answer that sends the
  // plug-in manager on to the library's own class.
  QEL::tresult createView(const QEL::UID& classId, const QEL::UID& interfaceId, void** obj) override {
    ++asked;
    if (classId != QEL::kSpriteClass) {
      return QEL::kClassNotRegistered;
    }
    auto* sprite = new WindowSprite;
    // The query adds the caller's reference and the release below drops the one from new, so the
    // caller ends up as sole owner; if the query fails, the release drops the last reference.
    const QEL::tresult result = sprite->queryInterface(interfaceId, obj);
    sprite->release();
    return result;
  }

  uint32_t references = 1;
  int asked = 0;

 private:
  static QEL::IHeadlessPresenter* headless() { return QELGetHeadlessPresenter(); }
};

// Asks the plug-in manager as any client would, and passes the new reference to Held, which
// releases it.
template <class I>
Held<I> create(const QEL::UID& classId) {
  I* made = nullptr;
  EXPECT_EQ(QELGetPlugInManager()->createInstance(classId, I::iid, reinterpret_cast<void**>(&made)), QEL::kResultOk);
  return Held<I>(made);
}

// Finds out whether an object offers an interface without keeping it: the reference gained by a
// successful query is given back at once.
template <class I>
bool answers(QEL::IUnknown* object) {
  void* queried = nullptr;
  if (object->queryInterface(I::iid, &queried) != QEL::kResultOk) {
    return false;
  }
  static_cast<QEL::IUnknown*>(queried)->release();
  return true;
}

TEST(ViewFactory, ThePresentersViewReplacesTheHeadlessOneAndOtherClassesFallBack) {
  SpritePresenter presenter;
  QELSetPresenter(&presenter);

  Held<QEL::ISprite> sprite = create<QEL::ISprite>(QEL::kSpriteClass);
  ASSERT_NE(sprite.get(), nullptr);
  // The dynamic type proves who made the sprite; the check after it shows that nothing of the
  // headless one shines through.
  EXPECT_NE(dynamic_cast<WindowSprite*>(sprite.get()), nullptr);
  EXPECT_FALSE(answers<QEL::IHeadlessSprite>(sprite.get()));

  Held<QEL::IUserControlView> view = create<QEL::IUserControlView>(QEL::kUserControlViewClass);
  ASSERT_NE(view.get(), nullptr);
  EXPECT_TRUE(answers<QEL::IHeadlessView>(view.get())) << "a class the presenter lacks is the library's own";
  // One request for the sprite and one for the view it declined.
  EXPECT_EQ(presenter.asked, 2);

  // Must happen before the presenter goes out of scope; from here on it is no longer asked, so the
  // count stays at 2.
  QELSetPresenter(nullptr);
  Held<QEL::ISprite> headless = create<QEL::ISprite>(QEL::kSpriteClass);
  EXPECT_TRUE(answers<QEL::IHeadlessSprite>(headless.get())) << "the headless presenter keeps its own";
  EXPECT_EQ(presenter.asked, 2);
  // Back to the test's own reference, so nobody still holds the presenter.
  EXPECT_EQ(presenter.references, 1u);
}

}  // namespace
