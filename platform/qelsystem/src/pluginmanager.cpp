/*
 * Keeps the classes that registered factories offer and makes instances of them by class id.
 * Registering a factory files one description per accepted class in three places: the map by id,
 * the list of its category and the factory's own registration. createInstance goes from the id map
 * to the factory, and unregistering follows the registration to take the same descriptions out
 * again. What a factory throws while it counts, describes or makes classes is caught here and
 * becomes debug text.
 */
#include "pluginmanager.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "pluginlog.h"
#include "qel/hash.h"
#include "qel/system.h"
#include "qel/text.h"

namespace QEL {

namespace {

// Gives back a non-null string with a reference added, which is why the destructor can release its
// four strings without checks.
IStringObject* retainedOrEmpty(IStringObject* text) {
  if (text == nullptr) {
    text = QELGetEmptyString();
  }
  text->retain();
  return text;
}

// UTF-8 never needs more than three bytes per UTF-16 unit (a surrogate pair
// of two units becomes four bytes).
std::string toUtf8(const IStringObject* text) {
  const int length = text->length();
  if (length <= 0) {
    return {};
  }
  // Three bytes per unit plus one spare: a text of 4 units gets 13 bytes.
  std::string buffer(static_cast<size_t>(length) * 3 + 1, '\0');
  const int written = text->writeBytes(kEncodingUtf8, buffer.data(), static_cast<int>(buffer.size()), 0);
  if (written <= 0) {
    return {};
  }
  // The cap keeps the spare byte out of the result whatever count is reported: with 13 bytes, at
  // most 12 remain.
  buffer.resize(std::min(static_cast<size_t>(written), buffer.size() - 1));
  return buffer;
}

}  // namespace

// The factory is not retained here; the manager's registration holds that reference and calls
// forgetFactory before giving it up. Members are initialised in the order of their declaration, so
// categoryKey_ must stay declared after category_, from which it is computed.
PlugInClassDescription::PlugInClassDescription(const PlugInClassRecord& record, IClassFactory* factory)
    : classId_(record.classId),
      category_(retainedOrEmpty(record.category)),
      name_(retainedOrEmpty(record.name)),
      subCategory_(retainedOrEmpty(record.subCategory)),
      description_(retainedOrEmpty(record.description)),
      factory_(factory),
      categoryKey_(toUtf8(category_)) {}

PlugInClassDescription::~PlugInClassDescription() {
  description_->release();
  subCategory_->release();
  name_->release();
  category_->release();
}

tresult PlugInClassList::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  if (interfaceId == kIUnknownUID || interfaceId == IPlugInClassList::iid) {
    *obj = static_cast<IPlugInClassList*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int PlugInClassList::count() const { return static_cast<int>(classes_.size()); }

// The description comes without an added reference, so a caller that keeps it past the
// unregistering of its factory must retain it.
IPlugInClassDescription* PlugInClassList::getClass(int index) const {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  return classes_[static_cast<size_t>(index)];
}

void PlugInClassList::remove(PlugInClassDescription* description) {
  classes_.erase(std::remove(classes_.begin(), classes_.end(), description), classes_.end());
}

// Hashes the raw bytes, so UIDs that compare equal must also be equal byte for byte.
size_t PlugInManager::UIDHash::operator()(const UID& uid) const { return QELHash(&uid, sizeof uid, 0); }

PlugInManager& PlugInManager::instance() {
  // Deliberately leaked; see the class comment.
  static PlugInManager* const manager = new PlugInManager();
  return *manager;
}

tresult PlugInManager::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  if (interfaceId == kIUnknownUID || interfaceId == IPlugInManager::iid) {
    *obj = static_cast<IPlugInManager*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PlugInManager::createInstance(const UID& classId, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  *obj = nullptr;
  const auto found = classes_.find(classId);
  if (found == classes_.end() || found->second->factory() == nullptr) {
    return kClassNotRegistered;
  }
  // The factory may be unregistered by what its class does while it is made.
  IClassFactory* factory = found->second->factory();
  factory->retain();
  tresult result = kResultFailed;
  try {
    result = factory->createInstance(classId, interfaceId, obj);
  } catch (...) {
    // A plug-in's factory: what it throws stays on this side.
    const std::string text = "A plug-in class was not made: " + describeCaughtException() + "\n";
    QELDebugPrintCString(text.c_str());
    result = kResultFailed;
  }
  factory->release();
  if (result == kResultOk && *obj == nullptr) {
    // A success without an object would be read as a usable instance.
    result = kResultFailed;
  }
  // A failed call hands back null even if the factory stored a pointer before it failed or threw.
  if (result != kResultOk) {
    *obj = nullptr;
  }
  return result;
}

tresult PlugInManager::registerClassFactory(IClassFactory* factory) {
  if (factory == nullptr) {
    return kInvalidArgument;
  }
  // A factory that is already registered gets no second reference and its classes are not asked
  // for again.
  if (findRegistration(factory) != registrations_.end()) {
    return kResultFalse;
  }
  factory->retain();
  Registration registration{factory, {}};
  // A plug-in's factory may throw while it describes its classes: the
  // classes described before stay, the rest are not offered.
  int count = 0;
  try {
    count = factory->countClasses();
  } catch (...) {
    const std::string text = "A plug-in's classes were not counted: " + describeCaughtException() + "\n";
    QELDebugPrintCString(text.c_str());
  }
  for (int index = 0; index < count; ++index) {
    PlugInClassRecord record;
    bool described = false;
    try {
      described = factory->getClassDescription(record, index);
    } catch (...) {
      const std::string text = "A plug-in's class was not described: " + describeCaughtException() + "\n";
      QELDebugPrintCString(text.c_str());
      break;
    }
    // The first factory to offer a class id keeps it. The later one's duplicate does not enter its
    // registration, so unregistering that factory leaves the first one's class in place.
    if (!described || classes_.count(record.classId) != 0) {
      continue;
    }
    auto* description = new (std::nothrow) PlugInClassDescription(record, factory);
    if (description == nullptr) {
      continue;
    }
    // The three containers share the one reference that came with creation; unregisterClassFactory
    // releases it once.
    classes_.emplace(record.classId, description);
    registration.classes.push_back(description);
    categoryList(description->categoryKey()).add(description);
  }
  registrations_.push_back(std::move(registration));
  return kResultOk;
}

tresult PlugInManager::unregisterClassFactory(IClassFactory* factory) {
  if (factory == nullptr) {
    return kInvalidArgument;
  }
  const auto found = findRegistration(factory);
  if (found == registrations_.end()) {
    return kResultFalse;
  }
  // Moved out before the erase, which invalidates the iterator; the local copy then carries the
  // classes and the factory pointer through the rest of the work.
  const Registration registration = std::move(*found);
  registrations_.erase(found);
  for (PlugInClassDescription* description : registration.classes) {
    // Both removals read their key from the description, so they must come before its release,
    // which may destroy it.
    classes_.erase(description->getClassID());
    categoryList(description->categoryKey()).remove(description);
    // A caller that retained the description keeps a description without a factory.
    description->forgetFactory();
    description->release();
  }
  // Gives back the reference taken at registration, once no description points to the factory any
  // more.
  registration.factory->release();
  return kResultOk;
}

IPlugInClassList* PlugInManager::getClassesOfCategory(const char* category) {
  if (category == nullptr) {
    return nullptr;
  }
  const auto found = categories_.find(std::string_view(category));
  if (found != categories_.end()) {
    return found->second.get();
  }
  // An unknown category gets an empty list that is kept, so a caller may ask early and see classes
  // appear in the same list when a factory registers them later.
  return &categoryList(category);
}

IPlugInClassDescription* PlugInManager::getClassDescription(const UID& classId) {
  const auto found = classes_.find(classId);
  return found != classes_.end() ? found->second : nullptr;
}

PlugInClassList& PlugInManager::categoryList(const std::string& category) {
  // The map owns each list through a pointer, so a list keeps its address while other categories
  // are added.
  std::unique_ptr<PlugInClassList>& list = categories_[category];
  if (list == nullptr) {
    list = std::make_unique<PlugInClassList>();
  }
  return *list;
}

std::vector<PlugInManager::Registration>::iterator PlugInManager::findRegistration(IClassFactory* factory) {
  return std::find_if(registrations_.begin(), registrations_.end(),
                      [factory](const Registration& registration) { return registration.factory == factory; });
}

}  // namespace QEL

QEL_EXPORT QEL::IPlugInManager* QELGetPlugInManager() { return &QEL::PlugInManager::instance(); }
