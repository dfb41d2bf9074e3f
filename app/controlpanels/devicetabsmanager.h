// DeviceTabsManager: the control panels grouped by device family, the
// component "DeviceTabs" under the root. Each family (named by its tab ID)
// holds one DeviceTab per control panel; a skin reaches a family's tabs as
// "tab[<index>]" and can place a tab selector in an editor panel, which
// switches between the editor windows of the family. The control panels ask
// it for the other windows of their family when they open or close.
#pragma once

#include <cstdint>
#include <vector>

#include "app/components/component.h"
#include "app/controls/usercontrol.h"
#include "foundation/containers/iterator.h"

namespace Gearbay {

class ControlPanelItem;
class DeviceTab;

class DeviceTabsManager : public QEL::Component {
  QEL_DECLARE_CLASS(DeviceTabsManager)
 public:
  class Family;
  class TabSelector;
  class TabSelectorControl;

  static constexpr const char* kName = "DeviceTabs";
  static constexpr const char* kUpdateTabs = "updateTabs";

  // The manager, made on the first call and added to the root component.
  static DeviceTabsManager* instance();
  static DeviceTabsManager* existing();

  // An iterator over the items of the family's tabs; null when it has none.
  QEL::Iterator* itemsOfFamily(const QEL::String& tabId);
  // The family of the tab ID; made and added when missing and create is set.
  Family* findFamily(const QEL::String& tabId, bool create);

  void addTab(ControlPanelItem* item);
  void removeTab(ControlPanelItem* item);

  // The item filter (an IItemFilter; retained; null lets every item through).
  void setFilter(QEL::IUnknown* itemFilter);

  // "itemAdded", "itemRemoved", "itemChanged", "filterChanged" of a
  // control-panel manager, and the posted "updateTabs".
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;
  // A family by its tab ID, made when missing.
  QEL::IObjectNode* findChild(const QEL::String& name) const override;

  const std::vector<ControlPanelItem*>& getItems() const { return items; }

 protected:
  DeviceTabsManager();
  ~DeviceTabsManager() override;

 private:
  bool accepts(ControlPanelItem* item) const;
  void rebuild();

  QEL::IUnknown* filter = nullptr;
  std::vector<ControlPanelItem*> items;  // not retained
};

class DeviceTabsManager::Family : public QEL::Component {
  QEL_DECLARE_CLASS(Family)
 public:
  static constexpr const char* kTabSelector = "TabSelector";

  static Family* createInstance() { return new Family; }

  // A family made for a tab ID carries that ID as its name.
  explicit Family(const QEL::String& tabId = QEL::String(DeviceTabsManager::kName));

  // The child at the index when it is a DeviceTab, else null.
  DeviceTab* tabAt(int index) const;
  DeviceTab* findTabFor(const ControlPanelItem* item) const;
  int indexOf(const DeviceTab* tab) const;
  // Removes and releases every tab.
  void removeAllTabs();
  void signalPropertyChanged();

  // "tab[<index>]" and "TabSelector", then the default look-up.
  QEL::IObjectNode* findChild(const QEL::String& name) const override;
  // "numTabs", "hasTabs", then the component's.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;
  // A new tab selector control for "TabSelector"; nothing for other names.
  QEL::IUnknown* createView(const QEL::String& name, QEL::IUnknown* data, const void* bounds) override;

  // The control of the current selector view, or null; not retained.
  TabSelectorControl* getSelectorControl() const { return selectorControl; }
  // The control tells its family when it goes.
  void selectorGone(TabSelectorControl* control);

  // The index that "tab[<index>]" names; -1 when the text holds no number.
  static int parseTabIndex(const QEL::String& name);

 protected:
  ~Family() override;

 private:
  TabSelectorControl* selectorControl = nullptr;  // not retained
};

// The list of a family's tabs that a tab-selector control shows; choosing an
// entry shows that tab's editor window in the place of the active one.
class DeviceTabsManager::TabSelector : public QEL::Component {
  QEL_DECLARE_CLASS(TabSelector)
 public:
  static constexpr int kTabsTag = 100;
  static constexpr const char* kActivateTab = "activateTab";

  // Observes the family (not retained) while it lives.
  explicit TabSelector(Family* family);

  // Fills "tabs" from the family's children anew.
  void rebuildTabs();
  // Shows the window of the chosen tab in the place of the active one.
  void activateChosenTab();
  // Makes the tab the active one and selects it without a notification.
  void setActiveTab(DeviceTab* tab);
  DeviceTab* getActiveTab() const { return activeTab; }
  Family* getFamily() const { return family; }
  int getChosenIndex() const;

  // A choice posts "activateTab".
  bool paramChanged(QEL::IParameter* parameter) override;
  // The family's "propertyChanged", the posted "activateTab".
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // The family goes before its selectors' controls can.
  void familyGone();

 protected:
  ~TabSelector() override;

 private:
  Family* family;
  DeviceTab* activeTab = nullptr;  // not retained
};

// The control a skin places in an editor panel: it selects the tab of the
// panel's own device once it finds the panel it sits in.
class DeviceTabsManager::TabSelectorControl : public QEL::UserControl {
  QEL_DECLARE_CLASS(TabSelectorControl)
 public:
  static constexpr const char* kInitTab = "initTab";
  // How long a control waits before it looks for its panel again.
  static constexpr int32_t kRetryMilliseconds = 50;

  TabSelectorControl(Family* family, const QEL::Rect& size);

  TabSelector& getSelector() const { return *selector; }

  // Selects the tab of the panel's item; while the control is not inside a
  // panel yet it looks again every kRetryMilliseconds until it is, or until
  // the control goes.
  void initTab();

  QEL::IUnknown* getController() override;
  void onAttached(QEL::GUIEvent& event) override;
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  void familyGone() { family = nullptr; }

 protected:
  ~TabSelectorControl() override;
  // The control panel nearest above this control's view, else the first
  // below the top view it reaches (each view before the views inside it);
  // null while there is none.
  ControlPanelItem* findPanelItem() const;

 private:
  Family* family;  // not retained
  TabSelector* selector;
};

}  // namespace Gearbay
