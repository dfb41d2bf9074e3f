/*
 * Gives a settings section the shape of a list of named integers. The store keeps no copy: reads
 * and writes go straight to the section, which it holds by a reference from constructor to
 * destructor.
 */
#include "app/application/windowstatestore.h"

#include <cstdio>

#include "foundation/storage/attributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace QEL {

WindowStateStore::WindowStateStore(Attributes& attributes) : section(attributes) { section.retain(); }

WindowStateStore::~WindowStateStore() { section.release(); }

int WindowStateStore::countValues() const { return section.countAttributes(); }

bool WindowStateStore::getValue(int index, char* name, int size, int64_t& value) const {
  MutableCString entry;
  Variant stored;
  // Entries of other types count in countValues too, so an index within range can still answer
  // false, with name and value untouched.
  if (!section.getAttributeName(entry, index) || !section.getAttributeValue(stored, index) ||
      stored.valueType() != VariantRecord::kInt) {
    return false;
  }
  if (name != nullptr && size > 0) {
    // A size of 8 turns "MainWindow.width" into "MainWin" and its terminator.
    std::snprintf(name, static_cast<size_t>(size), "%s", entry.str());
  }
  value = stored.intValue;
  return true;
}

void WindowStateStore::setValue(const char* name, int64_t value) {
  if (name == nullptr) {
    return;
  }
  Variant stored;
  stored.setInt(value);
  section.setAttribute(MutableCString(name), stored, 0);
}

}  // namespace QEL
