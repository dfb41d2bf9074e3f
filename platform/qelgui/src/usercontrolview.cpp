#include "usercontrolview.h"

#include <cstddef>
#include <cstring>

#include "qel/text.h"

namespace QEL {

UserControlView::~UserControlView() {
  setUserControl(nullptr);
  setParentView(nullptr);
  for (auto& [attribute, value] : attributes_) {
    releaseValue(value);
  }
}

void* UserControlView::otherInterface(const UID& requested) {
  if (requested == IUserControlHost::iid) {
    return static_cast<IUserControlHost*>(this);
  }
  if (requested == IViewEventHandler::iid) {
    return static_cast<IViewEventHandler*>(this);
  }
  if (requested == IHeadlessView::iid) {
    return static_cast<IHeadlessView*>(this);
  }
  if (requested == IViewTree::iid) {
    return static_cast<IViewTree*>(this);
  }
  if (requested == IUserControlPlacement::iid) {
    return static_cast<IUserControlPlacement*>(this);
  }
  return nullptr;
}

void UserControlView::setParentView(IUnknown* parent) { parent_ = parent; }

void UserControlView::retainValue(VariantRecord& value) {
  if (value.valueType() == VariantRecord::kString && value.string != nullptr) {
    value.string->retain();
  } else if (value.valueType() == VariantRecord::kObject && value.object != nullptr) {
    value.object->retain();
  } else {
    return;
  }
  value.type |= VariantRecord::kShared;
}

void UserControlView::releaseValue(VariantRecord& value) {
  if (value.valueType() == VariantRecord::kString && value.string != nullptr) {
    value.string->release();
  } else if (value.valueType() == VariantRecord::kObject && value.object != nullptr) {
    value.object->release();
  }
  value = VariantRecord();
}

bool UserControlView::setAttribute(int attribute, const VariantRecord& value) {
  int expected = VariantRecord::kEmpty;
  switch (attribute) {
    case kTitle:
      expected = VariantRecord::kString;
      break;
    case kOptions:
      expected = VariantRecord::kInt;
      break;
    case kTheme:
      expected = VariantRecord::kObject;
      break;
    default:
      return false;
  }
  if (value.valueType() != expected) {
    return false;
  }
  VariantRecord copy;
  copy.type = static_cast<uint16_t>(value.type & ~VariantRecord::kShared);
  std::memcpy(&copy.intValue, &value.intValue, sizeof copy.intValue);
  retainValue(copy);
  // The old value goes after the new one is held, in case they are the same object.
  VariantRecord& slot = attributes_[attribute];
  releaseValue(slot);
  slot = copy;
  return true;
}

bool UserControlView::getAttribute(VariantRecord& out, int attribute) const {
  const auto found = attributes_.find(attribute);
  if (found == attributes_.end()) {
    return false;
  }
  out = found->second;
  retainValue(out);
  return true;
}

void UserControlView::setSize(const Rect& size, int /*flags: the layout's, none here*/) { size_ = size; }

void UserControlView::setUserControl(IUserControl* control) {
  if (control != nullptr) {
    control->retain();
  }
  IUserControl* previous = control_;
  control_ = control;
  if (previous != nullptr) {
    if (previous != control) {
      // Someone else may keep the control: it must not reach this view again.
      IUserControlViewLink* link = nullptr;
      if (previous->queryInterface(IUserControlViewLink::iid, reinterpret_cast<void**>(&link)) == kResultOk &&
          link != nullptr) {
        link->viewReleased(this);
        link->release();
      }
    }
    previous->release();
  }
}

int UserControlView::handleEvent(GUIEvent& event) {
  ViewEvent copy;
  copy.header = event;
  // Records of every class are at least as long as the view event's
  // values, except the bare header of classes without a payload.
  if (event.eventClass == EventClass::kView || event.eventClass == EventClass::kMouse ||
      event.eventClass == EventClass::kDrag || event.eventClass == EventClass::kKey) {
    std::memcpy(&copy.value, reinterpret_cast<const char*>(&event) + offsetof(ViewEvent, value),
                sizeof copy.value + sizeof copy.value2);
  }
  handled_.push_back(copy);
  return handledResult_;
}

bool UserControlView::getHandledEvent(ViewEvent& event, int index) const {
  if (index < 0 || index >= countHandledEvents()) {
    return false;
  }
  event = handled_[static_cast<size_t>(index)];
  return true;
}

int UserControlView::sendEvent(GUIEvent& event) {
  if (control_ == nullptr) {
    return 0;
  }
  // The control may let go of the view, or the view of the control (a new
  // control set, the view closed), while it handles the event: both stay
  // until it returns.
  retain();
  IUserControl* control = control_;
  control->retain();
  const int result = control->dispatchEvent(event);
  control->release();
  release();
  return result;
}

}  // namespace QEL
