#include "devwatch/module/modulecomponent.h"

#include "app/commands/staticcommandlist.h"
#include "app/components/rootcomponent.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/configurationregistry.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/variant.h"
#include "qel/commands.h"
#include "qel/locale.h"
#include "qel/objecttable.h"
#include "qel/theme.h"

namespace DevWatch {
namespace {

// Made on the first request after a load; the runtime registry holds the
// reference, and the pointer is forgotten when the module terminates.
QEL::Registry* configuration = nullptr;

QEL::IScriptObject* rootScriptObject() {
  return static_cast<QEL::IScriptObject*>(&QEL::RootComponent::instance());
}

// The framework makes its list of statically declared commands on first use
// and never destroys it, as befits a program. This library's copy is made by
// the module's first start; it goes with the library's image, which the host
// may unload and load again, so that no unload leaves a copy behind.
struct StaticCommandListRelease {
  ~StaticCommandListRelease() { delete &QEL::StaticCommandList::instance(); }
} staticCommandListRelease;

}  // namespace

QEL_TERMINATE_HOOK(forgetConfiguration, 0) { configuration = nullptr; }

QEL::MetaClass ModuleComponent::metaClass(&QEL::Component::metaClass,
                                          []() -> QEL::Object* { return new ModuleComponent("", "", "", ""); },
                                          "ModuleComponent");

ModuleComponent::ModuleComponent(const char* identifier, const char* company, const char* title, const char* version,
                                 QEL::ModuleRef module)
    : Component(QEL::String(kName), QEL::String(title, QEL::kEncodingUtf8)) {
  QEL::RootComponent& root = QEL::RootComponent::instance();
  QEL::MutableCString shortId;
  shortId.append(identifier);
  root.setShortId(shortId);
  root.setCompany(QEL::String(company, QEL::kEncodingUtf8));
  root.setVersion(QEL::String(version, QEL::kEncodingUtf8));
  root.setTitle(QEL::String(title, QEL::kEncodingUtf8));
  root.addChild(this);

  if (module)
    makeStringTable(module);

  QEL::StaticCommandList::instance().registerAll();
  if (QEL::ICommandTable* commands = QELGetCommandTable())
    commands->addHandler(root.asCommandHandler());
  if (QEL::IObjectTable* objects = QELGetObjectTable())
    objects->registerObject(rootScriptObject(), QEL::UID{}, identifier, QEL::IObjectTable::kRetain);
}

void ModuleComponent::makeStringTable(QEL::ModuleRef module) {
  // The library carries no translations of its own: its table starts empty
  // and only expands the module's text variables.
  QEL::ILocaleManager* locales = QELGetLocaleManager();
  if (!locales || locales->createStringTable(&strings, module) != QEL::kResultOk || !strings) {
    strings = nullptr;
    return;
  }
  QEL::ITextVariables* textVariables = nullptr;
  if (strings->queryInterface(QEL::ITextVariables::iid, reinterpret_cast<void**>(&textVariables)) != QEL::kResultOk ||
      !textVariables)
    return;
  auto* variables = new QEL::Attributes;
  QEL::RootComponent::instance().collectTextVariables(*variables);
  QEL::MutableCString name;
  QEL::Variant value;
  for (int i = 0; variables->getAttributeName(name, i); ++i) {
    QEL::String text;
    if (variables->getAttributeValue(value, i) && value.toText(text))
      textVariables->setVariable(name.str(), text.object());
  }
  variables->release();
  textVariables->release();
}

ModuleComponent::~ModuleComponent() {
  QEL::RootComponent& root = QEL::RootComponent::instance();
  // The library's root never loads a theme of its own; should one be held,
  // it is the module's to give back.
  if (QEL::ITheme* theme = root.getTheme()) {
    if (QEL::IThemeManager* themes = QELGetThemeManager())
      themes->unloadTheme(theme);
  }
  if (strings) {
    QELGetLocaleManager()->releaseStringTable(strings);
    strings = nullptr;
  }
  if (QEL::IObjectTable* objects = QELGetObjectTable())
    objects->unregisterObject(rootScriptObject());
}

QEL::tresult ModuleComponent::terminate() {
  if (QEL::ICommandTable* commands = QELGetCommandTable())
    commands->removeHandler(QEL::RootComponent::instance().asCommandHandler());
  return Component::terminate();
}

bool ModuleComponent::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (!(name == "Configuration"))
    return Component::getProperty(value, name);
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
