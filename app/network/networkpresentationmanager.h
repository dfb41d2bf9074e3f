// NetworkPresentationManager: turns the servers that the network library
// reports into the items of its "NetworkList". It starts and stops listening
// at the library, has the library do its pending work on the main loop, marks
// items on connectivity errors and tells its observers of "itemAdded",
// "itemRemoved", "itemChanged" and "filterChanged". Which item a server gets
// is the subclass's choice (itemAdded).
//
// The library's pending work is done when its descriptor says there is some,
// so an idle program does not wake for it; only a library without a
// descriptor is polled on every idle pass.
#pragma once

#include <cstdint>
#include <functional>

#include "app/components/idletimer.h"
#include "network/networklistener.h"
#include "network/serverlist.h"
#include "qel/gui.h"

namespace QEL {
class Url;
}

namespace Gearbay {

class NetworkItem;
class NetworkItemCollection;

class NetworkPresentationManager : public NetworkListener, public IServerList {
  QEL_DECLARE_CLASS(NetworkPresentationManager)
 public:
  // Parameter tags.
  static constexpr int kRescanAllTag = 1;
  static constexpr int kErrorMessageTag = 2;
  static constexpr int kErrorStateTag = 3;
  // Network errors that mark items.
  static constexpr int32_t kErrorNoConnectivity = 1003;
  static constexpr int32_t kErrorConnectivityLost = 1004;
  // How long an item that refused removal waits for the next try.
  static constexpr int32_t kRemovalRetryMilliseconds = 1000;

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Over the items of the list.
  QEL::Iterator* newIterator() const override;

  // NetworkListener
  void onServerAvailable(ServerDescription* description) override;
  void onServerUnavailable(int32_t serverId) override;
  void onServerChanged(int32_t serverId) override;
  void onErrorReported(int32_t code, const QEL::String& text, uint16_t port, bool flag) override;

  // Nothing more when the library refuses to listen.
  virtual void startListening();
  // Closes and drops every item, then lets the library go; only when listening.
  virtual void stopListening();
  virtual bool canPerformItemRequest(NetworkItem* item, QEL::IUnknown* argument);
  virtual bool performItemRequest(NetworkItem* item, QEL::IUnknown* argument);
  // Takes over the caller's reference to the item.
  virtual void addItem(NetworkItem* item);
  // A new item (one reference) for a server that became available, or null.
  virtual NetworkItem* itemAdded(ServerDescription* description) = 0;
  // Where a new item goes; -1 appends.
  virtual int getInsertIndex(NetworkItem* item);
  virtual void removeItem(NetworkItem* item);
  virtual void onItemChanged(NetworkItem* item);

  // Removes the item now, or, while it refuses, tries again every second for
  // as long as it is in the list.
  void deleteItem(NetworkItem* item);
  void onFilterChanged();
  // "object://<application id>/<manager>/NetworkList/<item uid>".
  void makeItemUrl(QEL::Url& url, NetworkItem* item) const;
  // The library's pending work, then every item's onIdle; only when listening.
  void onIdle();
  // An item gained or lost its idle work: the idle passes call onIdle while
  // any item wants them, even when the library's descriptor wakes the loop
  // for its own work.
  void itemIdleChanged();

  // The pending removals, then the listener's messages.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;
  // "hasItems", "hasVisibleItems", "hasErrors".
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;
  // Category "Network": "Rescan All", "Simulate Errors".
  bool checkCommandCategory(const QEL::CommandMsg& msg) override;
  bool interpretCommand(const QEL::CommandMsg& msg) override;

  // IServerList
  QEL::Iterator* newServerIterator() override;

  NetworkItemCollection& getItems() const { return *networkList; }
  bool isListening() const { return listenerStarted; }
  bool isPumpWatching() const { return networkPump.descriptor >= 0; }
  bool isIdleRegistered() const { return networkIdle.isRegistered(); }

 protected:
  // Negative, 0 or positive as the first item sorts before, with or after the second.
  using ItemOrder = std::function<int(NetworkItem& first, NetworkItem& second)>;

  NetworkPresentationManager(const QEL::String& name, Deziv::NetworkManagerInterface* manager);
  // Lets go of the main loop; does not stop listening.
  ~NetworkPresentationManager() override;

  // For a sorted list: the index after every item that sorts before or with
  // the new one, so that items of equal rank keep the order they came in.
  int insertIndexAfterEqual(NetworkItem* item, const ItemOrder& order) const;

 private:
  class NetworkIdle final : public QEL::IdleTimer {
   public:
    NetworkIdle(IUnknown* timerOwner, NetworkPresentationManager& manager) : IdleTimer(timerOwner), target(manager) {}
    void onTimer() override { target.onIdle(); }

   private:
    NetworkPresentationManager& target;
  };

  class NetworkPump final : public QEL::IDescriptorWatcher {
   public:
    NetworkPump(IUnknown* pumpOwner, NetworkPresentationManager& manager) : owner(pumpOwner), target(manager) {}
    QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
    uint32_t retain() override { return owner->retain(); }
    uint32_t release() override { return owner->release(); }
    void onDescriptorReady(int descriptor, int events) override;

    int descriptor = -1;

   private:
    IUnknown* owner;
    NetworkPresentationManager& target;
  };

  void stopPump();
  bool anyItemWantsIdle() const;
  void setErrorState(int state);

  NetworkIdle networkIdle;
  NetworkPump networkPump;
  bool listenerStarted = false;
  NetworkItemCollection* networkList;  // a child: owned through the tree
};

}  // namespace Gearbay
