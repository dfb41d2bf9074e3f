// NullDragHandler: refuses every drop; the pointer shows that nothing can
// be dropped here.
#pragma once

#include "app/controls/draghandler.h"

namespace QEL {

class NullDragHandler : public DragHandler {
  QEL_DECLARE_CLASS(NullDragHandler)
 public:
  NullDragHandler() = default;
  NullDragHandler(const NullDragHandler& other) = default;

  Object* clone() const override { return new NullDragHandler(*this); }

  bool dragEnter(const DragEvent& event) override { return dragOver(event); }
  bool dragOver(const DragEvent& event) override;
  bool dragLeave(const DragEvent&) override { return true; }
  bool drop(const DragEvent&) override { return true; }
  bool refusesDrop() const override { return true; }

 protected:
  ~NullDragHandler() override = default;
};

}  // namespace QEL
