// The device list page: the content of the application window, a component
// under the root named as its skin's controller. Here it listens to the
// network library for the servers it lists: the application starts the
// listener after the library and stops it before the library is let go.
#pragma once

#include "app/components/component.h"
#include "app/components/idletimer.h"

namespace Gearbay {

class GBXDeviceList : public QEL::Component {
  QEL_DECLARE_CLASS(GBXDeviceList)

 public:
  static constexpr const char* kName = "CorvelControlPanelManager";

  // The process-wide page, made on the first call and added to the root
  // component; no reference is added.
  static GBXDeviceList* instance();
  static GBXDeviceList* existing();

  GBXDeviceList();

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;

  // Starts listening at the network library and has its pending work done
  // on every idle pass; nothing more when the library refuses.
  virtual void startListening();
  // Stops the idle work and the listening; only when listening.
  virtual void stopListening();

  bool isListening() const { return listening_; }
  bool isIdleRegistered() const { return idleTask_.isRegistered(); }

 protected:
  ~GBXDeviceList() override;

 private:
  class NetworkIdle final : public QEL::IdleTimer {
   public:
    explicit NetworkIdle(IUnknown* page) : IdleTimer(page) {}
    void onTimer() override;
  };

  NetworkIdle idleTask_;
  bool listening_ = false;
};

}  // namespace Gearbay
