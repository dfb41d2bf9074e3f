// The module's own component: the library's identity inside its copy of the
// framework. Made at load as a child of the library's root component, which
// then carries the module's identifier, company, title and version; it ties
// the root into the process-wide command and object tables for as long as
// the module is loaded, and hands scripts the library's configuration
// registry.
#pragma once

#include "app/components/component.h"
#include "qel/base.h"

namespace QEL {
class IStringTable;
}

namespace DevWatch {

class ModuleComponent final : public QEL::Component {
  QEL_DECLARE_CLASS(ModuleComponent)
 public:
  static constexpr const char* kName = "Module";

  // Writes the identity into the library's root component, becomes the
  // root's child (the root takes over the creator's reference), makes the
  // module's string table with the root's text variables (with a module
  // handle only), registers the statically declared commands and the root's
  // command handler, and publishes the root's script object under the
  // identifier.
  ModuleComponent(const char* identifier, const char* company, const char* title, const char* version,
                  QEL::ModuleRef module = nullptr);

  // Removes the root's command handler from the command table first, then
  // stops the children as every component does.
  QEL::tresult terminate() override;

  // "Configuration": the library's registry, made on the first request and
  // released when the module terminates; other properties as for any component.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

  QEL::IStringTable* getStringTable() const { return strings; }

 protected:
  ~ModuleComponent() override;

 private:
  void makeStringTable(QEL::ModuleRef module);

  QEL::IStringTable* strings = nullptr;
};

}  // namespace DevWatch
