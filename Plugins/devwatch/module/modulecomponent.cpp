#include "devwatch/module/modulecomponent.h"

#include "foundation/settings/configurationregistry.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/text/variant.h"
#include "qel/locale.h"

namespace DevWatch {
namespace {

// Made on the first request after a load; the runtime registry holds the
// reference, and the pointer is forgotten when the module terminates.
QEL::Registry* configuration = nullptr;

}  // namespace

QEL_TERMINATE_HOOK(forgetConfiguration, 0) { configuration = nullptr; }

QEL::MetaClass ModuleComponent::metaClass(&QEL::Object::metaClass,
                                          []() -> QEL::Object* { return new ModuleComponent("", "", "", ""); },
                                          "ModuleComponent");

ModuleComponent::ModuleComponent(const char* identifierText, const char* companyText, const char* titleText,
                                 const char* versionText, QEL::ModuleRef module) {
  identifier.append(identifierText);
  company.assign(companyText, QEL::kEncodingUtf8);
  title.assign(titleText, QEL::kEncodingUtf8);
  version.assign(versionText, QEL::kEncodingUtf8);
  // The library carries no translations of its own; its table starts empty.
  if (module && QELGetLocaleManager()->createStringTable(&strings, module) != QEL::kResultOk)
    strings = nullptr;
}

ModuleComponent::~ModuleComponent() {
  if (strings)
    QELGetLocaleManager()->releaseStringTable(strings);
}

bool ModuleComponent::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (!(name == "Configuration"))
    return Object::getProperty(value, name);
  if (!configuration) {
    configuration = new QEL::Registry;
    if (!configuration)
      return false;
    // The registry's reference goes to the runtime registry, which releases
    // it when the module terminates.
    QEL::RuntimeRegistry::instance().addObject(static_cast<QEL::ISubject*>(configuration), false);
  }
  value.setObject(static_cast<QEL::ISubject*>(configuration), false);
  return true;
}

}  // namespace DevWatch
