/*
 * Implements the component tree that holds parameters: ownership, look-up by name, change
 * tracking, saving and loading. save() walks the tree and emits document events, with one nested
 * object per child it writes. load() walks the same tree against a CoreAttributes tree, matches
 * members by name and hands a child its nested list. Changes reported to parameterChanged() mark
 * the component as modified and stamp a time shared by all components; clearModified() takes back
 * the marks but not the time.
 */
#include "core/data/corecomponent.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/data/coreattributes.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/coreutf8.h"
#include "core/runtime/corelockinterface.h"
#include "core/runtime/coretime.h"

namespace {
std::atomic<int64_t> lastParameterChange{0};

// No filter accepts everything. The array type makes the compiler refuse a kind that is not four
// characters plus the NUL.
bool accepts(CoreFilter* filter, void* object, const char (&kind)[5]) {
  return !filter || filter->accepts(object, coreFourCC(kind));
}

// Holds a double within int32 before converting, which would otherwise be
// undefined for values out of range.
int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // For example, 3e9 becomes 2147483647, and -1.9 becomes -1 in the last line.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

int32_t memberAsInt32(const CoreAttributeValue& member) {
  if (member.type() == CoreAttributeValue::kFloat) return truncateToInt32(member.getFloat());
  if (member.type() == CoreAttributeValue::kInteger) {
    // Clamped rather than cast, so 4294967296 gives the largest int32 and does not wrap to 0.
    int64_t value = member.getInteger();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
  }
  return 0;
}

void loadMember(CoreParameter& parameter, const CoreAttributeValue& member) {
  // The parameter's type decides, not the member's, so an integer member 1 loads into a float
  // parameter as 1.0.
  switch (parameter.descriptor().type) {
    case CoreParameter::kFloat:
      parameter.setValueOnLoad(member.asFloat());
      break;
    case CoreParameter::kString:
      // The pointer is null when the member is not a string.
      parameter.setString(member.getCString(), true);
      break;
    case CoreParameter::kInteger:
      parameter.setIntValue(memberAsInt32(member));
      break;
    default:
      // The other types are saved as integers, so a float member 2.7 is cut to 2 before it is set.
      parameter.setValueOnLoad(double(memberAsInt32(member)));
      break;
  }
}
}  // namespace

int64_t coreLastParameterChangeMs() { return lastParameterChange.load(); }

CoreComponent::CoreComponent(std::string_view name)
    : name_(name.substr(0, coreUtf8CutLength(name, CoreName32::kMaxLength))),
      parameters_(5),
      children_(5),
      ownedObjects_(5) {}

CoreComponent::~CoreComponent() {
  for (void* child : children_) {
    // The list stores void pointers, so they must go in as CoreComponent pointers: a pointer to
    // another base could have a different address, and this cast would not correct it.
    auto* component = static_cast<CoreComponent*>(child);
    if (!(component->flags_ & kNotOwnedByParent)) delete component;
  }
  for (void* parameter : parameters_) delete static_cast<CoreParameter*>(parameter);
  for (void* object : ownedObjects_) delete static_cast<CoreUnknown*>(object);
}

void* CoreComponent::queryInterface(uint32_t code) {
  // The caller gets a bare void pointer, so the cast to the requested interface must happen here,
  // where the compiler can adjust the address.
  if (code == coreFourCC("Comp")) return static_cast<CoreComponent*>(this);
  if (code == coreFourCC("IPaO")) return static_cast<CoreParameterObserver*>(this);
  return nullptr;
}

const uint8_t* CoreComponent::classId() const {
  // Sixteen zero bytes mean that there is no class id; save() then writes none.
  static const uint8_t kNone[16] = {};
  return kNone;
}

CoreComponent* CoreComponent::findChild(const char* name) const {
  // A null name finds the first unnamed child. Only direct children are searched.
  std::string_view wanted = name ? name : "";
  for (void* child : children_)
    if (static_cast<CoreComponent*>(child)->name_.view() == wanted) return static_cast<CoreComponent*>(child);
  return nullptr;
}

