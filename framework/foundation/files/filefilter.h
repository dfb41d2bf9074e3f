// FileFilter: the rules, read from a filter document, that decide which
// files and folders a scan takes.
#pragma once

#include <cstdint>

#include "foundation/files/storableobject.h"
#include "foundation/text/string.h"
#include "qel/plugins.h"

namespace QEL {

class IUrl;
class StringList;
class StringDictionary;

// The operation itself is declared by IFileFilterBase, which the plug-in
// manager calls during a scan: a filter handed to the system library is
// then of the very type that it is called through. Every IUrlBase that
// reaches a filter is an IUrl (the library only clones the framework's).
class IFileFilter : public IFileFilterBase {
 public:
  using IFileFilterBase::matches;
  bool matches(const IUrl& url) const;

 protected:
  ~IFileFilter() = default;
};

// The document: root "FileFilter" with "filtermode" ("include" for include
// mode, anything else for exclude mode), and the rules "FileFilter.Folder"
// and "FileFilter.File" with "name" (may hold "*"), "key" (a filter
// variable), "include" and "exclude" (values of that variable).
//
// A rule is an exclusion when the variable's value (empty when unset)
// equals its exclude text, or when it has an include text that the value
// differs from; otherwise it is an inclusion. In include mode the
// inclusions are listed and only names that a listed rule of their kind
// names pass; in exclude mode the exclusions are listed and every name
// passes that no listed rule of its kind names. A rule names a name
// exactly (case-sensitive) or, holding "*", as a wildcard ignoring case.
//
// Variables are read when a document is loaded; a filter without a
// document passes everything.
class FileFilter : public StorableObject, public IFileFilter {
  QEL_DECLARE_CLASS(FileFilter)
 public:
  class Item;
  class FolderItem;
  class FileItem;

  static constexpr int32_t kExcludeMode = 0;
  static constexpr int32_t kIncludeMode = 1;

  // The usual name of a filter document.
  static const char* const kFileName;
  // The variable that the application sets to its identity.
  static const char* const kApplicationIdentity;

  // The process-wide filter variables, made on first use.
  static StringDictionary& getVariables();

  FileFilter() = default;
  // The same mode; the lists are shared, which is safe since a load
  // replaces lists and never changes one.
  FileFilter(const FileFilter& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return StorableObject::retain(); }
  uint32_t release() override { return StorableObject::release(); }

  // IFileFilter
  using IFileFilter::matches;
  bool matches(const IUrlBase& url) const override;

  using StorableObject::load;
  using StorableObject::save;
  // Always true: rules of other classes are skipped.
  bool load(const Storage& storage) override;

  Object* clone() const override { return new FileFilter(*this); }

  int32_t getMode() const { return mode; }

  IFileFilter* asFileFilter() { return this; }

 protected:
  ~FileFilter() override;

 private:
  enum ListIndex { kFoldersToExclude, kFilesToExclude, kFoldersToInclude, kFilesToInclude, kListCount };

  static bool anyEntryMatches(const StringList& entries, const String& name);

  int32_t mode = kExcludeMode;
  StringList* lists[kListCount] = {};
};

}  // namespace QEL
