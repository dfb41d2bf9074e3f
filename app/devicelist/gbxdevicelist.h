// The device list page: the content of the application window, a component
// under the root named as its skin's controller. Here it listens to the
// network library for the servers it lists: the application starts the
// listener after the library and stops it before the library is let go.
// The library's pending work is done when its descriptor says there is some,
// so an idle program does not wake for it.
#pragma once

#include "app/components/component.h"
#include "app/components/idletimer.h"
#include "qel/gui.h"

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
  // on the main loop (on every idle pass only when the library has no
  // descriptor to watch); nothing more when the library refuses.
  virtual void startListening();
  // Stops the pending work and the listening; only when listening.
  virtual void stopListening();

  bool isListening() const { return listening_; }
  bool isPumpWatching() const { return pump_.descriptor >= 0; }
  bool isIdleRegistered() const { return idleTask_.isRegistered(); }

 protected:
  ~GBXDeviceList() override;

 private:
  class NetworkIdle final : public QEL::IdleTimer {
   public:
    explicit NetworkIdle(IUnknown* page) : IdleTimer(page) {}
    void onTimer() override;
  };

  class NetworkPump final : public QEL::IDescriptorWatcher {
   public:
    explicit NetworkPump(IUnknown* page) : page_(page) {}
    QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
    uint32_t retain() override { return page_->retain(); }
    uint32_t release() override { return page_->release(); }
    void onDescriptorReady(int descriptor, int events) override;

    int descriptor = -1;

   private:
    IUnknown* page_;
  };

  void stopPump();

  NetworkIdle idleTask_;
  NetworkPump pump_;
  bool listening_ = false;
};

}  // namespace Gearbay
