/*
 * Holds a document of sections sorted by path and carries it to and from an attribute list.
 * getAttributes finds a section by binary search or inserts a new one in order, and load and save
 * pass the sections through a queue of unnamed objects. The process-wide instance is made on
 * demand and handed to the runtime registry. A signal sink connects an object with auto-save
 * enabled to the message that makes it flush. restore and flush are hooks for a derived class,
 * which can reach the listeners through tellRestored and tellFlushing.
 */
#include "foundation/settings/settings.h"

#include <cstring>
#include <new>

#include "foundation/storage/attributes.h"
#include "foundation/messaging/message.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/settings/settingslistener.h"
#include "foundation/settings/settingssection.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/messaging/signalsink.h"
#include "foundation/object/storage.h"
#include "foundation/settings/xmlsettings.h"
#include "qel/locale.h"

namespace QEL {

QEL_DEFINE_CLASS(Settings, Object, nullptr);

namespace {

const MethodRow settingsMethods[] = {
    {"getAttributes", "string", "Attributes"},
    {nullptr, nullptr, nullptr},
};

// Initialising this constant is what runs the call at static initialisation; the comma expression
// supplies the bool.
[[maybe_unused]] const bool settingsMethodsSet = (Settings::metaClass.setMethodTable(settingsMethods), true);

// Not counted: the runtime registry holds the one reference.
Settings* userSettings = nullptr;

// Falls back to an empty text, so that callers can pass the result to strcmp or String without a
// null test.
const char* currentLanguage() {
  ILocaleManager* manager = QELGetLocaleManager();
  const char* language = manager != nullptr ? manager->getLanguage() : nullptr;
  return language != nullptr ? language : "";
}

}  // namespace

// The array takes over the reference of each section it accepts, which is why only a refused
// section is released by hand.
Settings::Settings(const String& documentName) : name(documentName) { sections.setOwning(true); }

Settings::Settings(const Settings& other)
    : Object(other),
      firstFolderName(other.firstFolderName),
      secondFolderName(other.secondFolderName),
      name(other.name),
      version(other.version),
      flags(other.flags),
      sections(other.sections) {}

Settings::~Settings() {
  // The sink has this object as its observer, so it must go first; otherwise an auto-save message
  // could reach an object that is half destroyed.
  enableAutoSave(false);
  forgetSignals();
  for (auto* node = listeners.head(); node != nullptr; node = node->next) {
    // Drops the reference that addListener took over from its caller.
    node->value->release();
  }
  listeners.removeAll();
  // The pointer is not counted and would dangle. Once it is null, a later call of instance() makes
  // a new object.
  if (userSettings == this) {
    userSettings = nullptr;
  }
}

Settings* Settings::instance() {
  if (userSettings == nullptr) {
    auto* created = new XmlSettings(String());
    if (created == nullptr) {
      return nullptr;
    }
    // Both steps are needed: the sink delivers the message, and notify flushes only while the flag
    // is set.
    created->flags |= kAutoSave;
    created->enableAutoSave(true);
    userSettings = created;
    RuntimeRegistry::instance().addObject(created->asUnknown(), true);
  }
  return userSettings;
}

const FileType& Settings::getFileType() {
  // Never freed: settings may still be saved by exit handlers that run
  // after the static destructors.
  static const FileType* const type = new FileType("User Settings", "settings", "text/xml");
  return *type;
}

void Settings::signalAutoSave() {
  auto* message = new Message(kAutoSaveSettings);
  if (message == nullptr) {
    return;
  }
  SignalSource source(kSignalGroup);
  source.signal(*message);
  message->release();
}

Settings::Section* Settings::getSection(const String& path) const {
  // Works only while the array is ordered by the same path comparison. With 5 sections, middle is
  // 2 at first; if the path sorts after that section, low becomes 3 and the next middle is 3 + (4
  // - 3) / 2 = 3. An empty array starts with high at -1 and skips the loop.
  int low = 0;
  int high = sections.count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    auto* section = static_cast<Section*>(sections.at(middle));
    const int order = section->getPath().compare(path);
    if (order == 0) {
      return section;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

Attributes* Settings::getAttributes(const String& path) {
  Section* section = getSection(path);
  if (section == nullptr) {
    section = new Section(path);
    if (section == nullptr) {
      return nullptr;
    }
    // Inserting in order keeps the binary search of getSection valid; a section appended at the
    // end could become impossible to find.
    if (!sections.addSorted(section)) {
      section->release();
      return nullptr;
    }
  }
  return section->makeAttributes();
}

void Settings::enableAutoSave(bool state) {
  if (state) {
    // Enabling twice keeps the one sink, so a message is not delivered to this object twice.
    if (autoSaveSink == nullptr) {
      autoSaveSink = new (std::nothrow) SignalSink(kSignalGroup, asObserver());
      if (autoSaveSink != nullptr) {
        autoSaveSink->enable(true);
      }
    }
  } else if (autoSaveSink != nullptr) {
    delete autoSaveSink;  // unregisters
    autoSaveSink = nullptr;
  }
}

void Settings::addListener(ISettingsListener* listener) {
  if (listener == nullptr) {
    return;
  }
  if (listeners.append(listener) == nullptr) {
    listener->release();  // the reference was handed over
  }
}

void Settings::setFolderNames(const String& first, const String& second) {
  firstFolderName = first;
  secondFolderName = second;
}

bool Settings::restore() { return false; }

bool Settings::flush() { return false; }

void Settings::tellRestored() {
  for (auto* node = listeners.head(); node != nullptr; node = node->next) {
    node->value->settingsRestored(this);
  }
}

void Settings::tellFlushing() {
  for (auto* node = listeners.head(); node != nullptr; node = node->next) {
    node->value->settingsFlushing(this);
  }
}

Object* Settings::clone() const { return new Settings(*this); }

// The flags decide what must agree before anything changes. With the default flags, an object of
// version 2 refuses a document of version 1 and keeps its name, version and sections.
bool Settings::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  SettingsStorage document(*list);
  String readName;
  document.getString("name", readName);
  const int64_t readVersion = document.getInt("version");

  if ((flags & kMatchName) != 0 && !(readName == name)) {
    return false;
  }
  if ((flags & kMatchVersion) != 0 && readVersion != version) {
    return false;
  }
  if ((flags & kMatchLanguage) != 0 &&
      std::strcmp(document.getCString("language").str(), currentLanguage()) != 0) {
    return false;
  }
  // Taken over only once the document is accepted, so that a refused one
  // leaves the object entirely as it was.
  if ((flags & kMatchName) == 0) {
    name = readName;
  }
  if ((flags & kMatchVersion) == 0) {
    version = static_cast<int32_t>(readVersion);
  }

  // The document's sections replace the old ones and are not merged with them, so pointers
  // obtained earlier from getSection or getAttributes must not be used after a load.
  sections.removeAll();
  while (Object* section = document.unqueueObject(MutableCString(), Section::metaClass)) {
    if (!sections.addSorted(section)) {
      section->release();
    }
  }
  return true;
}

bool Settings::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  if (!name.isEmpty()) {
    Variant text;
    text.setString(name);
    list->setAttribute("name", text, 0);
  }
  Variant number;
  number.setInt(version);
  list->setAttribute("version", number, 0);
  // Written under the same flag that makes load compare it.
  if ((flags & kMatchLanguage) != 0) {
    Variant language;
    language.setString(String(currentLanguage(), kEncodingAscii));
    list->setAttribute("language", language, 0);
  }
  const int total = sections.count();
  for (int index = 0; index < total; ++index) {
    Variant section;
    // Queued in array order, so the saved document lists its sections by path.
    section.setObject(sections.at(index)->asUnknown(), false);
    list->queueAttribute(MutableCString(), section, AttributeFlags::kShare);
  }
  return true;
}

void Settings::notify(ISubject* /*subject*/, IMessage* message) {
  // The flag is tested when the message arrives, so clearing it with setFlags stops the saving
  // even while the sink is still registered.
  if (message != nullptr && isMessageName(*message, kAutoSaveSettings) && (flags & kAutoSave) != 0) {
    flush();
  }
}

bool Settings::invokeMethod(Variant& result, IMessage& call) {
  if (!isMessageName(call, "getAttributes")) {
    return false;
  }
  const VariantRecord& path = call.getArg(0);
  if (call.getArgCount() < 1 || path.valueType() != VariantRecord::kString) {
    return false;
  }
  // A missing section is made here too, so a script that only asks for a path adds it to the
  // document.
  Attributes* attributes = getAttributes(String(path.string));
  if (attributes == nullptr) {
    return false;
  }
  result.setObject(attributes->asUnknown(), false);
  return true;
}

}  // namespace QEL
