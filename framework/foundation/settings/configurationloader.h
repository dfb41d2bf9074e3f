// Loader: what a configuration document (root element "Configuration")
// is read into; its load copies the document's entries into the registry.
#pragma once

#include "foundation/storage/persistentattributes.h"

namespace QEL {

// Stored under the persistent name "Configuration". Each "Attribute"
// element carries an "id" (section and key joined by the last ".") and a
// "value".
class Loader : public PersistentAttributes {
  QEL_DECLARE_CLASS(Loader)
 public:
  Loader() = default;
  Loader(const Loader& other) = default;

  Object* clone() const override;
  // Takes the document's entries in order and sets each into the
  // process-wide registry; an id without "." is skipped. Always true.
  bool load(const Storage& storage) override;

 protected:
  ~Loader() override = default;
};

}  // namespace QEL
