// Dragging over views of the GUI library (qelgui): the drag session the
// library runs and the handlers that views ask what a drag may do. Main
// thread only.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/guievents.h"

namespace QEL {

// One drag from its start to its drop or end.
class IDragSession : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6E21C9B8, 0x0F53, 0x4D7A, 0x95C4, 0x8B3A17E6D290);

  static constexpr int kDropNone = 0;
  static constexpr int kDropCopy = 1;
  static constexpr int kDropMove = 2;

  // Input kinds: a touch drag shows its image above the finger.
  static constexpr int kInputMouse = 0;
  static constexpr int kInputTouch = 1;

  virtual IUnknown* getItems() = 0;          // 3: the dragged data (an item container); not retained
  virtual IUnknown* getSource() = 0;         // 6: what the drag started from, or null; not retained
  virtual void setDropEffect(int effect) = 0;  // 16
  virtual int getDropEffect() const = 0;     // 17
  virtual int getInputKind() const = 0;      // 22

 protected:
  ~IDragSession() = default;
};

// Asked by a view what a drag over it may do.
class IDragHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xDB4F071B, 0xFA35, 0x4226, 0xB5D4, 0x2CF0EDC4C57D);

  // 3 to 6: true when the handler took the event.
  virtual bool dragEnter(const DragEvent& event) = 0;
  virtual bool dragOver(const DragEvent& event) = 0;
  virtual bool dragLeave(const DragEvent& event) = 0;
  virtual bool drop(const DragEvent& event) = 0;
  virtual bool afterDrop(const DragEvent& event) = 0;  // 7: the drop has been carried out
  virtual bool hasSprite() const = 0;                  // 8: whether it shows a drag image
  virtual bool refusesDrop() const = 0;                // 9: whether no drop is ever taken
  virtual bool showsDropMarker() const = 0;            // 10
  virtual void moveSprite(const DragEvent& event) = 0;  // 12

 protected:
  ~IDragHandler() = default;
};

}  // namespace QEL
