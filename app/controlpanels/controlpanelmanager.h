// ControlPanelManager: the network presentation that lists a control panel
// for every server whose class the plug-in manager knows, sorted by kind,
// with the class's icon. It limits how many editors stay open, opens the
// panel used last ("Open Recent") and owns the cascading handler.
#pragma once

#include <cstdint>

#include "controlpanels/controlpaneleditor.h"
#include "controlpanels/editorwindows.h"
#include "network/networkpresentationmanager.h"

namespace Gearbay {

class ControlPanelItem;

class ControlPanelManager : public NetworkPresentationManager, public IServerIconProvider {
  QEL_DECLARE_CLASS(ControlPanelManager)
 public:
  class CascadingHandler;

  static constexpr int kOpenRecentTag = 100;
  static constexpr const char* kWindowStyle = "Popup";
  // No limit on open editors.
  static constexpr int32_t kUnlimitedEditors = -1;

  // A manager with an empty name on the process's network library.
  static ControlPanelManager* createInstance();

  // windows: where editors are shown; null: the GUI's windows.
  ControlPanelManager(const QEL::String& name, Deziv::NetworkManagerInterface* network,
                      IEditorWindows* windows = nullptr);

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // The base, then the cascading handler follows the items.
  void startListening() override;
  // The cascading handler lets go first, then the base.
  void stopListening() override;
  // A control panel for a server of a known class, or null.
  NetworkItem* itemAdded(ServerDescription* description) override;
  // After every item the new one compares greater than or equal to.
  int getInsertIndex(NetworkItem* item) override;
  // The cascading handler asks the device again.
  void onItemChanged(NetworkItem* item) override;

  virtual void onItemOpened(ControlPanelItem*) {}
  virtual void onItemClosed(ControlPanelItem*) {}
  // Closes the editor opened longest ago when more are open than allowed.
  virtual void onEditorCreated(ControlPanelItem* item);
  // The plug-in manager knows the description's class.
  virtual bool canCreateItem(ServerDescription* description);
  // The item made for a server; subclasses list their own kind of item.
  virtual ControlPanelItem* createItem(ServerDescription* description, bool incompatible);

  // "hasRecentItem", then the base's.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;
  // "Open Recent" (category "Network"), then the base's commands.
  bool interpretCommand(const QEL::CommandMsg& msg) override;

  // IServerList, IServerIconProvider
  QEL::Iterator* newServerIterator() override { return NetworkPresentationManager::newServerIterator(); }
  QEL::IImage* getServerIcon(IServerDescription* description) override;
  const QEL::String& getEmptyText() override;

  int32_t getMaxOpenEditors() const { return maxOpenEditors; }
  void setMaxOpenEditors(int32_t limit) { maxOpenEditors = limit; }
  const QEL::String& getWindowStyle() const { return windowStyle; }
  CascadingHandler& getCascadingHandler() const { return *cascadingHandler; }
  IEditorWindows& getWindows() const { return *windows; }
  // The item with the largest open order above 0, or null.
  ControlPanelItem* findRecentItem() const;

 protected:
  // The cascading handler stops following the items while the manager is
  // whole; the listening is stopped by whoever started it.
  ~ControlPanelManager() override;

 private:
  int32_t maxOpenEditors = kUnlimitedEditors;
  QEL::String windowStyle;
  CascadingHandler* cascadingHandler;  // a child: owned through the tree
  IEditorWindows* windows;
};

}  // namespace Gearbay
