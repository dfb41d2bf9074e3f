// NetworkListener: the receiving end of the network library's reports. The
// library may call it on any thread; each report becomes a posted message,
// so that every change to components and items happens in notify on the main
// thread, in the order the reports came.
#pragma once

#include <cstdint>

#include "app/components/component.h"
#include "deziv/interfaces.h"
#include "deziv/networkmanager.h"

namespace Gearbay {

class ServerDescription;

class NetworkListener : public QEL::Component,
                        public Deziv::NetworkListenerInterface,
                        public Deziv::NetworkErrorListenerInterface {
  QEL_DECLARE_CLASS(NetworkListener)
 public:
  // The messages posted to the listener's own observer interface.
  static constexpr const char* kServerAvailable = "serverAvailable";
  static constexpr const char* kServerUnavailable = "serverUnavailable";
  static constexpr const char* kServerChanged = "serverChanged";
  static constexpr const char* kErrorReported = "errorReported";

  // Deziv::NetworkListenerInterface, any thread. A record of another size
  // than the library's, or one whose host texts are not terminated, is
  // refused with a log line.
  void serverAvailable(int32_t serverId, const Deziv::LocalServerRecord* record) override;
  void serverUnavailable(int32_t serverId) override;
  void serverChanged(int32_t serverId) override;
  // Deziv::NetworkErrorListenerInterface, any thread.
  void errorReported(const Deziv::NetworkErrorRecord* record) override;

  // The posted messages, on the main thread.
  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

  // Null when the message did not carry a ServerDescription.
  virtual void onServerAvailable(ServerDescription* description) = 0;
  virtual void onServerUnavailable(int32_t serverId) = 0;
  virtual void onServerChanged(int32_t serverId) { (void)serverId; }
  virtual void onErrorReported(int32_t code, const QEL::String& text, uint16_t port, bool flag) = 0;

  Deziv::NetworkManagerInterface* getNetworkManager() const { return networkManager; }
  Deziv::NetworkListenerInterface* asListenerInterface() { return this; }
  Deziv::NetworkErrorListenerInterface* asErrorListenerInterface() { return this; }

 protected:
  NetworkListener(const QEL::String& name, Deziv::NetworkManagerInterface* manager);
  // Nothing posted to the listener is delivered after this.
  ~NetworkListener() override;

 private:
  Deziv::NetworkManagerInterface* networkManager;
};

// The library's report function: its log lines become warnings of the application.
void reportNetworkMessage(const char* text);

}  // namespace Gearbay
