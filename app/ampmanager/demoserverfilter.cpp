/*
 * Keeps demo servers out of a list of network items by testing one flag of an item's description;
 * an object that is no network item passes.
 */
#include "ampmanager/demoserverfilter.h"

#include "network/networkitem.h"

namespace Gearbay {

QEL_DEFINE_CLASS(DemoServerFilter, QEL::Object, nullptr);

QEL::tresult DemoServerFilter::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IItemFilter::iid) {
    // The caller gets a reference of its own and must release it.
    retain();
    *obj = static_cast<IItemFilter*>(this);
    return QEL::kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool DemoServerFilter::accepts(QEL::IUnknown* object) {
  const NetworkItem* item = QEL::castObject<NetworkItem>(object);
  return item == nullptr || (item->getDescription().getFlags() & ServerDescription::kDemoDevice) == 0;
}

}  // namespace Gearbay
