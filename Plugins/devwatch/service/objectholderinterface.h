// A slot that keeps one object reference for whoever holds the interface.
#pragma once

#include "qel/base.h"

namespace DevWatch {

class IObjectHolder : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x332263D1, 0x4590, 0x4BD2, 0x9949, 0x0A620C350BD5);

  virtual void set(QEL::IUnknown* object) = 0;  // 3: retains the new object, then releases the previous
  virtual QEL::IUnknown* get() const = 0;       // 4: no reference added

 protected:
  ~IObjectHolder() = default;
};

}  // namespace DevWatch
