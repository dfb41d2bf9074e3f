// ControlPanelItem: a listed device server whose class has a control panel.
// It opens the plug-in editor made for the device's class on demand and shows
// it in an editor window; it knows the device-tab family of its class and,
// for a cascaded device, the item of its master.
#pragma once

#include <cstdint>

#include "controlpanels/controlpaneleditor.h"
#include "controlpanels/editorwindows.h"
#include "network/networkitem.h"

namespace Gearbay {

class ControlPanelManager;

class ControlPanelItem : public NetworkItem, public IEditorReadiness {
  QEL_DECLARE_CLASS(ControlPanelItem)
 public:
  // Parameter tags.
  static constexpr int kFrameTitleTag = 100;
  static constexpr int kOpenWindowTag = 101;
  // The state flag "openWindow" carries.
  static constexpr uint32_t kOpenWindowState = 0x4000;
  // The event value of an activation that does not open.
  static constexpr int32_t kNoOpenEvent = 8;
  // The form editor windows show.
  static constexpr const char* kEditorForm = "ZU/ControlPanelEditor";
  // Attributes of device classes.
  static constexpr const char* kFamilyTabIdKey = "Device:FamilyTabID";
  static constexpr const char* kCascadableKey = "Device:Cascadable";
  static constexpr const char* kControlPanelCategory = "ControlPanel";

  // Holds a reference to the description. An incompatible item never opens.
  ControlPanelItem(ServerDescription* description, bool incompatible);

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // NetworkItem
  void onIdle() override;
  bool wantsIdle() const override { return editor != nullptr; }
  // Opens unless the event is kNoOpenEvent.
  void activate(int32_t event) override;
  // Shows the editor when it is ready, else has it made and shows it once
  // it reports ready.
  void open() override;
  // False while an editor exists that cannot terminate.
  bool canRemove() override;
  void close(bool closing) override { closeEditor(closing); }
  void onError(int32_t code) override;

  // A control-panel class before any other; then servers of this process,
  // of this computer, of others; equal keys keep the order of arrival.
  int compare(const QEL::Object& other) const override;

  // "Device:FamilyTabID" of the class; empty when absent or not a text.
  QEL::String getFamilyTabID() const;
  // "Device:Cascadable" of the class read as an integer is not 0.
  bool isCascadable() const;
  // The class's category at the plug-in manager is "ControlPanel".
  bool isControlPanelClass() const;

  // Makes the editor and its window unless there is one or the item is
  // incompatible; true when an editor exists afterwards.
  bool openEditor();
  // Takes the window away and lets the editor go.
  void closeEditor(bool closing);

  // The editor's state; without one, kFailed for an incompatible item, else 0.
  int32_t getSyncState() const;

  // IEditorReadiness
  bool isEditorReady() override;

  // The editor's "propertyChanged".
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;
  // "openWindow" tells the manager that the window opened or closed.
  bool paramChanged(QEL::IParameter* parameter) override;
  // "syncState", "incompatible", then those of the network item.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;
  // "panel" is the editor's own node while an editor exists.
  QEL::IObjectNode* findChild(const QEL::String& name) const override;
  // "Editor" through the editor's view factory; nothing for other names.
  QEL::IUnknown* createView(const QEL::String& name, QEL::IUnknown* data, const void* bounds) override;

  ControlPanelManager* getControlPanelManager() const;
  IControlPanelEditor* getEditor() const { return editor; }
  QEL::IUnknown* getWindow() const { return window; }
  int64_t getOpenOrder() const { return openOrder; }
  bool isIncompatible() const { return incompatible; }
  bool isOpenPending() const { return openPending; }
  ControlPanelItem* getMaster() const { return master; }
  void setMaster(ControlPanelItem* item) { master = item; }

 protected:
  ~ControlPanelItem() override;

 private:
  // After the editor's state changed (or it went): a pending open goes on
  // when the editor is ready and is dropped when it failed.
  void onSyncState(int32_t state);
  void createWindow();
  // The shown window of another item of the same device-tab family that is
  // (shown) or is not (!shown) on screen; null when there is none.
  ControlPanelItem* findFamilyWindow(bool shown) const;

  bool incompatible;
  IControlPanelEditor* editor = nullptr;
  QEL::IUnknown* window = nullptr;
  IEditorWindows* windowHost = nullptr;  // what made the window
  int64_t openOrder = 0;
  ControlPanelItem* master = nullptr;  // not retained
  bool openPending = false;
};

}  // namespace Gearbay