CoreParameter* CoreComponent::findParameter(const char* name) const {
  uint32_t hash = coreParameterNameHash(name);
  std::string_view wanted = name ? name : "";
  for (void* item : parameters_) {
    auto* parameter = static_cast<CoreParameter*>(item);
    // The hash rules out most mismatches cheaply; the comparison of the text settles collisions.
    if (parameter->nameHash() == hash && wanted == parameter->name()) return parameter;
  }
  return nullptr;
}

void CoreComponent::applyToParameters(bool onlyPersistent, void (*apply)(CoreParameter&, void*), void* value,
                                      CoreFilter* filter) {
  for (void* item : parameters_) {
    auto* parameter = static_cast<CoreParameter*>(item);
    if (onlyPersistent && !parameter->isPersistent()) continue;
    if (accepts(filter, parameter, "Para")) apply(*parameter, value);
  }
  // The filter is asked about each child but not about the component the call started from; a
  // refused child takes its whole subtree with it.
  for (void* child : children_)
    if (accepts(filter, child, "Comp")) static_cast<CoreComponent*>(child)->applyToParameters(onlyPersistent, apply, value, filter);
}

void CoreComponent::idle() {
  for (void* child : children_) static_cast<CoreComponent*>(child)->idle();
}

void CoreComponent::parameterChanged(CoreParameter* parameter, int32_t kind) {
  // Changes to parameters that are not saved leave the component unmodified.
  if (kind != kValueChanged || !parameter || !parameter->isPersistent()) return;
  modified_ = true;
  lastParameterChange.store(currentTimeMs());
}

void CoreComponent::addParameter(CoreParameter* parameter) {
  if (!parameter) return;
  if (!parameters_.append(parameter)) {
    // Ownership passes with the call, even when it fails, so the caller must not count on the
    // pointer still being valid afterwards.
    delete parameter;
    return;
  }
  parameter->setOwner(this);
  // save() and load() skip the parameters while this count is 0, so whether a parameter is
  // persistent must be settled before it is added.
  if (parameter->isPersistent()) ++persistentCount_;
  if (parameter->descriptor().flags & CoreParameter::kPublish) ++publishedCount_;
}

void CoreComponent::addChild(CoreComponent* child) {
  if (!child) return;
  if (!children_.append(child)) {
    // As with parameters, a failed call deletes the child, unless it is marked as not owned by its
    // parent.
    if (!(child->flags_ & kNotOwnedByParent)) delete child;
    return;
  }
  child->parent_ = this;
}

bool CoreComponent::replaceChild(CoreComponent* child, CoreComponent* replacement) {
  if (!child || !replacement) return false;
  for (int32_t i = 0; i < children_.count(); ++i) {
    if (children_[i] != child) continue;
    // The replacement takes the same slot, which keeps the order of the children. The old child is
    // only detached, not deleted, so the caller has to deal with it.
    children_[i] = replacement;
    child->parent_ = nullptr;
    replacement->parent_ = this;
    return true;
  }
  // A child that is not in the list is no error: the replacement is appended. If that fails, it
  // still belongs to the caller.
  if (!children_.append(replacement)) return false;
  replacement->parent_ = this;
  return true;
}

void CoreComponent::addOwnedObject(CoreUnknown* object) {
  if (object && !ownedObjects_.append(object)) delete object;
}

CoreComponentPath CoreComponent::getPath() const {
  const CoreComponent* chain[256];
  int count = 0;
  // Collected from this component up to the root, then read backwards to put the root first.
  // Beyond 256 levels the topmost ancestors are left out.
  for (const CoreComponent* node = this; node && count < 256; node = node->parent_) chain[count++] = node;
  CoreComponentPath path;
  bool first = true;
  while (count-- > 0) {
    // Unnamed levels add no empty segment: an unnamed root with "Synth" and "Filter" below it
    // gives "Synth/Filter".
    if (chain[count]->name_.empty()) continue;
    if (!first) path.append("/");
    path.append(chain[count]->name_.view());
    first = false;
  }
  return path;
}

bool CoreComponent::hasModifiedParameters() const {
  if (modified_) return true;
  for (void* child : children_)
    if (static_cast<CoreComponent*>(child)->hasModifiedParameters()) return true;
  return false;
}

