/*
 * Answers the "connected" property of a listed amplifier from its editor and sync state, and
 * leaves other names to ControlPanelItem.
 */
#include "ampmanager/corvelcontrolpanelitem.h"

#include "foundation/text/variant.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(CorvelControlPanelItem, ControlPanelItem, nullptr);

CorvelControlPanelItem::CorvelControlPanelItem(ServerDescription* description, bool isIncompatible)
    : ControlPanelItem(description, isIncompatible) {}

bool CorvelControlPanelItem::isConnected() const {
  // An editor that exists but has not reached kReady, for instance while still syncing, counts as
  // not connected.
  return getEditor() != nullptr && getSyncState() == IControlPanelEditor::kReady;
}

bool CorvelControlPanelItem::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "connected") {
    value.setBool(isConnected());
    return true;
  }
  return ControlPanelItem::getProperty(value, name);
}

}  // namespace Gearbay
