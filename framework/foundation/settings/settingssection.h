// Settings::Section: one path of a settings document and its values.
#pragma once

#include "foundation/settings/settings.h"

namespace QEL {

// Stored under the persistent name "Section".
class Settings::Section : public Object {
  QEL_DECLARE_CLASS(Section)
 public:
  explicit Section(const String& path = String());
  // The path and a deep copy of the values.
  Section(const Section& other);

  const String& getPath() const { return path; }
  // Null until made.
  Attributes* getAttributes() const { return attributes; }
  // Made when missing; no reference added. Null only without memory.
  Attributes* makeAttributes();

  Object* clone() const override;
  // Sections order by path; anything else by address.
  int compare(const Object& other) const override;
  // "path", and the values as the one unnamed queued Attributes.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 protected:
  ~Section() override;

 private:
  String path;
  Attributes* attributes = nullptr;
};

}  // namespace QEL
