// PluginPresentation::PlugInfo: what the presentation remembers of one class.
#pragma once

#include <cstdint>

#include "foundation/storage/attributes.h"
#include "foundation/values/boxeduid.h"
#include "app/plugins/pluginpresentation.h"
#include "app/plugins/sortfolderlist.h"
#include "qel/classfilter.h"

namespace QEL {

class PluginPresentation::PlugInfo : public Object {
  QEL_DECLARE_CLASS(PlugInfo)
 public:
  // Flag bits.
  static constexpr int32_t kMarked = 1;
  static constexpr int32_t kFavorite = 2;
  static constexpr int32_t kFiltered = 4;

  PlugInfo() = default;
  explicit PlugInfo(const ::QEL::UID& id) : classID(id) {}
  PlugInfo(const PlugInfo& other);
  // Public so that a look-up key can live on the stack.
  ~PlugInfo() override = default;

  const ::QEL::UID& getClassID() const { return classID.getValue(); }
  const Boxed::UID& getBoxedClassID() const { return classID; }

  const String& getSortPath() const { return sortPath; }
  void setSortPath(const String& path) { sortPath = path; }
  const String& getFavoritePath() const { return favoritePath; }
  void setFavoritePath(const String& path) { favoritePath = path; }
  int64_t getLastUsage() const { return lastUsage; }
  void setLastUsage(int64_t value) { lastUsage = value; }
  int32_t getFlags() const { return flags; }
  bool hasFlag(int32_t flag) const { return (flags & flag) != 0; }
  void setFlag(int32_t flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }
  Attributes& getAttributes() { return attributes; }
  const Attributes& getAttributes() const { return attributes; }

  Object* clone() const override { return new PlugInfo(*this); }
  // Same class ID when the other is a PlugInfo.
  bool equals(const Object& other) const override;
  int getHashCode(int size) const override;
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 private:
  Boxed::UID classID;
  String sortPath;
  String favoritePath;
  int64_t lastUsage = 0;
  int32_t flags = 0;
  Attributes attributes;
};

// The folder list of the presentation's tables, stored with its category.
class PluginPresentation::PlugSortFolderList : public SortFolderList {
  QEL_DECLARE_CLASS(PlugSortFolderList)
 public:
  PlugSortFolderList() = default;
  PlugSortFolderList(const PlugSortFolderList& other) = default;

  Object* clone() const override { return new PlugSortFolderList(*this); }
  // "category" and the entries; normalized as they are read.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

 protected:
  ~PlugSortFolderList() override = default;
};

// Hands the presentation's filter flag to the class-filter host.
class PluginPresentation::ClassFilter : public Object, public IPlugInClassFilter {
 public:
  ClassFilter() = default;

  tresult queryInterface(const ::QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IPlugInClassFilter: isFiltered of the process-wide presentation.
  bool isClassFiltered(const ::QEL::UID& classID) override;

 protected:
  ~ClassFilter() override = default;
};

}  // namespace QEL
