/*
 * Keeps one class factory known to the plug-in manager and holds a reference to it in a file-level
 * pointer. Registering takes over the live application factory or makes a new one, fills it in,
 * hands it to the manager and then stores the pointer; unregistering undoes these steps. The init
 * and terminate hooks call the two functions, which can also be called directly.
 */
#include "application/applicationclasses.h"

#include "application/gearbaysettings.h"
#include "foundation/object/classfactory.h"
#include "foundation/object/object.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/uidtext.h"
#include "qel/plugins.h"

namespace Gearbay::ApplicationClasses {

namespace {

QEL::ClassFactory* registered = nullptr;

void describe(QEL::ClassFactory& factory) {
  QEL::VersionDescription version;
  version.title = QEL::String("Gearbay");
  version.version = QEL::String("1.1.0.110155");
  version.vendor = QEL::String("Corvel");
  version.copyright = QEL::String(Settings::kLegalNotice, QEL::kEncodingUtf8);
  version.url = QEL::String(Settings::kWebsite, QEL::kEncodingUtf8);
  factory.setVersion(version);
  // A factory that survived an earlier run of the hooks has its classes.
  if (factory.countClasses() > 0) {
    return;
  }
  for (const ModelClass& model : kModelClasses) {
    QEL::ClassDescription description;
    // A model whose identifier does not parse is left out, and the rest are still registered.
    if (!QEL::parseUID(description.classId, model.classId)) {
      continue;
    }
    description.category = QEL::String(kCategory);
    description.name = QEL::String(model.name, QEL::kEncodingUtf8);
    factory.registerClass(description);
  }
}

}  // namespace

bool registerClasses() {
  // The application factory clears itself when it goes, so a factory that
  // is found here is alive.
  QEL::ClassFactory* factory = QEL::ClassFactory::getApplicationFactory();
  if (factory != nullptr) {
    factory->retain();
  } else {
    factory = new QEL::ClassFactory;
    QEL::ClassFactory::setApplicationFactory(factory);
  }
  describe(*factory);
  if (QEL::IPlugInManager* manager = QELGetPlugInManager()) {
    manager->registerClassFactory(factory->asClassFactory());
  }
  // A second run retains the same factory first and drops the earlier reference here, so one
  // reference remains and one unregistration ends it. Releasing before the retain could destroy
  // the factory in use.
  if (registered != nullptr) {
    registered->release();
  }
  registered = factory;
  return true;
}

void unregisterClasses() {
  if (registered == nullptr) {
    return;
  }
  if (QEL::IPlugInManager* manager = QELGetPlugInManager()) {
    manager->unregisterClassFactory(registered->asClassFactory());
  }
  QEL::ClassFactory* factory = registered;
  // Cleared before the release, so that registeredFactory() does not hand out a factory whose last
  // reference is going.
  registered = nullptr;
  factory->release();
}

QEL::ClassFactory* registeredFactory() { return registered; }

QEL_INIT_HOOK(registerApplicationClasses, kHookName, kPriority) { return registerClasses(); }
QEL_TERMINATE_HOOK(unregisterApplicationClasses, kPriority) { unregisterClasses(); }

}  // namespace Gearbay::ApplicationClasses
