// Event records of the GUI library (qelgui) and the geometry they carry.
// Every record starts with the event class and its subtype; which record
// follows is fixed by the class. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};
static_assert(sizeof(Point) == 8);

// A rectangle in view coordinates; right and bottom lie just outside it.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};
static_assert(sizeof(Rect) == 16);

// Event classes. Classes 5 and 10 are the library's own and never reach a
// user control.
namespace EventClass {
constexpr int32_t kFocus = 1;        // 0 focus gained, 1 lost
constexpr int32_t kMouse = 2;        // MouseEvent: 0 down, 1 up, 2 move, 3 enter, 4 leave
constexpr int32_t kWheel = 3;
constexpr int32_t kKey = 4;
constexpr int32_t kContextMenu = 6;
constexpr int32_t kDrag = 7;         // DragEvent: 0 enter, 1 over, 2 leave, 3 drop
constexpr int32_t kGesture = 8;
constexpr int32_t kTouch = 9;
constexpr int32_t kView = 11;        // ViewEvent, subtypes in ViewEventType
constexpr int32_t kTimer = 12;
constexpr int32_t kCommand = 13;
}  // namespace EventClass

namespace ViewEventType {
constexpr int32_t kDraw = 0;
constexpr int32_t kAttached = 1;
constexpr int32_t kActivated = 2;
constexpr int32_t kDeactivated = 3;
constexpr int32_t kShown = 4;               // value: the parent view
constexpr int32_t kHidden = 5;              // value: the parent view
constexpr int32_t kSizeChanged = 6;         // value: the new size, a Point {width, height}
constexpr int32_t kPositionChanged = 7;     // value: the new position, a Point
constexpr int32_t kChildSizeChanged = 8;    // value: the size, value2: the child view
constexpr int32_t kStyleChanged = 9;
}  // namespace ViewEventType

struct GUIEvent {
  int32_t eventClass = 0;
  int32_t subtype = 0;
  int64_t time = 0;  // milliseconds of the system clock
};
static_assert(sizeof(GUIEvent) == 16);

// The records below begin with their header, so a GUIEvent that the class
// says is one of them is reached with eventRecord.
template <class Record>
Record& eventRecord(GUIEvent& header) {
  static_assert(offsetof(Record, header) == 0);
  return *reinterpret_cast<Record*>(&header);
}
template <class Record>
const Record& eventRecord(const GUIEvent& header) {
  static_assert(offsetof(Record, header) == 0);
  return *reinterpret_cast<const Record*>(&header);
}

// Events of the view itself and of classes that carry at most two values.
struct ViewEvent {
  GUIEvent header{EventClass::kView, 0, 0};
  int64_t value = 0;
  int64_t value2 = 0;
};
static_assert(sizeof(ViewEvent) == 32);
static_assert(offsetof(ViewEvent, value) == 16);
static_assert(offsetof(ViewEvent, value2) == 24);

// A new mouse record reads as a mouse-down of the mouse at (0, 0) that no
// pointer has made yet.
struct MouseEvent {
  static constexpr int32_t kPointerTouch = 1;
  static constexpr int32_t kPointerPen = 2;
  static constexpr int32_t kPointerMouse = 3;

  GUIEvent header{EventClass::kMouse, 0, 0};
  uint32_t keys = 0;  // buttons and modifier keys held (KeyEvent::kShift ...)
  int32_t pointerKind = kPointerMouse;
  Point position;
  float pressure = 0;
  int32_t clickCount = 0;
  int64_t reserved = 0;
  int64_t pointerId = -1;
};
static_assert(sizeof(MouseEvent) == 56);
static_assert(offsetof(MouseEvent, keys) == 16);
static_assert(offsetof(MouseEvent, pointerKind) == 20);
static_assert(offsetof(MouseEvent, pointerId) == 48);

// Tells a running mouse gesture that the modifier keys changed (a key
// event's record).
struct ModifierEvent {
  GUIEvent header{EventClass::kKey, 0, 0};
  int32_t key = 0;
  int32_t character = -1;
  uint32_t keys = 0;  // modifier keys held now, as MouseEvent::keys
  int32_t reserved = 0;
};
static_assert(sizeof(ModifierEvent) == 32);
static_assert(offsetof(ModifierEvent, keys) == 24);

class IDragSession;

struct DragEvent {
  GUIEvent header{EventClass::kDrag, 0, 0};
  Point position;
  IDragSession* session = nullptr;  // not retained
};
static_assert(sizeof(DragEvent) == 32);
static_assert(offsetof(DragEvent, position) == 16);
static_assert(offsetof(DragEvent, session) == 24);

}  // namespace QEL
