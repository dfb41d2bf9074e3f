// The rules of a FileFilter document.
#pragma once

#include "foundation/files/filefilter.h"
#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

// One rule; its class tells whether it is about folders or files.
class FileFilter::Item : public Object {
  QEL_DECLARE_CLASS(Item)
 public:
  Item() = default;
  Item(const Item& other) = default;

  Object* clone() const override { return new Item(*this); }
  // "name", "key", "include" and "exclude" as text; a missing one is empty.
  bool load(const Storage& storage) override;

  const String& getName() const { return name; }
  const String& getKey() const { return key; }
  const String& getInclude() const { return include; }
  const String& getExclude() const { return exclude; }

  void setName(const String& text) { name = text; }
  void setKey(const String& text) { key = text; }
  void setInclude(const String& text) { include = text; }
  void setExclude(const String& text) { exclude = text; }

 protected:
  ~Item() override = default;

 private:
  String name;
  String key;
  String include;
  String exclude;
};

class FileFilter::FolderItem : public FileFilter::Item {
  QEL_DECLARE_CLASS(FolderItem)
 public:
  Object* clone() const override { return new FolderItem(*this); }

 protected:
  ~FolderItem() override = default;
};

class FileFilter::FileItem : public FileFilter::Item {
  QEL_DECLARE_CLASS(FileItem)
 public:
  Object* clone() const override { return new FileItem(*this); }

 protected:
  ~FileItem() override = default;
};

}  // namespace QEL
