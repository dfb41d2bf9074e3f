// File: a file or folder named by a Url, as scripts see it.
#pragma once

#include "foundation/object/object.h"
#include "foundation/urls/url.h"

namespace QEL {

class UrlIterator;

// Exists, remove, rename, move and copy go to the file system service.
// Script: the property "path" (a Url) and the methods "exists",
// "remove"(recursive=true, withContent=true), "rename"(newName),
// "moveTo"(dstPath) and "copyTo"(dstPath), each answering a bool.
class File : public Object {
  QEL_DECLARE_CLASS(File)
 public:
  File() = default;
  explicit File(const IUrl& location) : path(location) {}
  File(const File& other) : Object(other), path(other.path) {}

  // The entries of the folder whose names (with extension) match the
  // pattern as a SearchDescription, in the listing's order. One reference
  // for the caller; a folder that cannot be listed gives an iterator that
  // is done at once. Null without memory.
  static UrlIterator* findFiles(const IUrl& folder, const String& pattern);

  const Url& getPath() const { return path; }

  Object* clone() const override { return new File(*this); }

  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

 protected:
  ~File() override = default;

 private:
  bool remove(const IMessage& call);
  bool rename(const IMessage& call);
  bool moveTo(const IMessage& call);
  bool copyTo(const IMessage& call);

  Url path;
};

}  // namespace QEL
