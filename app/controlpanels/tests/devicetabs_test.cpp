/*
 * Checks how control panels of one family become tabs, how a selector switches between their
 * windows, and how a selector placed in a window finds the panel it belongs to. The tabs manager
 * observes the control panel manager, and the tests deliver the posted messages before they look
 * at the effect of an added item or a chosen tab. A filter change and direct calls to addTab() or
 * removeTab() are checked without that step. The selector tests build a small view tree whose
 * controllers are panels or strangers, and use a movable clock where the search is repeated on a
 * timer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "controlpanels/devicetab.h"
#include "controlpanels/devicetabsmanager.h"
#include "controlpanels/tests/controlpanelfixture.h"
#include "network/itemmodel.h"
#include "qel/refcountedobject.h"
#include "qel/theme.h"
#include "qel/usercontrol.h"

namespace Gearbay {
namespace {

using namespace ControlPanelTesting;
using Family = DeviceTabsManager::Family;

// Supplies the ticks while it lives, so a delayed post falls due when a test calls advance() and
// no real waiting is needed. The registered context is this object's address, hence no copies, and
// the destructor unregisters it before that address becomes invalid.
class VirtualClock {
 public:
  VirtualClock() { QELSetTickFunction(&read, this); }
  ~VirtualClock() { QELSetTickFunction(nullptr, nullptr); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  void advance(int64_t milliseconds) { now += milliseconds; }

 private:
  static int64_t read(void* context) { return static_cast<VirtualClock*>(context)->now; }
  int64_t now = 1000;
};

// Accepts every item but the one it is told to reject.
class RejectingFilter final : public QEL::Object, public IItemFilter {
 public:
  // Hands out the filter interface with a reference added, which the caller has to release. Other
  // requests, and a null obj, go on to the base class.
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    if (obj != nullptr && interfaceId == IItemFilter::iid) {
      retain();
      *obj = static_cast<IItemFilter*>(this);
      return QEL::kResultOk;
    }
    return Object::queryInterface(interfaceId, obj);
  }
  // Both bases see the same count, so a reference taken through the filter interface keeps the
  // whole object alive.
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  bool accepts(QEL::IUnknown* object) override { return QEL::castObject<ControlPanelItem>(object) != rejected; }

  // Compared by address only and not held. While it is null, every control panel item is accepted.
  ControlPanelItem* rejected = nullptr;
};

// Connects the shared tabs manager to the fixture's control panel manager for one test and takes
// it apart again, so that each test starts without tabs from the one before.
class DeviceTabsTest : public ControlPanelFixture {
 protected:
  DeviceTabsTest() : tabs(DeviceTabsManager::instance()) { manager->addObserver(tabs->asObserver()); }

  ~DeviceTabsTest() override {
    // Items go first, while the tabs manager still observes and can drop their tabs. The loop runs
    // backwards because removals shift the later indexes.
    for (int i = manager->getItems().countItems() - 1; i >= 0; --i) {
      manager->removeItem(manager->getItems().getItem(i));
    }
    // Messages left by the removals are delivered while their receiver still exists. Only then is
    // the observer taken off.
    deliverPosts();
    manager->removeObserver(tabs->asObserver());
    // The root component lets go of its child before the test gives up its own reference. The
    // check that follows fails if something else still holds the manager, which would carry its
    // state into the next test.
    QEL::RootComponent::instance().removeChild(tabs);
    tabs->release();
    EXPECT_EQ(DeviceTabsManager::existing(), nullptr);
  }

  // All tabbed items share one context, so that differences between them come only from their
  // names, hosts and order of arrival.
  ControlPanelItem* addTabbed(int32_t serverId, const char* name, const char* hostName) {
    return add({serverId, kTabbed, name, Deziv::ServerInfoRecord::kThisProcess, "", hostName});
  }

  // May be null while there is no such family. titles() then gives an empty list, so tests can
  // compare it without a check of their own.
  Family* amps() const { return tabs->findFamily(text("amps"), false); }

  std::vector<std::string> titles() const {
    std::vector<std::string> shown;
    Family* family = amps();
    for (int i = 0; family != nullptr && i < family->countChildren(); ++i) {
      DeviceTab* tab = family->tabAt(i);
      // A child that is not a tab shows up as "?", so it spoils the comparison visibly and is not
      // dereferenced.
      shown.push_back(tab != nullptr ? textOf(tab->getTabTitle()) : "?");
    }
    return shown;
  }

  DeviceTabsManager* tabs;
};

TEST_F(DeviceTabsTest, PanelsOfOneFamilyAreItsTabsReachedByIndex) {
  addTabbed(1, "Left amp", "left-host");
  addTabbed(2, "Right amp", "");
  add({3, kAmp, "No family"});
  deliverPosts();

  Family* family = amps();
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(tabs->countChildren(), 1) << "an item without a family tab ID gets no tab";
  EXPECT_EQ(titles(), (std::vector<std::string>{"left-host", "Right amp"})) << "the host name, else the name";
  QEL::Variant count;
  ASSERT_TRUE(family->getProperty(count, "numTabs"));
  EXPECT_EQ(count.intValue, 2);

  // With two tabs, index 2 is the first one past the end. The text that is no number, the negative
  // index and the missing bracket must give nothing; a parser that fell back to 0 on bad input
  // would wrongly return the first tab.
  const struct {
    const char* name;
    int expected;  // -1: nothing
  } cases[] = {{"tab[0]", 0}, {"tab[1]", 1}, {"tab[2]", -1}, {"tab[x]", -1}, {"tab[-1]", -1}, {"tab[", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QEL::IObjectNode* node = family->findChild(text(c.name));
    EXPECT_EQ(node, c.expected >= 0 ? static_cast<QEL::IObjectNode*>(family->tabAt(c.expected)) : nullptr);
  }
  EXPECT_EQ(tabs->findChild(text("amps")), family->asNode());
}

TEST_F(DeviceTabsTest, ARebuildReaddsOneTabPerItemInTheOrderTheItemsCame) {
  ControlPanelItem* first = addTabbed(1, "One", "");
  addTabbed(2, "Two", "");
  addTabbed(3, "Three", "");
  deliverPosts();
  ASSERT_EQ(titles(), (std::vector<std::string>{"One", "Two", "Three"}));

  // Taking One out and adding it again puts it last, an order that differs from the one the items
  // came in. Without this step a rebuild that did nothing would pass.
  tabs->removeTab(first);
  tabs->addTab(first);
  ASSERT_EQ(titles(), (std::vector<std::string>{"Two", "Three", "One"}));
  DeviceTab* before = amps()->tabAt(0);
  // This is the tab of Two, which stands at index 1 after the rebuild. Holding it keeps its memory
  // in use, so a new tab can't be given the same address and make the comparison below fail by
  // chance.
  before->retain();

  QEL::post(tabs->asObserver(), 0, QEL::MutableCString(DeviceTabsManager::kUpdateTabs));
  deliverPosts();
  EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_NE(amps()->tabAt(1), before) << "the family was emptied and filled anew";
  before->release();
}

TEST_F(DeviceTabsTest, AFilterThatRejectsAnItemTakesItsTabAndItsEditor) {
  addTabbed(1, "One", "");
  ControlPanelItem* second = addTabbed(2, "Two", "");
  deliverPosts();
  // Opened before the filter is set, so there is an editor for the rebuild to close.
  second->open();
  ASSERT_NE(second->getEditor(), nullptr);

  auto* filter = new RejectingFilter;
  filter->rejected = second;
  tabs->setFilter(filter->asUnknown());
  // The tab goes during this call, with no post delivered. The editor is checked only after the
  // rebuild that follows.
  manager->onFilterChanged();
  EXPECT_EQ(titles(), std::vector<std::string>{"One"});

  QEL::post(tabs->asObserver(), 0, QEL::MutableCString(DeviceTabsManager::kUpdateTabs));
  deliverPosts();
  EXPECT_EQ(titles(), std::vector<std::string>{"One"});
  EXPECT_EQ(second->getEditor(), nullptr) << "a rebuild closes the rejected item's editor";

  filter->rejected = nullptr;
  manager->onFilterChanged();
  EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Two"}));
  // The manager is told to drop the filter before the test releases its own reference.
  tabs->setFilter(nullptr);
  filter->release();
}

TEST_F(DeviceTabsTest, ChoosingATabPutsItsWindowInThePlaceOfTheActiveOne) {
  ControlPanelItem* first = addTabbed(1, "One", "");
  ControlPanelItem* second = addTabbed(2, "Two", "");
  deliverPosts();
  // The family exists only once the added items have been delivered, so the selector can't be made
  // earlier.
  auto* selector = new DeviceTabsManager::TabSelector(amps());
  QEL::IParameter* choice = selector->findParameterByTag(DeviceTabsManager::TabSelector::kTabsTag);
  ASSERT_NE(choice, nullptr);
  // The maximum is the last index and not the number of tabs: 1 for two tabs, and 2 once the third
  // has come.
  EXPECT_EQ(choice->getMax().intValue, 1);
  deliverPosts();
  EXPECT_EQ(first->getEditor(), nullptr) << "filling the list chooses nothing";

  QEL::Variant index;
  choice->setValue(index.setInt(1), true);
  EXPECT_EQ(second->getEditor(), nullptr) << "the choice acts from a posted message";
  deliverPosts();
  ASSERT_NE(second->getWindow(), nullptr);
  EXPECT_EQ(windows.shown, std::vector<QEL::IUnknown*>{second->getWindow()});
  EXPECT_EQ(selector->getActiveTab(), amps()->tabAt(1));

  choice->setValue(index.setInt(0), true);
  deliverPosts();
  // Two choices give one replacement, because the first found no active window and simply showed
  // its own. Each entry holds the old window first and the new one second.
  ASSERT_EQ(windows.replaced.size(), 1u);
  EXPECT_EQ(windows.replaced[0].first, second->getWindow());
  EXPECT_EQ(windows.replaced[0].second, first->getWindow());
  EXPECT_EQ(windows.shown, std::vector<QEL::IUnknown*>{first->getWindow()});

  // The active tab again: nothing happens.
  choice->setValue(index.setInt(0), true);
  deliverPosts();
  EXPECT_EQ(windows.replaced.size(), 1u);

  // A new tab rebuilds the list and keeps the active entry.
  ControlPanelItem* third = addTabbed(3, "Three", "");
  deliverPosts();
  EXPECT_EQ(choice->getMax().intValue, 2);
  // The new tab is added at the end, so the active one keeps index 0. Refilling the list must not
  // pass for a choice, or the third item would have an editor now.
  EXPECT_EQ(choice->getValue().intValue, 0);
  EXPECT_EQ(third->getEditor(), nullptr);
  EXPECT_EQ(windows.replaced.size(), 1u);
  selector->release();
}

// A view of a window the test lays out: each has its own controller (not
// held) and knows the view it sits in.
class LaidOutView final : public QEL::RefCountedObject<QEL::IView>, public QEL::IViewTree {
 public:
  explicit LaidOutView(QEL::IUnknown* controller = nullptr) : controller_(controller) {}

  // Two interfaces are inherited, so the three calls are routed by hand to one implementation with
  // one count.
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    return RefCountedObject<QEL::IView>::queryInterface(requested, obj);
  }
  uint32_t retain() override { return RefCountedObject<QEL::IView>::retain(); }
  uint32_t release() override { return RefCountedObject<QEL::IView>::release(); }

  // The new view, held by this one.
  LaidOutView* add(QEL::IUnknown* controller) {
    // The reference from new passes to children_ and is released in the destructor, so a test
    // releases only the topmost view. The way back through parent_ is not counted, as a counted
    // one would form a cycle that keeps both views alive.
    auto* child = new LaidOutView(controller);
    child->parent_ = this;
    children_.push_back(child);
    return child;
  }

  const char* getName() const override { return ""; }
  bool setAttribute(int, const QEL::VariantRecord&) override { return false; }
  bool getAttribute(QEL::VariantRecord&, int) const override { return false; }
  const char* getClassName() const override { return "View"; }
  QEL::IUnknown* getController() const override { return controller_; }
  int countChildren() const override { return static_cast<int>(children_.size()); }
  QEL::IView* getChild(int index) const override {
    // An index out of range, negative ones included, gives null.
    return index >= 0 && index < countChildren() ? children_[static_cast<size_t>(index)] : nullptr;
  }
  QEL::IView* findView(const char*) const override { return nullptr; }
  const char* getProperty(const char*) const override { return nullptr; }
  QEL::IVisualStyle* getStyle() const override { return nullptr; }
  // Null at the topmost view, which is where a walk upwards ends.
  QEL::IUnknown* getParentView() const override { return parent_ != nullptr ? parent_->asView() : nullptr; }

 private:
  // Private, so a view can go only through release(). Children are released and not deleted, since
  // others may still hold them.
  ~LaidOutView() override {
    for (LaidOutView* child : children_) {
      child->release();
    }
  }
  void* otherInterface(const QEL::UID& requested) override {
    // The cast matters because the result travels as void*. The two interface bases lie at
    // different addresses in the object, and the caller will read the pointer as an IViewTree.
    return requested == QEL::IViewTree::iid ? static_cast<QEL::IViewTree*>(this) : nullptr;
  }
  QEL::IUnknown* asView() { return static_cast<QEL::IView*>(this); }

  QEL::IUnknown* controller_;
  LaidOutView* parent_ = nullptr;
  std::vector<LaidOutView*> children_;
};

// The selector's view as the skin makes it, attached by the window system
// to a view (or to none).
QEL::IUnknown* attachedSelector(Family* family, QEL::IUnknown* parent) {
  QEL::IUnknown* view = family->createView(QEL::String("TabSelector"), nullptr, nullptr);
  // Both start as null and are filled by the queries below. Each successful query adds a
  // reference, given back as soon as the pointer has served.
  QEL::IHeadlessView* headless = nullptr;
  QEL::IUserControlPlacement* placement = nullptr;
  if (view == nullptr ||
      view->queryInterface(QEL::IHeadlessView::iid, reinterpret_cast<void**>(&headless)) != QEL::kResultOk ||
      view->queryInterface(QEL::IUserControlPlacement::iid, reinterpret_cast<void**>(&placement)) !=
          QEL::kResultOk) {
    ADD_FAILURE() << "no selector view";
    return view;
  }
  // The parent has to be known before the attached event is sent, because that event makes the
  // selector look for its panel, starting from the parent.
  placement->setParentView(parent);
  placement->release();
  QEL::ViewEvent attached;
  attached.header.subtype = QEL::ViewEventType::kAttached;
  headless->sendEvent(attached.header);
  headless->release();
  // The caller owns this reference, and releasing it is what ends the selector.
  return view;
}

TEST_F(DeviceTabsTest, ASelectorTakesTheNearestPanelAboveItOrTheFirstInItsWindow) {
  ControlPanelItem* first = addTabbed(1, "One", "");
  ControlPanelItem* second = addTabbed(2, "Two", "");
  deliverPosts();
  auto* stranger = new QEL::Object;  // a controller that is not a panel

  // window
  //   frame (stranger)
  //     slot (stranger)
  //   secondArea (second)
  //   firstArea (first)
  //     frameInFirst (stranger)
  //       slotInFirst (stranger)
  auto* window = new LaidOutView;
  LaidOutView* frame = window->add(stranger->asUnknown());
  LaidOutView* slot = frame->add(stranger->asUnknown());
  // The second panel is laid out before the first on purpose. A depth-first search from the window
  // meets tab 1, so a selector that merely took the first tab of the family would be caught.
  LaidOutView* secondArea = window->add(second->asUnknown());
  LaidOutView* firstArea = window->add(first->asUnknown());
  // From this slot the way up passes one stranger and then reaches the first panel, tab 0. A
  // search from the window down would give tab 1, so this place shows that the way up is tried
  // first.
  LaidOutView* slotInFirst = firstArea->add(stranger->asUnknown())->add(stranger->asUnknown());

  const struct {
    const char* place;
    QEL::IView* parent;
    int tab;
  } cases[] = {
      {"inside a panel's own view", secondArea, 1},
      {"under another controller inside a panel: the nearest panel above", slotInFirst, 0},
      {"under another controller, no panel above: the first panel depth-first", slot, 1},
      {"the window itself", window, 1},
  };
  for (const auto& row : cases) {
    QEL::IUnknown* view = attachedSelector(amps(), row.parent);
    DeviceTabsManager::TabSelectorControl* control = amps()->getSelectorControl();
    ASSERT_NE(control, nullptr) << row.place;
    EXPECT_EQ(control->getSelector().getActiveTab(), amps()->tabAt(row.tab)) << row.place;
    EXPECT_EQ(control->getSelector().getChosenIndex(), row.tab) << row.place;
    // -1 means that no post is waiting. A selector that finds its panel when attached must not
    // leave a timer behind.
    EXPECT_EQ(QELGetSignalHandler()->millisecondsUntilNextPost(), -1) << row.place << ": placed, no more looks";
    // Each round makes a new selector for the same family, so the old one goes before the next is
    // attached.
    view->release();
  }
  // Frees the whole tree. The views don't hold their controllers, so the stranger must outlive
  // them and is released last.
  window->release();
  stranger->release();
}

TEST_F(DeviceTabsTest, ASelectorOutsideAPanelLooksAgainOnATimerUntilItIsPlacedOrGoes) {
  VirtualClock clock;
  addTabbed(1, "One", "");
  ControlPanelItem* second = addTabbed(2, "Two", "");
  deliverPosts();
  QEL::ISignalHandler* signals = QELGetSignalHandler();
  // Nothing is waiting at the start, so the delays measured below can come only from the selector.
  ASSERT_EQ(signals->millisecondsUntilNextPost(), -1);

  // Attached to a window that holds no panel yet.
  auto* window = new LaidOutView;
  LaidOutView* area = window->add(nullptr);
  QEL::IUnknown* view = attachedSelector(amps(), static_cast<QEL::IView*>(area));
  DeviceTabsManager::TabSelectorControl* control = amps()->getSelectorControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->getSelector().getActiveTab(), nullptr);
  EXPECT_EQ(signals->millisecondsUntilNextPost(), 50) << "no zero-delay post that keeps the loop busy";
  // The clock has not moved, so the look is not yet due and nothing is delivered.
  EXPECT_EQ(signals->dispatch(), 0);

  clock.advance(50);
  // At tick 1050 the one waiting look is delivered. It finds no panel and asks for another in 50
  // milliseconds, so the search goes on by one post at a time.
  EXPECT_EQ(signals->dispatch(), 1);
  EXPECT_EQ(control->getSelector().getActiveTab(), nullptr);
  EXPECT_EQ(signals->millisecondsUntilNextPost(), 50);

  // The panel's view arrives in the window.
  area->add(second->asUnknown());
  // The selector is not told about the new view. It finds the panel at its next look, due at tick
  // 1100.
  clock.advance(50);
  signals->dispatch();
  EXPECT_EQ(control->getSelector().getActiveTab(), amps()->tabAt(1));
  EXPECT_EQ(control->getSelector().getChosenIndex(), 1);
  EXPECT_EQ(signals->millisecondsUntilNextPost(), -1) << "placed: no more looks";
  view->release();

  QEL::IUnknown* lost = attachedSelector(amps(), nullptr);
  EXPECT_EQ(signals->millisecondsUntilNextPost(), 50);
  // The waiting look must go together with the control, or it would later be delivered to an
  // object that no longer exists.
  lost->release();
  EXPECT_EQ(signals->millisecondsUntilNextPost(), -1) << "the looks stop when the control goes";
  window->release();
}

TEST_F(DeviceTabsTest, ATabTitleGoesToTheEditor) {
  ControlPanelItem* item = addTabbed(1, "One", "");
  deliverPosts();
  // The title is passed on to the editor, so there has to be one before the tab is edited.
  item->open();
  DeviceTab* tab = amps()->tabAt(0);
  QEL::Variant editable;
  ASSERT_TRUE(tab->getProperty(editable, "canEditTitle"));
  EXPECT_TRUE(editable.asBool());
  QEL::IParameter* title = tab->findParameterByTag(DeviceTab::kTitleTag);
  // The text is set on the tab's parameter as a user's edit would set it, and the change reaches
  // the editor without a delivered post.
  title->fromString(text("Stage left"), true);
  EXPECT_EQ(editorOf(item)->title, "Stage left");
}

}  // namespace
}  // namespace Gearbay
