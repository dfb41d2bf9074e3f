/*
 * Keeps one master parameter and a list of proxies in step, in both directions. A change of the
 * master arrives in paramChanged and is pushed to the proxies at once. A change of a proxy arrives
 * as a signal in notify, which posts a message to the handler itself; the pull runs when that
 * message comes back. proxies and proxySubjects are parallel lists, so an entry has to join and
 * leave both at the same index.
 */
#include "app/parameters/multiparamproxyhandler.h"

#include "app/parameters/parameterinterface.h"
#include "app/parameters/parametervalues.h"
#include "foundation/messaging/message.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/systemidentifiers.h"
#include "qel/system.h"

namespace QEL {

// The record is not registered: nothing creates a handler by name.
::QEL::MetaClass MultiParamProxyHandler::metaClass(&Object::metaClass, nullptr, "MultiParamProxyHandler", nullptr);

namespace {
constinit const MutableCString syncProxyParameter("syncProxyParameter");
}  // namespace

MultiParamProxyHandler::MultiParamProxyHandler(Mode initialMode) : mode(initialMode) {}

// The copy retains the master but does not connect to it or to the proxies, so the original stays
// their controller. The copy only hears the proxies' signals and pulls on them.
MultiParamProxyHandler::MultiParamProxyHandler(const MultiParamProxyHandler& other)
    : Object(other), IParamObserver(), master(other.master), mode(other.mode), chainedObserver(other.chainedObserver) {
  if (master != nullptr) {
    master->retain();
  }
  for (int i = 0; i < other.proxies.count(); ++i) {
    // The destructor stops watching every listed proxy; so must the copy watch them.
    list(other.proxies.at(i));
  }
}

MultiParamProxyHandler::~MultiParamProxyHandler() {
  for (int i = 0; i < proxies.count(); ++i) {
    unwatch(proxySubjects.at(i));
    disconnect(proxies.at(i));
  }
  proxies.removeAll();
  proxySubjects.removeAll();
  forgetSignals();
  // Done while the master is still retained: after the release it may no longer exist to be asked
  // for its controller.
  disconnect(master);
  releaseAndClear(master);
}

tresult MultiParamProxyHandler::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == IParamObserver::iid) {
    retain();
    *obj = static_cast<IParamObserver*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void MultiParamProxyHandler::setMaster(IParameter* parameter) {
  if (parameter == master) {
    return;
  }
  disconnect(master);
  assignRetained(master, parameter);
  if (master != nullptr) {
    master->connect(this, master->getTag());
  }
}

// A duplicate is refused because removeProxy drops one entry per call, so a second would stay
// behind. connect comes last, so a proxy that could not be listed keeps the controller it had.
bool MultiParamProxyHandler::addProxy(IParameter* proxy) {
  if (proxy == nullptr) {
    return false;
  }
  for (int i = 0; i < proxies.count(); ++i) {
    if (proxies.at(i) == proxy) {
      return false;
    }
  }
  if (!list(proxy)) {
    return false;
  }
  proxy->connect(this, proxy->getTag());
  return true;
}

bool MultiParamProxyHandler::list(IParameter* proxy) {
  if (!proxies.add(proxy)) {
    return false;
  }
  ISubject* subject = watch(proxy);
  // A null subject is added as well, to keep the indexes equal. If this add fails the first one is
  // undone, or the lists would differ in length.
  if (!proxySubjects.add(subject)) {
    unwatch(subject);
    proxies.removeAt(proxies.count() - 1);
    return false;
  }
  return true;
}

bool MultiParamProxyHandler::removeProxy(IParameter* proxy) {
  for (int i = 0; i < proxies.count(); ++i) {
    if (proxies.at(i) == proxy) {
      unwatch(proxySubjects.at(i));
      disconnect(proxy);
      proxies.removeAt(i);
      proxySubjects.removeAt(i);
      return true;
    }
  }
  return false;
}

bool MultiParamProxyHandler::forgetProxySubject(ISubject* subject) {
  // Proxies that are no subject are listed with null, so a null argument would match and drop one
  // of those.
  if (subject == nullptr) {
    return false;
  }
  for (int i = 0; i < proxySubjects.count(); ++i) {
    if (proxySubjects.at(i) == subject) {
      // The proxy is in its destructor: neither watched nor disconnected
      // through its own calls any more.
      unwatch(subject);
      proxies.removeAt(i);
      proxySubjects.removeAt(i);
      return true;
    }
  }
  return false;
}

// Gives up only the control this handler still has. A parameter that was meanwhile connected
// elsewhere, or that a copied handler merely watches, keeps its controller.
void MultiParamProxyHandler::disconnect(IParameter* parameter) {
  // A parameter that outlives its handler must not call it any more.
  if (parameter != nullptr && parameter->getController() == this) {
    parameter->connect(nullptr, parameter->getTag());
  }
}

ISubject* MultiParamProxyHandler::watch(IParameter* proxy) {
  ISubject* subject = nullptr;
  if (queryInterfaceOf(proxy, &subject) == kResultOk && subject != nullptr) {
    QELGetSignalHandler()->addObserver(subject, asObserver());
    // The address is all that is kept: the proxy stays unretained.
    subject->release();
  }
  return subject;
}

void MultiParamProxyHandler::unwatch(ISubject* subject) {
  if (subject != nullptr) {
    QELGetSignalHandler()->removeObserver(subject, asObserver());
  }
}

// With values 5, 3, 8 kMinimum steps through 5, 3, 3 and gives 3, while kMaximum gives 8. In
// kAnyActive mode, values 0 and 2 over minimums of 0 give 1 at the second proxy, where the loop
// stops. Disabled proxies count towards the value too.
void MultiParamProxyHandler::pull() {
  if (master == nullptr) {
    return;
  }
  bool anyEnabled = false;
  for (int i = 0; i < proxies.count(); ++i) {
    anyEnabled = anyEnabled || proxies.at(i)->isEnabled();
  }
  master->enable(anyEnabled);
  if (proxies.isEmpty()) {
    master->setValue(master->getMin(), false);
    return;
  }
  Variant result;
  for (int i = 0; i < proxies.count(); ++i) {
    IParameter* proxy = proxies.at(i);
    const Variant value = proxy->getValue();
    if (mode == kAnyActive) {
      if (value.isGreater(proxy->getMin())) {
        result = ParameterValues::intValue(1);
        break;
      }
    } else if (i == 0) {
      result = value;
    } else if (mode == kMinimum ? !result.isLess(value) : !result.isGreater(value)) {
      result = value;
    }
  }
  master->setValue(result, false);
  // In this mode the value just found decides whether the master is enabled, replacing what
  // anyEnabled set above.
  if (mode == kAnyActive) {
    master->enable(result.asBool());
  }
}

void MultiParamProxyHandler::push() {
  if (master == nullptr) {
    return;
  }
  Variant value = master->getValue();
  for (int i = 0; i < proxies.count(); ++i) {
    IParameter* proxy = proxies.at(i);
    if (!proxy->isEnabled()) {
      continue;
    }
    // Here the master acts as a reset: whatever its value, each enabled proxy goes to its own
    // minimum.
    if (mode == kAnyActive) {
      value = proxy->getMin();
    }
    if (!proxy->getValue().isEqual(value)) {
      proxy->setValue(value, true);
    } else if (proxy->getState(IParameter::signalAlways)) {
      proxy->notifyController();
    }
  }
}

bool MultiParamProxyHandler::paramChanged(IParameter* parameter) {
  if (chainedObserver != nullptr) {
    chainedObserver->paramChanged(parameter);
  }
  // Proxies report here too, since the handler is their controller. They reach the chained
  // observer but end here with false, so the values push writes into them do not start another
  // push.
  if (parameter == nullptr || parameter != master) {
    return false;
  }
  push();
  return true;
}

void MultiParamProxyHandler::paramEdit(IParameter* parameter, bool begin) {
  if (chainedObserver != nullptr) {
    chainedObserver->paramEdit(parameter, begin);
  }
  if (parameter == nullptr || parameter != master) {
    return;
  }
  for (int i = 0; i < proxies.count(); ++i) {
    IParameter* proxy = proxies.at(i);
    if (!proxy->isEnabled()) {
      continue;
    }
    if (begin) {
      proxy->beginEdit();
    } else {
      proxy->endEdit();
    }
  }
}

void MultiParamProxyHandler::notify(ISubject* subject, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (isMessageID(*message, syncProxyParameter)) {
    pull();
    return;
  }
  if (isMessageID(*message, Ids::destroyed)) {
    // The master follows the proxies that are left.
    if (forgetProxySubject(subject)) {
      post(asObserver(), 0, syncProxyParameter);
    }
    return;
  }
  if (!isMessageID(*message, Ids::changed)) {
    return;
  }
  IParameter* parameter = nullptr;
  if (queryInterfaceOf(subject, &parameter) != kResultOk || parameter == nullptr) {
    return;
  }
  parameter->release();
  // Several proxies changing in one pass end in one pull, after they all settled.
  post(asObserver(), 0, syncProxyParameter);
}

}  // namespace QEL
