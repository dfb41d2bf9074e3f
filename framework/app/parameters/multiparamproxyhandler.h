// MultiParamProxyHandler: keeps one master parameter in step with a list of
// proxy parameters. The master shows the smallest or largest proxy value, or
// whether any proxy is active; setting the master sets every enabled proxy.
#pragma once

#include "app/parameters/paramobserver.h"
#include "foundation/object/object.h"
#include "foundation/base/vector.h"

namespace QEL {

class IParameter;

class MultiParamProxyHandler : public Object, public IParamObserver {
  QEL_DECLARE_CLASS(MultiParamProxyHandler)
 public:
  enum Mode : int32_t { kMinimum = 0, kMaximum = 1, kAnyActive = 2 };

  explicit MultiParamProxyHandler(Mode mode = kMinimum);
  // Shares the master, copies the proxy list, mode and chained observer, and
  // watches the proxies as well.
  MultiParamProxyHandler(const MultiParamProxyHandler& other);
  MultiParamProxyHandler& operator=(const MultiParamProxyHandler&) = delete;

  // The handler becomes the master's controller (keeping its tag) and retains it.
  void setMaster(IParameter* parameter);
  IParameter* getMaster() const { return master; }
  // Watches the proxy and becomes its controller (keeping its tag). The
  // proxy is not retained: one that goes away leaves the list on its
  // "destroyed".
  bool addProxy(IParameter* proxy);
  bool removeProxy(IParameter* proxy);
  int countProxies() const { return proxies.count(); }
  void setMode(Mode newMode) { mode = newMode; }
  Mode getMode() const { return static_cast<Mode>(mode); }
  // Not retained; hears every paramChanged and paramEdit first.
  void setChainedObserver(IParamObserver* observer) { chainedObserver = observer; }

  // Proxies into master.
  void pull();
  // Master into proxies.
  void push();

  // IUnknown
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Object
  Object* clone() const override { return new MultiParamProxyHandler(*this); }
  void notify(ISubject* subject, IMessage* message) override;

  // IParamObserver
  bool paramChanged(IParameter* parameter) override;
  void paramEdit(IParameter* parameter, bool begin) override;

 protected:
  ~MultiParamProxyHandler() override;

 private:
  // Appends the proxy and watches it; false when the lists could not grow.
  bool list(IParameter* proxy);
  // Answers what the proxy is watched as (null when it is no subject).
  ISubject* watch(IParameter* proxy);
  void unwatch(ISubject* subject);
  void disconnect(IParameter* parameter);
  // Drops the proxy that is this subject; false when none is.
  bool forgetProxySubject(ISubject* subject);

  IParameter* master = nullptr;
  Vector<IParameter*> proxies;
  // In step with proxies: what each is watched as. A proxy in its destructor
  // is known by this address alone.
  Vector<ISubject*> proxySubjects;
  int32_t mode = kMinimum;
  IParamObserver* chainedObserver = nullptr;
};

}  // namespace QEL
