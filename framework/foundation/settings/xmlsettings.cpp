/*
 * Keeps a settings object in an XML file and reads it back. restore and flush both take the file
 * from getLocation, which works it out on first use and holds on to it. Saving goes to a temporary
 * file that replaces the real one only after a complete write. When restore finds a file it cannot
 * read, it has a copy kept; if even that fails, unreadFileHeld makes saveFile refuse this location
 * until a later restore reads the file or gets a copy made.
 */
#include "foundation/settings/xmlsettings.h"

#include <string>

#include "foundation/containers/interfacelist.h"
#include "foundation/messaging/message.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/urls/url.h"
#include "foundation/settings/damagedcopy.h"
#include "foundation/settings/filereplacement.h"
#include "foundation/settings/xmlarchive.h"
#include "qel/filesystem.h"
#include "qel/logger.h"
#include "qel/systemservice.h"

namespace QEL {

QEL_DEFINE_CLASS(XmlSettings, Settings, nullptr);

namespace {

constexpr const char* kRootElement = "Settings";

// Used for message text only, so a path that cannot be converted becomes "?" instead of an error.
std::string posixPathOf(const IUrl& file) {
  char path[4096];
  return file.toPosixPath(path, static_cast<int>(sizeof path)) ? std::string(path) : std::string("?");
}

void logWarning(const String& text) {
  if (ILogger* logger = QELGetLogger()) {
    LogEventRecord event;
    event.severity = 1;
    event.message = text.object();
    logger->log(event);
  }
}

}  // namespace

XmlSettings::XmlSettings(const String& documentName) : Settings(documentName) {}

// The copy carries unreadFileHeld along with the location; without it a clone could overwrite the
// file the original is holding back.
XmlSettings::XmlSettings(const XmlSettings& other) : Settings(other), unreadFileHeld(other.unreadFileHeld) {
  assignRetained(location, other.location);
}

XmlSettings::~XmlSettings() { releaseAndClear(location); }

Object* XmlSettings::clone() const { return new XmlSettings(*this); }

// The caller gets a borrowed pointer and must not release it. Once computed, the location stays
// until setLocation changes it, even if the folder names or flags change. It can be null.
IUrl* XmlSettings::getLocation() {
  if (location == nullptr) {
    computeLocation();
  }
  return location;
}

void XmlSettings::setLocation(IUrl* newLocation) { assignRetained(location, newLocation); }

void XmlSettings::computeLocation() {
  String fileName;
  IFileUtilities* utilities = QELGetFileUtilities();
  if (utilities != nullptr) {
    fileName = String::takeOver(utilities->createLegalFileName(getName().object()));
  }
  if (fileName.isEmpty()) {
    fileName = String::constant("UserSettings");
  }

  auto* url = new Url;
  if (url == nullptr) {
    return;
  }
  ISystemService* system = QELGetSystem();
  const String& first = getFirstFolderName();
  const String& second = getSecondFolderName();
  // Without folder names the flags pick the system folder, and kCommonFolder wins if
  // kCompanyFolder is set too. With names "A" and "B" the file goes to A/B below kSettings and the
  // flags are not looked at; an empty name just drops its level.
  if (first.isEmpty() && second.isEmpty()) {
    uint32_t kind = SystemFolder::kAppSettings;
    if ((getFlags() & kCommonFolder) != 0) {
      kind = SystemFolder::kCommonSettings;
    } else if ((getFlags() & kCompanyFolder) != 0) {
      kind = SystemFolder::kCompanySettings;
    }
    system->getLocation(*url, kind);
  } else {
    system->getLocation(*url, SystemFolder::kSettings);
    if (!first.isEmpty()) {
      url->descend(first, IUrlBase::kFolder);
    }
    if (!second.isEmpty()) {
      url->descend(second, IUrlBase::kFolder);
    }
  }
  url->descend(fileName, IUrlBase::kFile);
  url->setFileType(getFileType(), true);
  releaseAndClear(location);
  // The reference from new passes to location, so there is no release here.
  location = url->asUrl();
}

bool XmlSettings::restore() {
  IUrl* file = getLocation();
  if (file == nullptr) {
    return false;
  }
  // No file yet counts as success: the values stay as they are and tellRestored is not called.
  if (!QELGetFileSystem()->fileExists(*file)) {
    return true;
  }
  if (!loadFile(*file)) {
    keepUnreadFile(*file);
    return false;
  }
  unreadFileHeld = false;
  unreadFileNote = String();
  tellRestored();
  return true;
}

void XmlSettings::keepUnreadFile(const IUrl& file) {
  // The next save replaces the file with what this object holds, which is
  // not what the file held: the user's values go into a copy first.
  IUrl* copy = DamagedCopy::keepBeside(file);
  unreadFileHeld = copy == nullptr;
  MutableCString message("The settings file ");
  message.append(posixPathOf(file).c_str());
  if (copy != nullptr) {
    message.append(" could not be read; it is kept as ");
    message.append(posixPathOf(*copy).c_str());
    message.append(" and the settings start anew.");
    copy->release();
  } else {
    message.append(" could not be read, and no copy of it could be made; it is not overwritten.");
  }
  unreadFileNote = String(message.str(), kEncodingUtf8);
  logWarning(unreadFileNote);
}

// Hands the note out once; further calls return an empty string until another restore fails to
// read the file.
String XmlSettings::takeUnreadFileNote() {
  String note = unreadFileNote;
  unreadFileNote = String();
  return note;
}

// tellFlushing comes first so that values changed in response to it still reach the file.
bool XmlSettings::flush() {
  tellFlushing();
  IUrl* file = getLocation();
  return file != nullptr && saveFile(*file);
}

bool XmlSettings::loadFile(const IUrl& file) {
  FileReplacement::removeStale(file);
  IByteStream* stream = QELGetFileSystem()->openStream(file, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return false;
  }
  bool loaded = false;
  {
    XmlArchive archive(stream, 0);
    loaded = archive.loadObject(kRootElement, *this);
  }
  stream->release();
  return loaded;
}

IByteStream* XmlSettings::openWriteStream(const IUrl& file) {
  return QELGetFileSystem()->openStream(file, FileOpenMode::kCreateFile, 0);
}

bool XmlSettings::saveFile(const IUrl& target) {
  // Only the held file itself is protected; saving to a different target goes ahead.
  if (unreadFileHeld && location != nullptr && target.isEqual(*location, false)) {
    return false;
  }
  // What an earlier save left when its process died.
  FileReplacement::removeStale(target);
  FileReplacement replacement(target);
  IUrl* temporary = replacement.getTemporary();
  if (temporary == nullptr) {
    return false;
  }
  IByteStream* stream = openWriteStream(*temporary);
  if (stream == nullptr) {
    return false;
  }
  bool saved = false;
  {
    XmlArchive archive(stream, XmlArchive::kNamespaceDeclaration);
    saved = archive.saveObject(kRootElement, *this);
  }
  // Closed before the file is put in place.
  stream->release();
  // A failed save never reaches commit.
  return saved && replacement.commit();
}

void XmlSettings::notify(ISubject* subject, IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (isMessageName(*message, kBackupSettings)) {
    // Without the kBackup flag the message ends here and is not passed to the base class.
    if ((getFlags() & kBackup) == 0 || message->getArgCount() < 1) {
      return;
    }
    const VariantRecord& argument = message->getArg(0);
    IInterfaceList* list = nullptr;
    if (argument.valueType() != VariantRecord::kObject ||
        queryInterfaceOf(argument.object, &list) != kResultOk || list == nullptr) {
      return;
    }
    IUrl* file = getLocation();
    // The list gets its own Url, so changing an entry does not touch location.
    Url* copy = file != nullptr ? new Url(*file) : nullptr;
    // On success the list takes over the reference from new; only a refused entry is released
    // here.
    if (copy != nullptr && !list->add(copy->asUrl(), false)) {
      copy->release();
    }
    list->release();
    return;
  }
  Settings::notify(subject, message);
}

}  // namespace QEL
