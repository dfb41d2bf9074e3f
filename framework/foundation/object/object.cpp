/*
 * Supplies the default behaviour that framework classes inherit. Type questions go through
 * getTypeInfo, so a subclass that overrides it gets correct casts and property listings from the
 * code here. Observation is passed on to the process's signal handler, always with the object's
 * ISubject pointer as the subject. Equality, order and hash all rest on the object's address, so a
 * subclass that compares by content has to override them together.
 */
#include "foundation/object/object.h"

#include "foundation/object/classregistry.h"
#include "qel/system.h"

namespace QEL {

namespace {
// Only the address of this byte matters: it is the key that castToObject compares.
const char objectClassKeyAnchor = 0;
}  // namespace

const void* const kObjectClassKey = &objectClassKeyAnchor;

Object* Object::createInstance() { return new Object; }

// The null parent ends the walks in isKindOf and getPropertyNames.
MetaClass Object::metaClass(nullptr, &Object::createInstance, "Object");
QEL_REGISTER_CLASS(Object);

tresult Object::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IObjectCast::iid) {
    // Answered without a reference: casting must not disturb the count.
    *obj = static_cast<IObjectCast*>(this);
    return kResultOk;
  }
  // IUnknown is answered with the ISubject base every time, which gives the object a single
  // identity pointer; isSameObject depends on that.
  if (interfaceId == ISubject::iid || interfaceId == kIUnknownUID) {
    *obj = static_cast<ISubject*>(this);
  } else if (interfaceId == IObserver::iid) {
    *obj = static_cast<IObserver*>(this);
  } else if (interfaceId == IScriptObject::iid) {
    *obj = static_cast<IScriptObject*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

const MetaClass& Object::getTypeInfo() const { return metaClass; }

bool Object::isClass(const MetaClass& record) const { return &record == &getTypeInfo(); }

bool Object::canCast(const MetaClass& record) const { return getTypeInfo().isKindOf(&record); }

// A subclass needs its own override, since this one makes a plain Object whatever the real class
// is.
Object* Object::clone() const { return new Object(*this); }

void Object::signalChanged() {
  QELGetSignalHandler()->changed(static_cast<ISubject*>(const_cast<Object*>(this)));
}

bool Object::equals(const Object& other) const { return this == &other; }

// The order follows memory addresses, so it holds within one run but says nothing about content.
int Object::compare(const Object& other) const {
  const auto self = reinterpret_cast<uintptr_t>(this);
  const auto that = reinterpret_cast<uintptr_t>(&other);
  if (self == that) {
    return 0;
  }
  return self > that ? 1 : -1;
}

bool Object::load(const Storage&) { return true; }

bool Object::save(const Storage&) const { return true; }

bool Object::toString(String&) const { return false; }

int Object::getHashCode(int size) const {
  if (size == 0) {
    return 0;
  }
  const auto address = reinterpret_cast<uintptr_t>(this);
  // The mask keeps 25 bits, so the value is never negative: address 0x1000 gives 64, and with size
  // 10 the result is 4.
  const auto bits = static_cast<int32_t>((address >> 6) & 0x1FFFFFF);
  return bits % size;
}

Object* Object::castToObject(const void* key) { return key == kObjectClassKey ? this : nullptr; }

void Object::addObserver(IObserver* observer) {
  QELGetSignalHandler()->addObserver(static_cast<ISubject*>(this), observer);
}

void Object::removeObserver(IObserver* observer) {
  QELGetSignalHandler()->removeObserver(static_cast<ISubject*>(this), observer);
}

void Object::signal(IMessage* message) {
  QELGetSignalHandler()->signal(static_cast<ISubject*>(this), message);
}

void Object::deferSignal(IMessage* message) {
  QELGetSignalHandler()->deferSignal(static_cast<ISubject*>(this), message);
}

void Object::notify(ISubject*, IMessage*) {}

bool Object::getProperty(Variant&, const MutableCString&) const { return false; }

bool Object::setProperty(const MutableCString&, const Variant&) { return false; }

bool Object::getPropertyNames(IPropertyCollector& collector) const {
  bool handed = false;
  // Goes from the object's own class up to the root, so derived rows come first, and a name listed
  // by both a class and its parent is handed over twice.
  for (const MetaClass* record = &getTypeInfo(); record != nullptr; record = record->getParentClass()) {
    const PropertyRow* row = record->getPropertyTable();
    for (; row != nullptr && row->name != nullptr; ++row) {
      collector.addPropertyRow(*row);
      handed = true;
    }
  }
  return handed;
}

bool Object::invokeMethod(Variant&, IMessage&) { return false; }

void Object::forgetSignals() {
  ISignalHandler* handler = QELGetSignalHandler();
  handler->forgetSubject(static_cast<ISubject*>(this));
  // The observer role needs its own call because the IObserver base is a different pointer from
  // the ISubject one.
  handler->forgetObserver(static_cast<IObserver*>(this));
}

bool isSameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) {
    return a == b;
  }
  void* ua = nullptr;
  void* ub = nullptr;
  // Pointers to different interfaces of one object differ, so both are first turned into the
  // identity pointer. A query that fails leaves null, and the answer is then false.
  a->queryInterface(kIUnknownUID, &ua);
  b->queryInterface(kIUnknownUID, &ub);
  const bool same = ua != nullptr && ua == ub;
  // The references gained by the queries are given back only after the comparison.
  if (ua != nullptr) {
    static_cast<IUnknown*>(ua)->release();
  }
  if (ub != nullptr) {
    static_cast<IUnknown*>(ub)->release();
  }
  return same;
}

}  // namespace QEL
