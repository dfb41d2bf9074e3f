/*
 * Decides by name whether a file or folder passes a scan. load weighs each rule of a document
 * against the process-wide variables and keeps just the names that count in the document's mode,
 * so matches needs only the mode, one list and the name. Variables therefore have to be set before
 * load, and a later change does not reach a filter already loaded. Copies share their lists, which
 * is why load puts new lists in place instead of editing the old ones.
 */
#include "foundation/files/filefilter.h"

#include <string_view>

#include "foundation/storage/attributes.h"
#include "foundation/files/filefilteritem.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/files/searchdescription.h"
#include "foundation/object/storage.h"
#include "foundation/containers/stringdictionary.h"
#include "foundation/containers/stringlist.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urltext.h"

namespace QEL {

QEL_DEFINE_CLASS(FileFilter, StorableObject, nullptr);

const char* const FileFilter::kFileName = "filefilter.xml";
const char* const FileFilter::kApplicationIdentity = "Application.identity";

namespace {

// The typed accessors on whatever list the Storage points at.
class StorageAccessor final : public AttributeAccessor {
 public:
  explicit StorageAccessor(IAttributeList& storageList) : list(storageList) {}

 protected:
  const IAttributeList& readList() const override { return list; }
  IAttributeList& writeList() override { return list; }

 private:
  // Borrowed, so the accessor must not outlive the list it was given.
  IAttributeList& list;
};

// Lives until the end of the process; made thread-safely by the first caller.
struct Variables {
  Variables() : dictionary(new StringDictionary) {}
  ~Variables() { releaseAndClear(dictionary); }
  Variables(const Variables&) = delete;
  Variables& operator=(const Variables&) = delete;

  StringDictionary* dictionary;
};

String valueOf(const StringDictionary& variables, const String& key) {
  return String(variables.valueFor(key.object()));
}

}  // namespace

StringDictionary& FileFilter::getVariables() {
  static Variables variables;
  return *variables.dictionary;
}

FileFilter::FileFilter(const FileFilter& other) : StorableObject(other), IFileFilter(), mode(other.mode) {
  for (int index = 0; index < kListCount; ++index) {
    assignRetained(lists[index], other.lists[index]);
  }
}

FileFilter::~FileFilter() {
  for (StringList*& list : lists) {
    releaseAndClear(list);
  }
}

tresult FileFilter::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IFileFilter::iid) {
    *obj = static_cast<IFileFilter*>(this);
    retain();
    return kResultOk;
  }
  return StorableObject::queryInterface(interfaceId, obj);
}

bool FileFilter::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  // A storage without attributes is no failure: the mode and lists from before stay in force.
  if (attributes == nullptr) {
    return true;
  }
  StorageAccessor document(*attributes);
  mode = document.getString("filtermode") == String::constant("include") ? kIncludeMode : kExcludeMode;
  const bool including = mode == kIncludeMode;
  // These are references to the slots, so the new lists below land in the array itself. The other
  // mode's two slots keep what they held, but matches does not read them in this mode.
  StringList*& folders = lists[including ? kFoldersToInclude : kFoldersToExclude];
  StringList*& files = lists[including ? kFilesToInclude : kFilesToExclude];
  releaseAndClear(folders);
  releaseAndClear(files);
  folders = new StringList;
  files = new StringList;

  const StringDictionary& variables = getVariables();
  while (Object* object = document.unqueueObject(MutableCString(), Item::metaClass)) {
    const auto* item = static_cast<const Item*>(object);
    const String value = valueOf(variables, item->getKey());
    // With the value "pro", a rule is an exclusion if its exclude text is "pro" or its include
    // text is "lite"; with include "pro" and no exclude text it is an inclusion. When the value
    // and the exclude text are both empty they are equal, so a rule with nothing but a name is an
    // exclusion once its value is empty.
    const bool excluded =
        value == item->getExclude() || (!item->getInclude().isEmpty() && !(value == item->getInclude()));
    // Each mode lists only the rules that count its way.
    if (excluded != including) {
      // Any item that is not a FolderItem is filed under files.
      StringList* list = object->canCast(FolderItem::metaClass) ? folders : files;
      if (list != nullptr) {
        list->add(item->getName());
      }
    }
    // The loop owns each item it takes from the queue, listed or not; the list has only been given
    // the name.
    object->release();
  }
  return true;
}

// The cast selects the virtual overload. Without it this function would call itself without end.
bool IFileFilter::matches(const IUrl& url) const { return matches(static_cast<const IUrlBase&>(url)); }

bool FileFilter::matches(const IUrlBase& given) const {
  const auto& url = static_cast<const IUrl&>(given);
  String name;
  // Only the entry's own name is compared, so a rule cannot tell apart equal names in different
  // folders.
  url.getName(name, true);
  const bool folder = url.getType() == Url::kFolder;
  if (mode == kIncludeMode) {
    const StringList* list = lists[folder ? kFoldersToInclude : kFilesToInclude];
    // A missing list has opposite effects: nothing passes in include mode, and everything passes
    // in exclude mode.
    return list != nullptr && anyEntryMatches(*list, name);
  }
  const StringList* list = lists[folder ? kFoldersToExclude : kFilesToExclude];
  return list == nullptr || !anyEntryMatches(*list, name);
}

bool FileFilter::anyEntryMatches(const StringList& entries, const String& name) {
  const int total = entries.count();
  for (int index = 0; index < total; ++index) {
    const String entry = entries.at(index);
    // Names without "*" are settled by a plain comparison, which avoids creating a
    // SearchDescription for them.
    if (UrlText::view(entry).find(u'*') == std::u16string_view::npos) {
      if (entry == name) {
        return true;
      }
      continue;
    }
    SearchDescription* description = SearchDescription::create(Url(), entry);
    // An entry whose description cannot be created counts as no match, and the search goes on with
    // the next one.
    const bool matched = description != nullptr && description->matches(name);
    if (description != nullptr) {
      description->release();
    }
    if (matched) {
      return true;
    }
  }
  return false;
}

}  // namespace QEL
