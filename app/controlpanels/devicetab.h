// DeviceTab: one control panel as a tab of its device family. Its title is
// what a skin shows on the tab; an editor that lets its title be edited
// takes the new one.
#pragma once

#include "app/components/component.h"
#include "network/serverlist.h"

namespace Gearbay {

class ControlPanelItem;

class DeviceTab : public QEL::Component {
  QEL_DECLARE_CLASS(DeviceTab)
 public:
  static constexpr int kTitleTag = 101;

  static DeviceTab* createInstance() { return new DeviceTab; }

  DeviceTab();
  // Shares the item.
  DeviceTab(const DeviceTab& other);

  QEL::Object* clone() const override { return new DeviceTab(*this); }

  // The item is retained (null: none).
  void setItem(ControlPanelItem* panel);
  ControlPanelItem* getItem() const { return item; }
  QEL::String getTabTitle() const;
  void setTabTitle(const QEL::String& text);

  // A new title goes on to the item's editor.
  bool paramChanged(QEL::IParameter* parameter) override;
  // "title", "canEditTitle", then the component's.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

 protected:
  ~DeviceTab() override;

 private:
  ControlPanelItem* item = nullptr;
};

// The items of the DeviceTabs among a family's children.
class TabItemIterator final : public FilteringChildIterator {
 public:
  using FilteringChildIterator::FilteringChildIterator;

 protected:
  QEL::Object* select(QEL::Object* child) const override;
};

}  // namespace Gearbay
