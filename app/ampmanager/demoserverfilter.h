// The item filter that hides the demo servers from the device list until
// the demo device is unlocked.
#pragma once

#include "foundation/object/object.h"
#include "network/itemmodel.h"

namespace Gearbay {

class DemoServerFilter final : public QEL::Object, public IItemFilter {
  QEL_DECLARE_CLASS(DemoServerFilter)
 public:
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // An item passes unless its server is a demo server.
  bool accepts(QEL::IUnknown* object) override;

 protected:
  ~DemoServerFilter() override = default;
};

}  // namespace Gearbay
