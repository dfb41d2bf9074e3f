// The interfaces between a control panel and the plug-in editor it opens
// for its device, the readiness the editor's window asks about, and the
// icon provider of the control-panel list.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "network/serverdescription.h"
#include "network/serverlist.h"

namespace QEL {
class IImage;
}

namespace Gearbay {

// The plug-in object made for a device's class. It also answers the
// component life cycle, ISubject (it signals "propertyChanged" when its
// state changes), the object node and the view factory.
class IControlPanelEditor : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x52DC784C, 0xF34A, 0x4757, 0x983D, 0x15249F344906);

  // States of getSyncState; any other value means "not ready yet".
  static constexpr int32_t kReady = 2;
  static constexpr int32_t kFailed = 3;

  virtual void setDescription(IServerDescription* description) = 0;  // 4: once, after initialize
  virtual void closeEditor(bool closing) = 0;                         // 5: before terminate
  virtual int32_t getSyncState() = 0;                                 // 6
  virtual void onIdle() = 0;                                          // 7
  virtual void onError(int32_t code) = 0;                             // 8: network errors of the server
  virtual void setMaster(IControlPanelEditor* master) = 0;            // 9: null: not cascaded
  virtual bool canEditTitle() = 0;                                    // 10
  virtual void setTitle(const QEL::String& title) = 0;                // 11

 protected:
  ~IControlPanelEditor() = default;
};

// What an editor window asks its control panel.
class IEditorReadiness : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x24BB5C11, 0xF4A0, 0x4FA4, 0xA713, 0x6AEB4667C8AC);

  virtual bool isEditorReady() = 0;  // 3: an editor exists and is ready

 protected:
  ~IEditorReadiness() = default;
};

class IServerIconProvider : public IServerList {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0xA0D6646E, 0xA6B0, 0x4FF5, 0x9929, 0x9DE018481B32);

  // 4: the server's icon (one reference), or null.
  virtual QEL::IImage* getServerIcon(IServerDescription* description) = 0;
  // 5: a text shared by every caller that is always empty.
  virtual const QEL::String& getEmptyText() = 0;

 protected:
  ~IServerIconProvider() = default;
};

}  // namespace Gearbay
