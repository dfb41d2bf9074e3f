// FileDescriptor: what is known about a file without opening it.
#pragma once

#include <cstdint>

#include "foundation/values/datetime.h"
#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class Attributes;
class IAttributeList;
struct FileType;

class IFileDescriptor : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x03834D15, 0x8525, 0x4FB8, 0x84AB, 0x1A4D2894F8C7);

  // 3: the title, else the file name without its extension; whether the
  // answer is not empty.
  virtual bool getTitle(String& out) const = 0;
  virtual bool getFileName(String& out) const = 0;  // 4: with extension; true
  // 5: the registered type of the name's extension, or a type holding only
  // the extension; false without an extension.
  virtual bool getFileType(FileType& out) const = 0;
  virtual bool getFileSize(int64_t& out) const = 0;    // 6: false when no size is known
  virtual bool getFileTime(DateTime& out) const = 0;   // 7: false when no time is known
  // 8: copies the meta information into out; false when there is none.
  virtual bool getMetaInfo(IAttributeList& out) const = 0;

 protected:
  ~IFileDescriptor() = default;
};

// The services that describe files fill it through the setters; a new
// descriptor has no size (-1) and no time (1 January 1900).
class FileDescriptor : public Object, public IFileDescriptor {
  QEL_DECLARE_CLASS(FileDescriptor)
 public:
  FileDescriptor() = default;
  // Shares the Strings and the meta information.
  FileDescriptor(const FileDescriptor& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IFileDescriptor
  bool getTitle(String& out) const override;
  bool getFileName(String& out) const override;
  bool getFileType(FileType& out) const override;
  bool getFileSize(int64_t& out) const override;
  bool getFileTime(DateTime& out) const override;
  bool getMetaInfo(IAttributeList& out) const override;

  Object* clone() const override { return new FileDescriptor(*this); }

  void setFileName(const String& name) { fileName = name; }
  void setTitle(const String& text) { title = text; }
  void setFileSize(int64_t size) { fileSize = size; }
  void setFileTime(const DateTime& time) { fileTime = time; }
  // Retained; null removes it.
  void setMetaInfo(Attributes* attributes);

  IFileDescriptor* asFileDescriptor() { return this; }

 protected:
  ~FileDescriptor() override;

 private:
  String fileName;
  String title;
  int64_t fileSize = -1;
  DateTime fileTime;
  Attributes* metaInfo = nullptr;
};

}  // namespace QEL
