#include "devwatch/module/moduleentry.h"

#include "foundation/object/classfactory.h"
#include "foundation/object/runtimeregistry.h"
#include "devwatch/module/modulecomponent.h"
#include "devwatch/module/moduleidentity.h"
#include "devwatch/service/usbhidstatics.h"

namespace DevWatch {
namespace {

QEL::ModuleRef moduleHandle = nullptr;
ModuleComponent* moduleComponent = nullptr;

class ModuleClassFactory;
// Kept without a reference (the first caller gets the creation reference);
// the factory forgets itself here when its last reference goes, so a later
// request makes a new one instead of reviving a freed one.
ModuleClassFactory* factory = nullptr;

// A factory whose classes are made by their class records.
class ModuleClassFactory final : public QEL::ClassFactory {
 public:
  ~ModuleClassFactory() override {
    if (factory == this)
      factory = nullptr;
  }

  bool registerClass(const QEL::ClassDescription& description, const QEL::MetaClass& record) {
    return addClass(description, &createFromRecord, const_cast<QEL::MetaClass*>(&record), nullptr);
  }

 private:
  static QEL::IUnknown* createFromRecord(const QEL::UID&, void* record) {
    QEL::Object* made = static_cast<QEL::MetaClass*>(record)->createObject();
    return made ? static_cast<QEL::ISubject*>(made) : nullptr;
  }
};

void describeModule(ModuleClassFactory& target) {
  QEL::VersionDescription version;
  version.title.assign(kModuleTitle, QEL::kEncodingUtf8);
  version.version.assign(kModuleVersion, QEL::kEncodingUtf8);
  version.vendor.assign(kModuleVendor, QEL::kEncodingUtf8);
  version.copyright.assign(kModuleLegalNotice, QEL::kEncodingUtf8);
  version.url.assign(kModuleWebAddress, QEL::kEncodingUtf8);
  target.setVersion(version);

  QEL::ClassDescription description;
  description.kind = 2;
  description.classId = kUsbSupportClassId;
  description.category.assign("Component");
  description.name.assign(kModuleTitle, QEL::kEncodingUtf8);
  target.registerClass(description, UsbHidStatics::metaClass);
}

}  // namespace

ModuleComponent* getModuleComponent() { return moduleComponent; }

}  // namespace DevWatch

QEL_EXPORT int QELModuleMain(QEL::ModuleRef module, int reason) {
  using namespace DevWatch;
  if (reason == kModuleLoad) {
    moduleHandle = module;
    QEL::RuntimeRegistry& registry = QEL::RuntimeRegistry::instance();
    if (!registry.runInitializers())
      return 0;
    // Owned by the library's root component, which stops and drops its
    // children when the module terminates.
    moduleComponent = new ModuleComponent(kModuleIdentifier, kModuleVendor, kModuleTitle, "", module);
    return 1;
  }
  if (reason == kModuleUnload && moduleHandle) {
    moduleComponent = nullptr;
    QEL::RuntimeRegistry::instance().terminate();
    moduleHandle = nullptr;
  }
  return 1;
}

QEL_EXPORT QEL::IClassFactory* QELGetClassFactory() {
  using namespace DevWatch;
  if (!factory) {
    factory = new ModuleClassFactory;
    if (!factory)
      return nullptr;
  } else {
    factory->retain();
  }
  if (factory->countClasses() == 0)
    describeModule(*factory);
  return factory->asClassFactory();
}
