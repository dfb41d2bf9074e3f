// IExtensionProvider: the object-lookup interface of a component, which
// hands out named helper objects (such as the parameter "Resolver").
#pragma once

#include "qel/base.h"

namespace QEL {

class MutableCString;

class IExtensionProvider : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE28156BC, 0x674A, 0x4663, 0x81E3, 0x77274637F226);

  // 3: the object known by the constant identifier, or null; no reference
  // is handed out.
  virtual IUnknown* getExtension(const MutableCString& identifier) = 0;

 protected:
  ~IExtensionProvider() = default;
};

}  // namespace QEL
