// CorvelControlPanelItem: a listed amplifier as the window's skin and its
// scripts read it; "connected" says whether its device connection is open.
#pragma once

#include "controlpanels/controlpanelitem.h"

namespace Gearbay {

class CorvelControlPanelItem : public ControlPanelItem {
  QEL_DECLARE_CLASS(CorvelControlPanelItem)
 public:
  CorvelControlPanelItem(ServerDescription* description, bool isIncompatible);

  // The connection is open when an editor reports itself ready.
  bool isConnected() const;

  // "connected", then those of the control panel.
  bool getProperty(QEL::Variant& value, const QEL::MutableCString& name) const override;

 protected:
  ~CorvelControlPanelItem() override = default;
};

}  // namespace Gearbay
