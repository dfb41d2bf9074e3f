/*
 * Gives objects a document form, XML or JSON, and moves it to and from files. saveToFile and
 * loadFromFile open the streams and call the virtual save and load, so a subclass that overrides
 * only those gets file access in its own format. Scripts reach the same two functions through
 * invokeMethod.
 */
#include "foundation/files/storableobject.h"

#include <cstring>

#include "foundation/storage/jsonarchive.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/urls/urlinterface.h"
#include "foundation/text/variant.h"
#include "foundation/settings/filereplacement.h"
#include "foundation/settings/xmlarchive.h"
#include "qel/filesystem.h"
#include "qel/filetypes.h"

namespace QEL {

QEL_DEFINE_CLASS(StorableObject, Object, nullptr);
QEL_DEFINE_CLASS(JsonStorableObject, StorableObject, nullptr);

namespace {

// These names must stay equal to the ones that invokeMethod compares.
const MethodRow storableMethods[] = {{"saveToFile", "path", "bool"},
                                     {"loadFromFile", "path", "bool"},
                                     {nullptr, nullptr, nullptr}};

// The variable exists only so that its initialiser runs setMethodTable at start-up. It must stand
// below the definition of metaClass, as statics of one source file are initialised from top to
// bottom.
[[maybe_unused]] const bool storableRecordSet = (StorableObject::metaClass.setMethodTable(storableMethods), true);

// On a miss the format is cleared, so the caller is not left with values from before the call.
bool fileTypeOfKind(int kind, FileType& format) {
  IFileTypeRegistry* registry = QELGetFileTypeRegistry();
  const FileTypeRecord* record = registry != nullptr ? registry->getFileTypeOfKind(kind) : nullptr;
  if (record == nullptr) {
    format.clear();
    return false;
  }
  format = FileType(*record);
  return true;
}

// The Url a script passed, with a reference of its own; null when the
// argument is no Url.
IUrl* urlArgument(const VariantRecord& argument) {
  // The type is tested first, because object means something only in a Variant that holds one.
  if (argument.valueType() != VariantRecord::kObject || argument.object == nullptr) {
    return nullptr;
  }
  IUrlBase* url = nullptr;
  queryInterfaceOf(argument.object, &url);
  // Every IUrlBase handed out is the framework's IUrl.
  return static_cast<IUrl*>(url);
}

}  // namespace

tresult StorableObject::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IStorable::iid) {
    *obj = static_cast<IStorable*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool StorableObject::getFormat(FileType& format) const { return fileTypeOfKind(FileTypeKind::kXml, format); }

// The archive lives just for this call and works on the caller's stream. load passes the same root
// name, so the two have to change together.
bool StorableObject::save(IByteStream& stream) const {
  XmlArchive archive(&stream, 0);
  return archive.saveObject(getRootName(), *this);
}

bool StorableObject::load(IByteStream& stream) {
  XmlArchive archive(&stream, 0);
  return archive.loadObject(getRootName(), *this);
}

bool StorableObject::saveToFile(const IUrl& url) const {
  // Written beside the file and put in its place only when complete: a
  // save that fails must not cost the user the file they had.
  FileReplacement replacement(url);
  IUrl* temporary = replacement.getTemporary();
  if (temporary == nullptr) {
    return false;
  }
  IByteStream* stream = QELGetFileSystem()->openStream(*temporary, FileOpenMode::kCreateFile, 0);
  if (stream == nullptr) {
    return false;
  }
  const bool saved = save(*stream);
  // Released before the commit, so that this function no longer holds the temporary file open when
  // it takes the old one's place.
  stream->release();
  return saved && replacement.commit();
}

// Reads straight into this object, through whichever load the subclass provides. The stream is
// released whether or not that worked.
bool StorableObject::loadFromFile(const IUrl& url) {
  IByteStream* stream = QELGetFileSystem()->openStream(url, FileOpenMode::kReadFile, 0);
  if (stream == nullptr) {
    return false;
  }
  const bool loaded = load(*stream);
  stream->release();
  return loaded;
}

Object* StorableObject::clone() const { return new StorableObject(*this); }

// Returning true means that the call was recognised; whether the file operation worked is in
// result. A missing argument or one that is no Url gives false there, and unknown names go on to
// Object.
bool StorableObject::invokeMethod(Variant& result, IMessage& call) {
  const char* id = call.getID();
  const bool saving = std::strcmp(id, "saveToFile") == 0;
  if (!saving && std::strcmp(id, "loadFromFile") != 0) {
    return Object::invokeMethod(result, call);
  }
  IUrl* url = urlArgument(call.getArg(0));
  bool done = false;
  if (url != nullptr) {
    done = saving ? saveToFile(*url) : loadFromFile(*url);
    url->release();
  }
  result.setBool(done);
  return true;
}

bool JsonStorableObject::getFormat(FileType& format) const { return fileTypeOfKind(FileTypeKind::kJson, format); }

// Reached from saveToFile as well, by virtual dispatch. The name is empty on both sides because a
// JSON document here carries no root name.
bool JsonStorableObject::save(IByteStream& stream) const {
  JsonArchive archive(&stream, 0);
  return archive.saveObject("", *this);
}

bool JsonStorableObject::load(IByteStream& stream) {
  JsonArchive archive(&stream, 0);
  return archive.loadObject("", *this);
}

}  // namespace QEL
