// The module's own component: its identity inside the library's copy of the
// framework, and the configuration registry that scripts reach through it.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {
class IStringTable;
class Registry;
}

namespace DevWatch {

class ModuleComponent final : public QEL::Object {
  QEL_DECLARE_CLASS(ModuleComponent)
 public:
  static constexpr const char* kName = "Module";

  // With a module handle, the component makes the module's string table,
  // which the locale manager answers for the module until the component goes.
  ModuleComponent(const char* identifier, const char* company, const char* title, const char* version,
                  QEL::ModuleRef module = nullptr);

  const char* getName() const { return kName; }
  const QEL::MutableCString& getIdentifier() const { return identifier; }
  const QEL::String& getCompany() const { return company; }
  const QEL::String& getTitle() const { return title; }
  const QEL::String& getVersion() const { return version; }

  // "Configuration": the library's registry, made on the first request and
  // released when the module terminates; other properties as for any object.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

 protected:
  ~ModuleComponent() override;

 private:
  QEL::MutableCString identifier;
  QEL::String company;
  QEL::String title;
  QEL::String version;
  QEL::IStringTable* strings = nullptr;
};

}  // namespace DevWatch
