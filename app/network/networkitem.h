// NetworkItem: one available server as an entry of the network list. Its
// component name is its description's uid; its parameters carry what the
// list shows. The control panels override its operations.
#pragma once

#include <cstdint>

#include "app/components/component.h"
#include "network/serverdescription.h"

namespace QEL {
class IImage;
}

namespace Gearbay {

class NetworkPresentationManager;

class NetworkItem : public QEL::Component {
  QEL_DECLARE_CLASS(NetworkItem)
 public:
  // Parameter tags.
  static constexpr int kIconTag = 1;
  static constexpr int kNameTag = 2;
  static constexpr int kVersionTag = 3;
  static constexpr int kHostNameTag = 4;

  // Holds a reference to the description for the item's life.
  explicit NetworkItem(ServerDescription* description);

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;

  virtual void onIdle() {}
  virtual void activate(int32_t event) { (void)event; }
  virtual void open() {}
  virtual bool canRemove() { return true; }
  // closing: true when the whole list stops, false when only this item goes.
  virtual void close(bool closing) { (void)closing; }
  virtual bool isPresentable() { return true; }
  // A network error (1003 or 1004) that concerns this item's server.
  virtual void onError(int32_t code) { (void)code; }
  // True while the item has idle work of its own (an open editor): the
  // manager then calls onIdle on every idle pass.
  virtual bool wantsIdle() const { return false; }

  // "name", "interfaceType", "isRemote", "hasMidiExtensions", "isDemo".
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

  ServerDescription& getDescription() const { return *serverDescription; }
  NetworkPresentationManager* getManager() const { return itemManager; }
  void setManager(NetworkPresentationManager* owner) { itemManager = owner; }
  bool isRemoved() const { return removedFlag; }
  void setRemoved(bool state) { removedFlag = state; }

  // Stores the image in the "icon" parameter.
  void setIcon(QEL::IImage* image);
  // Shows the description's host name and address anew in "hostname".
  void updateHostName();
  QEL::String getHostNameText() const;

  // What an item shows as its host: the host name alone for a server of this
  // process; else the address when there is no name, the name once when both
  // are the same, otherwise "name (address)".
  static QEL::String hostNameText(const ServerDescription& description);

 protected:
  ~NetworkItem() override;

 private:
  NetworkPresentationManager* itemManager = nullptr;  // not retained
  ServerDescription* serverDescription;
  bool removedFlag = false;
};

}  // namespace Gearbay
