// The module hooks that publish the presentation (and the services that
// join it) in the object table and hand its filter to the class-filter host.
#include <vector>

#include "app/plugins/plugininfo.h"
#include "app/plugins/publishedinterface.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/object/runtimeregistry.h"
#include "qel/classfilter.h"
#include "qel/objecttable.h"
#include "qel/plugins.h"
#include "qel/system.h"

namespace QEL {

namespace {

std::vector<PublishedPlugInService>& publishedServices() {
  static std::vector<PublishedPlugInService> services;
  return services;
}

// Held between the two hooks; also let go at process exit when still held.
struct FilterHostHolder {
  ~FilterHostHolder() { releaseAndClear(host); }
  IClassFilterHost* host = nullptr;
};
FilterHostHolder filterHost;
// The filter is made once; the registry releases its first reference at
// the end of terminate, this one at process exit, so a second start finds it.
struct ClassFilterHolder {
  ~ClassFilterHolder() { releaseAndClear(filter); }
  PluginPresentation::ClassFilter* filter = nullptr;
};
ClassFilterHolder classFilter;

// What init published, so that exit withdraws exactly that.
std::vector<IUnknown*>& registeredObjects() {
  static std::vector<IUnknown*> objects;
  return objects;
}

IUnknown* presentationService() {
  IPluginPresentation* presentation = PluginPresentation::instance();
  return presentation;
}

void forgetPresentation() { PluginPresentation::clearCachedInstance(); }

// The presentation itself is published first.
std::vector<PublishedPlugInService> allServices() {
  std::vector<PublishedPlugInService> services{
      {presentationService, forgetPresentation, IPluginPresentation::iid, PluginPresentation::kSettingsName}};
  services.insert(services.end(), publishedServices().begin(), publishedServices().end());
  return services;
}

}  // namespace

bool addPublishedPlugInService(const PublishedPlugInService& service) {
  publishedServices().push_back(service);
  return true;
}

bool initPluginPresentation() {
  if (!isMainModule()) {
    return true;
  }
  IObjectTable* table = QELGetObjectTable();
  for (const PublishedPlugInService& service : allServices()) {
    IUnknown* object = service.get != nullptr ? service.get() : nullptr;
    if (object != nullptr && table != nullptr) {
      if (table->registerObject(object, service.interfaceID, service.name, 0) == kResultOk) {
        registeredObjects().push_back(object);
      }
    }
  }

  IPlugInManager* manager = QELGetPlugInManager();
  IClassFilterHost* host = nullptr;
  if (manager != nullptr) {
    manager->createInstance(kClassFilterHostClass, IClassFilterHost::iid, reinterpret_cast<void**>(&host));
  }
  releaseAndClear(filterHost.host);
  filterHost.host = host;
  if (host == nullptr) {
    return true;
  }
  if (classFilter.filter == nullptr) {
    classFilter.filter = new PluginPresentation::ClassFilter;
    if (classFilter.filter == nullptr) {
      return true;
    }
    classFilter.filter->retain();
    RuntimeRegistry::instance().addObject(static_cast<IPlugInClassFilter*>(classFilter.filter), false);
  }
  host->setClassFilter(classFilter.filter);
  return true;
}

void exitPluginPresentation() {
  if (isMainModule()) {
    IObjectTable* table = QELGetObjectTable();
    for (IUnknown* object : registeredObjects()) {
      if (table != nullptr) {
        table->unregisterObject(object);
      }
    }
    registeredObjects().clear();
    if (filterHost.host != nullptr) {
      filterHost.host->setClassFilter(nullptr);
      releaseAndClear(filterHost.host);
    }
  }
  for (const PublishedPlugInService& service : allServices()) {
    if (service.forget != nullptr) {
      service.forget();
    }
  }
}

QEL_INIT_HOOK(pluginPresentationInit, "PluginPresentation", 100) { return initPluginPresentation(); }

QEL_TERMINATE_HOOK(pluginPresentationTerminate, 1000) { exitPluginPresentation(); }

}  // namespace QEL
