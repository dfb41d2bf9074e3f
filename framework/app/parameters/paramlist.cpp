/*
 * Stores parameters as raw pointers whose references the list owns from a successful append until
 * remove hands them back or removeAll releases them. Lookups are linear and return borrowed
 * pointers, with no reference added for the caller. A name of the form "@list[index]" goes to a
 * nested list, while a tag is looked for at the top level first and then in the nested lists.
 */
#include "app/parameters/paramlist.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/parameters/parameterinterface.h"
#include "qel/plugins.h"

namespace QEL {

namespace {

void releaseItems(Vector<IParameter*>& items) {
  for (int i = 0; i < items.count(); ++i) {
    if (IParameter* parameter = items.at(i)) {
      parameter->release();
    }
  }
  items.removeAll();
}

// Compares by address and takes out the first match only; the reference is not released and passes
// to whoever asked for the removal.
bool removeFrom(Vector<IParameter*>& items, IParameter* parameter) {
  for (int i = 0; i < items.count(); ++i) {
    if (items.at(i) == parameter) {
      return items.removeAt(i);
    }
  }
  return false;
}

IParameter* firstWithTag(const Vector<IParameter*>& items, int tag) {
  for (int i = 0; i < items.count(); ++i) {
    IParameter* parameter = items.at(i);
    if (parameter != nullptr && parameter->getTag() == tag) {
      return parameter;
    }
  }
  return nullptr;
}

// "@rows[2]" names item 2 of the nested list "rows"; false for every name of
// another form. An index that is not a number reads 0.
bool splitNestedName(const char* name, std::string& listName, int64_t& index) {
  if (name[0] != '@') {
    return false;
  }
  const char* open = std::strchr(name, '[');
  if (open == nullptr) {
    return false;
  }
  const char* close = std::strchr(open + 1, ']');
  if (close == nullptr) {
    return false;
  }
  // "@rows[2]" gives the list name "rows" and the number "2"; anything after the first closing
  // bracket is ignored. A negative index parses as such and is left to the caller to reject.
  listName.assign(name + 1, open);
  const std::string number(open + 1, close);
  index = std::strtoll(number.c_str(), nullptr, 10);
  return true;
}

}  // namespace

ParamList::~ParamList() { removeAll(); }

IParameter* ParamList::createParameter(const UID& classId) {
  IPlugInManager* manager = QELGetPlugInManager();
  if (manager == nullptr) {
    return nullptr;
  }
  // A default-constructed id names no particular class, so the interface id itself serves as the
  // class id to create.
  const UID wanted = classId == UID{} ? IParameter::iid : classId;
  void* created = nullptr;
  if (manager->createInstance(wanted, IParameter::iid, &created) != kResultOk) {
    return nullptr;
  }
  return static_cast<IParameter*>(created);
}

bool ParamList::append(IParameter* parameter) { return parameter != nullptr && items.add(parameter); }

bool ParamList::appendToNested(const MutableCString& listName, IParameter* parameter) {
  if (parameter == nullptr) {
    return false;
  }
  auto* nested = const_cast<NestedList*>(findNested(listName.str()));
  if (nested == nullptr) {
    nested = new NestedList;
    nested->name = listName;
    // If the vector cannot grow, nothing owns the new list yet, so it is deleted here and the
    // parameter's reference stays with the caller.
    if (!nestedLists.add(nested)) {
      delete nested;
      return false;
    }
  }
  return nested->items.add(parameter);
}

const ParamList::NestedList* ParamList::findNested(const char* listName) const {
  for (int i = 0; i < nestedLists.count(); ++i) {
    const NestedList* nested = nestedLists.at(i);
    if (nested != nullptr && std::strcmp(nested->name.str(), listName) == 0) {
      return nested;
    }
  }
  return nullptr;
}

IParameter* ParamList::findByName(const MutableCString& name) const {
  std::string listName;
  int64_t index = 0;
  if (splitNestedName(name.str(), listName, index)) {
    const NestedList* nested = findNested(listName.c_str());
    // The 64-bit index is checked before it is narrowed to int, so a huge number cannot wrap to a
    // valid position. A name in nested form that fails here is not tried at the top level.
    if (nested == nullptr || index < 0 || index >= nested->items.count()) {
      return nullptr;
    }
    return nested->items.at(static_cast<int>(index));
  }
  for (int i = 0; i < items.count(); ++i) {
    IParameter* parameter = items.at(i);
    if (parameter != nullptr && std::strcmp(parameter->getName().str(), name.str()) == 0) {
      return parameter;
    }
  }
  return nullptr;
}

IParameter* ParamList::findByTag(int tag) const {
  if (IParameter* found = firstWithTag(items, tag)) {
    return found;
  }
  for (int i = 0; i < nestedLists.count(); ++i) {
    if (IParameter* found = firstWithTag(nestedLists.at(i)->items, tag)) {
      return found;
    }
  }
  return nullptr;
}

bool ParamList::remove(IParameter* parameter) {
  if (parameter == nullptr) {
    return false;
  }
  if (removeFrom(items, parameter)) {
    return true;
  }
  for (int i = 0; i < nestedLists.count(); ++i) {
    if (removeFrom(nestedLists.at(i)->items, parameter)) {
      return true;
    }
  }
  return false;
}

void ParamList::removeAll() {
  releaseItems(items);
  for (int i = 0; i < nestedLists.count(); ++i) {
    NestedList* nested = nestedLists.at(i);
    releaseItems(nested->items);
    delete nested;
  }
  // The pointers to the deleted lists are dropped too, so a second call, such as the destructor's,
  // finds nothing left to release.
  nestedLists.removeAll();
}

}  // namespace QEL
