// Url: the framework's one way to name a file, a folder or a resource.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "foundation/urls/urlfiletype.h"
#include "foundation/urls/urlinterface.h"

namespace QEL {

// A protocol ("file", "memory", "package", "resource" or any other word), a
// host (the module of a resource, the package of a package Url, the server
// of a file Url), a path, a type (file or folder), a file type and optional
// query parameters. Every change of protocol, host or path through the
// parsing and path operations clears the file type, so that the next
// getFileType looks it up again.
class Url : public Object, public IUrl {
  QEL_DECLARE_CLASS(Url)
 public:
  Url() = default;
  // Parsed with setUrl as a file.
  explicit Url(const String& text);
  Url(const Url& other);
  explicit Url(const IUrl& other);
  // Public so that classes can embed one.
  ~Url() override;

  Url& operator=(const Url& other);

  // Protocol "memory", the host, then the name as a folder.
  static Url memoryLocation(const String& host, const String& name);
  // Protocol "resource", the running module as host (empty for the
  // executable), then the name as a file.
  static Url moduleResource(const String& name);

  // The url with "-" and the current language after its name without
  // extension (EULA-de.txt for EULA.txt in German), when such a file exists;
  // false, url unchanged, otherwise and for English.
  static bool findLocalizedFile(Url& url, const String& category);

  // IUnknown: IUrl shares the object's one count.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IUrl
  void clone(IUrlBase*& out) const override;
  void assign(const IUrl& other) override;
  bool isEqual(const IUrl& other, bool withParameters) const override;
  bool isEmpty() const override;
  int getType() const override { return type; }
  void getUrl(String& out, bool withParameters) const override;
  void setUrl(const String& text, int typeRequest) override;
  const String& getProtocol() const override { return protocol; }
  void setProtocol(const String& text) override { protocol = text; }
  const String& getHostName() const override { return host; }
  void setHostName(const String& text) override { host = text; }
  const String& getPath() const override { return path; }
  void setPath(const String& text, int typeRequest) override;
  void getPathName(String& out) const override;
  void getName(String& out, bool withExtension) const override;
  void setName(const String& name, int typeRequest) override;
  bool getExtension(String& out) const override;
  void setExtension(const String& extension, bool replace) override;
  const FileType& getFileType() const override;
  void setFileType(const FileType& newType, bool replace) override;
  bool isRootPath() const override;
  bool isNativePath() const override;
  bool toNativePath(char16_t* buffer, int size) const override;
  bool fromNativePath(const char16_t* text, int typeRequest) override;
  bool toPosixPath(char* buffer, int size) const override;
  bool fromPosixPath(const char* utf8, int typeRequest) override;
  bool getProtocolText(char* buffer, int size) const override { return writeUtf8(protocol, buffer, size); }
  bool getHostText(char* buffer, int size) const override { return writeUtf8(host, buffer, size); }
  void toDisplayString(String& out, int mode) const override;
  bool setNativePath(const String& text, int typeRequest) override;
  bool isAbsolute() const override { return !isRelative(); }
  bool isRelative() const override;
  bool makeAbsolute(const IUrl& base) override;
  bool makeRelative(const IUrl& base) override;
  bool ascend() override;
  bool descend(const String& name, int typeRequest) override;
  void normalize(int flags) override;
  void getParameterString(String& out) const override;
  IStringDictionary* getParameters() const override;
  void setParameterString(const String& text) override;
  bool hasParameters() const override;

  // Whether child lies in this folder (the script method "contains").
  bool contains(const IUrl& child) const;

  // Object
  Object* clone() const override { return new Url(*this); }
  // Another Url: isEqual with parameters; anything else: identity.
  bool equals(const Object& other) const override;
  // "type" and "url" (with parameters).
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // Script: the read-only properties "name", "url", "extension", "protocol",
  // "hostname"; the methods of the class's method table.
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString& name, const Variant& value) override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IUrl* asUrl() { return this; }

 private:
  // The last step of every operation that takes a type request.
  void applyType(int request);
  // Names compare ignoring case for a file Url on a case-insensitive file system.
  bool ignoresCase() const;
  void copyParametersFrom(const IUrl& other);
  static bool writeUtf8(const String& text, char* buffer, int size);

  int32_t type = kFile;
  String protocol;
  String host;
  String path;
  // Looked up on demand by the const getFileType.
  mutable FileType fileType;
  // Created on first use by the const getParameters.
  mutable IStringDictionary* parameters = nullptr;
};

// A copy of the text with every trailing "/" removed.
String removeTrailingSlashes(const String& text);

}  // namespace QEL