void CoreComponent::clearModified() {
  modified_ = false;
  for (void* child : children_) static_cast<CoreComponent*>(child)->clearModified();
}

bool CoreComponent::save(CoreSaveState& state) {
  // A stop here ends the whole save, as each caller up the tree passes the false on.
  if (state.preSave && state.preSave->stopSave(*this)) return false;
  CoreDocumentHandler& writer = *state.writer;
  if (persistentCount_ > 0) {
    for (void* item : parameters_) {
      auto* parameter = static_cast<CoreParameter*>(item);
      if (!parameter->isPersistent() || !accepts(state.filter, parameter, "Para")) continue;
      switch (parameter->descriptor().type) {
        case CoreParameter::kFloat:
          writer.real(parameter->name(), parameter->valueForSaving());
          break;
        case CoreParameter::kString: {
          char text[CoreParameter::kStringCapacity];
          parameter->readString(text);
          // Ends the text within the buffer, whatever readString() left in the last byte.
          text[CoreParameter::kStringCapacity - 1] = 0;
          writer.string(parameter->name(), text, 0);
          break;
        }
        case CoreParameter::kInteger:
          writer.integer(parameter->name(), parameter->intValue());
          break;
        default:
          writer.integer(parameter->name(), truncateToInt32(parameter->valueForSaving()));
          break;
      }
    }
  }
  const uint8_t* id = classId();
  bool idSet = false;
  for (int i = 0; i < 16; ++i) idSet = idSet || id[i] != 0;
  if ((flags_ & kWriteClassId) && idSet) {
    // The braces, 32 digits and 4 hyphens make 38 characters, 39 with the NUL.
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id[0],
                  id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13],
                  id[14], id[15]);
    writer.string("__classid", text, 0);
  }
  // A child's save() takes the same lock while it is still held here, so the lock must allow the
  // same thread to enter again.
  CoreScopedLock lock(state.lock);
  for (void* item : children_) {
    auto* child = static_cast<CoreComponent*>(item);
    // A child with neither persistent parameters nor children of its own would only add an empty
    // object.
    if ((child->flags_ & kSkipSave) || (child->persistentCount_ == 0 && child->children_.empty())) continue;
    if (!accepts(state.filter, child, "Comp")) continue;
    writer.beginObject(child->name());
    bool saved = child->save(state);
    // Written before the result is checked, so that the document stays balanced when a child stops
    // the save.
    writer.endObject(child->name());
    if (!saved) return false;
  }
  return true;
}

bool CoreComponent::load(CoreLoadState& state) {
  const CoreAttributes* members = state.current;
  if (!members) return false;
  if (persistentCount_ > 0) {
    // Members usually come in the order save() wrote them, so the cursor finds most names with one
    // comparison.
    int32_t cursor = 0;
    for (void* item : parameters_) {
      if (cursor >= members->count()) break;
      auto* parameter = static_cast<CoreParameter*>(item);
      if (!parameter->isPersistent()) continue;
      std::string_view name = parameter->name();
      bool atCursor = name == members->at(cursor)->name();
      if (!accepts(state.filter, parameter, "Para")) {
        // Steps over the member of a refused parameter, so that the next parameter meets its own.
        if (atCursor) ++cursor;
        continue;
      }
      const CoreAttribute* member = nullptr;
      if (atCursor) {
        member = members->at(cursor++);
      } else {
        // The cursor stays put, as its member may belong to a later parameter. With members B, A
        // and parameters A, B, A is found by this search and B then matches at the cursor.
        for (int32_t i = cursor + 1; i < members->count() && !member; ++i)
          if (name == members->at(i)->name()) member = members->at(i);
      }
      if (member) loadMember(*parameter, *member);
    }
  }
  for (void* item : children_) {
    auto* child = static_cast<CoreComponent*>(item);
    if (!accepts(state.filter, child, "Comp")) continue;
    const CoreAttribute* member = members->find(child->name());
    // A child without a nested list in the document keeps its present state, and loading goes on.
    if (!member || !member->getObject()) continue;
    CoreLoadState childState{member->getObject(), state.filter};
    if (!child->load(childState)) return false;
  }
  return true;
}
