/*
 * Lets scripts act on a file or folder: invokeMethod picks the operation by name, the file system
 * service carries it out on the stored path, and a bool goes back as the result. The path is the
 * state these operations share. rename and moveTo change it after a success so that later calls
 * reach the new place, while copyTo and remove leave it as it was. findFiles does not use that
 * state; it lists a given folder and returns the matching entries through an iterator.
 */
#include "foundation/files/file.h"

#include <cstring>

#include "foundation/text/mutablecstring.h"
#include "foundation/containers/objectlist.h"
#include "foundation/files/searchdescription.h"
#include "foundation/urls/urliterator.h"
#include "foundation/text/variant.h"
#include "qel/filesystem.h"

namespace QEL {

QEL_DEFINE_CLASS(File, Object, nullptr);

namespace {

// Each row gives a name, its arguments and its answer, and the row of nulls closes the table. The
// names have to agree with those compared in invokeMethod, or a call falls through to Object.
const MethodRow fileMethods[] = {
    {"exists", "", "bool"},
    {"remove", "bool, bool", "bool"},
    {"rename", "newName", "bool"},
    {"moveTo", "dstPath", "bool"},
    {"copyTo", "dstPath", "bool"},
    {nullptr, nullptr, nullptr},
};

// The comma expression makes the setMethodTable call happen during static initialisation; the bool
// exists only to carry it.
[[maybe_unused]] const bool fileTablesSet = (File::metaClass.setMethodTable(fileMethods), true);

// Remove modes of the file system service.
constexpr int kRemoveRecursive = FileRemoveMode::kRecursive;
constexpr int kRemoveDefault = 2;

// A flag that a script leaves out counts as true.
bool flagArgument(const IMessage& call, int index) {
  if (index >= call.getArgCount()) {
    return true;
  }
  return static_cast<const Variant&>(call.getArg(index)).asBool();
}

// The argument's IUrl (one reference for the caller), or null.
IUrl* urlArgument(const IMessage& call, int index) {
  const VariantRecord& argument = call.getArg(index);
  IUrl* url = nullptr;
  // A missing argument, or one that is no object, leaves url null, and moveTo and copyTo then
  // answer false without calling the service.
  if (index < call.getArgCount() && argument.valueType() == VariantRecord::kObject) {
    queryInterfaceOf(argument.object, &url);
  }
  return url;
}

}  // namespace

UrlIterator* File::findFiles(const IUrl& folder, const String& pattern) {
  auto* list = new ObjectList;
  if (list == nullptr) {
    return nullptr;
  }
  // Set before anything is added, so that the list takes over the reference of each Url it
  // accepts. Only a Url that add refuses is released in the loop.
  list->setOwning(true);
  SearchDescription* description = SearchDescription::create(folder, pattern);
  IFileIterator* entries = QELGetFileSystem()->newIterator(folder, FileIteratorMode::kAll);
  if (description != nullptr && entries != nullptr) {
    String name;
    while (const IUrlBase* entry = entries->nextUrl()) {
      // The library makes its entries from the folder it was handed, an IUrl.
      const IUrl& entryUrl = static_cast<const IUrl&>(*entry);
      entryUrl.getName(name, true);
      if (!description->matches(name)) {
        continue;
      }
      // The list gets a copy of its own; the entry belongs to the listing and is not released
      // here.
      auto* found = new Url(entryUrl);
      if (found != nullptr && !list->add(found)) {
        found->release();
      }
    }
  }
  if (entries != nullptr) {
    entries->release();
  }
  if (description != nullptr) {
    description->release();
  }
  auto* iterator = new UrlIterator(list);
  // Drops the creating reference, which leaves the list to the iterator.
  list->release();
  return iterator;
}

bool File::getProperty(Variant& value, const MutableCString& name) const {
  if (name != "path") {
    return Object::getProperty(value, name);
  }
  // Hands out a copy, so a script that changes the Url it receives does not change this file's
  // path. That takes a call to setProperty.
  auto* copy = new Url(path);
  if (copy == nullptr) {
    value.clear();
    return false;
  }
  value.setObject(copy->asUrl(), true);
  copy->release();
  return true;
}

bool File::setProperty(const MutableCString& name, const Variant& value) {
  if (name != "path") {
    return Object::setProperty(name, value);
  }
  IUrl* url = nullptr;
  // An object that is an IUrl is copied into the path. Any other value, such as a number or a
  // string, resets the path to a default Url, and the answer is still true.
  if (value.valueType() == VariantRecord::kObject && queryInterfaceOf(value.object, &url) == kResultOk &&
      url != nullptr) {
    path.assign(*url);
    url->release();
  } else {
    path = Url();
  }
  return true;
}

bool File::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID();
  bool done = false;
  if (std::strcmp(method, "exists") == 0) {
    done = QELGetFileSystem()->fileExists(path);
  } else if (std::strcmp(method, "remove") == 0) {
    done = remove(call);
  } else if (std::strcmp(method, "rename") == 0) {
    done = rename(call);
  } else if (std::strcmp(method, "moveTo") == 0) {
    done = moveTo(call);
  } else if (std::strcmp(method, "copyTo") == 0) {
    done = copyTo(call);
  } else {
    return Object::invokeMethod(result, call);
  }
  // Reached only for the five names above. The return value says that the method exists; whether
  // it succeeded is in result.
  result.setBool(done);
  return true;
}

bool File::remove(const IMessage& call) {
  // For a folder, no arguments give 2 combined with kRemoveRecursive, (false) gives
  // kRemoveRecursive alone, and (false, false) gives 0. A path of type kFile does not get the
  // recursive bit, and any type other than kFile goes to removeFolder.
  int mode = flagArgument(call, 0) ? kRemoveDefault : 0;
  if (flagArgument(call, 1) && path.getType() == Url::kFolder) {
    mode |= kRemoveRecursive;
  }
  if (path.getType() == Url::kFile) {
    return QELGetFileSystem()->removeFile(path, mode);
  }
  return QELGetFileSystem()->removeFolder(path, mode);
}

bool File::rename(const IMessage& call) {
  const VariantRecord& argument = call.getArg(0);
  if (call.getArgCount() < 1 || argument.valueType() != VariantRecord::kString) {
    return false;
  }
  const String newName(argument.string);
  // The service needs the old path to find the file, so the stored name changes only after it
  // succeeds. After a failure the path still has the old name.
  if (!QELGetFileSystem()->renameFile(path, newName.object(), 0)) {
    return false;
  }
  path.setName(newName, Url::kKeep);
  return true;
}

bool File::moveTo(const IMessage& call) {
  IUrl* destination = urlArgument(call, 0);
  if (destination == nullptr) {
    return false;
  }
  // The destination is the first argument and the source the second, here as in copyTo.
  const bool moved = QELGetFileSystem()->moveFile(*destination, path, 0, nullptr);
  if (moved) {
    path.assign(*destination);
  }
  // The reference from urlArgument is given back whether or not the move succeeded.
  destination->release();
  return moved;
}

bool File::copyTo(const IMessage& call) {
  IUrl* destination = urlArgument(call, 0);
  if (destination == nullptr) {
    return false;
  }
  const bool copied = QELGetFileSystem()->copyFile(*destination, path, 0, nullptr);
  destination->release();
  return copied;
}

}  // namespace QEL
