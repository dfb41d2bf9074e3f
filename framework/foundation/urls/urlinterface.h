// IUrl: the interface through which all code reads and changes a Url.
#pragma once

#include "qel/filesystem.h"

namespace QEL {

class String;
struct FileType;
class IStringDictionary;

// Paths are "/"-separated, stored without a leading "/" once parsed and
// without a trailing "/" (except the path "/"); a folder is marked by its
// type, not by a slash. Operations taking a type accept the requests of
// IUrlBase: kFile, kFolder, kDetect (from the path) and kKeep; any other
// value leaves type and path as they are.
//
// The first operations (clone, getType and the POSIX and native paths) are
// declared by IUrlBase, which the system library calls.
class IUrl : public IUrlBase {
 public:
  using IUrlBase::clone;
  // clone as an IUrl: every IUrlBase that a Url makes is an IUrl.
  IUrl* cloneUrl() const {
    IUrlBase* copy = nullptr;
    clone(copy);
    return static_cast<IUrl*>(copy);
  }

  // 4: type, protocol, host, path, file type, then the parameters.
  virtual void assign(const IUrl& other) = 0;
  virtual bool isEqual(const IUrl& other, bool withParameters) const = 0;  // 5
  virtual bool isEmpty() const = 0;  // 6: protocol, host and path all empty
  // 8: protocol "://" host "/" path, a "/" after a folder, and "?" with the
  // encoded parameters when asked for and there are any.
  virtual void getUrl(String& out, bool withParameters) const = 0;
  virtual void setUrl(const String& text, int type) = 0;  // 9
  virtual const String& getProtocol() const = 0;          // 10
  virtual void setProtocol(const String& protocol) = 0;   // 11
  virtual const String& getHostName() const = 0;          // 12
  virtual void setHostName(const String& host) = 0;       // 13
  virtual const String& getPath() const = 0;              // 14
  virtual void setPath(const String& path, int type) = 0;  // 15
  virtual void getPathName(String& out) const = 0;        // 16: the path before its last "/"
  virtual void getName(String& out, bool withExtension) const = 0;  // 17
  virtual void setName(const String& name, int type) = 0;           // 18
  // 19: lower-case; whether there is one.
  virtual bool getExtension(String& out) const = 0;
  virtual void setExtension(const String& extension, bool replace) = 0;  // 20
  // 21: looked up in the file-type registry when not known yet.
  virtual const FileType& getFileType() const = 0;
  virtual void setFileType(const FileType& type, bool replace) = 0;  // 22
  virtual bool isRootPath() const = 0;                               // 23
  virtual bool fromNativePath(const char16_t* path, int type) = 0;    // 26
  virtual void toDisplayString(String& out, int mode) const = 0;     // 29
  // 30: a Windows or POSIX path; "\\?\", "\\.\" and "\\server\" forms included.
  virtual bool setNativePath(const String& path, int type) = 0;
  virtual bool isAbsolute() const = 0;                               // 31
  virtual bool isRelative() const = 0;                               // 32
  virtual bool makeAbsolute(const IUrl& base) = 0;                   // 33
  virtual bool makeRelative(const IUrl& base) = 0;                   // 34
  virtual bool ascend() = 0;                                         // 35
  virtual bool descend(const String& name, int type) = 0;            // 36
  virtual void normalize(int flags) = 0;                             // 37: bit 0 resolves "." and ".."
  virtual void getParameterString(String& out) const = 0;            // 38: the encoded query
  // 39: created on first use; null only without memory.
  virtual IStringDictionary* getParameters() const = 0;
  virtual void setParameterString(const String& text) = 0;           // 40
  virtual bool hasParameters() const = 0;                            // 41: never creates them

 protected:
  ~IUrl() = default;
};

}  // namespace QEL
