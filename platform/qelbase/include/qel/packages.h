// Packages of the system library (qelsystem): files that hold a tree of
// files of their own (theme packs, snapshot packs, plug-in bundles). A
// package is opened, then mounted under an id, after which "package" Urls
// whose host is that id name the files inside it (read-only). Main thread
// only.
//
// The handler reads zip files. A package that cannot be read (not a zip,
// damaged, names that climb out of it, too many or too large files) is not
// opened, and the reason is printed on the debug output with the file's
// path; a file whose data does not match its checksum fails when it is read.
#pragma once

#include "qel/base.h"

namespace QEL {

class IFileSystem;
class IUrlBase;

class IPackage : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9D3A4C1E, 0x5F26, 0x4B8B, 0xA7C3, 0x61E0F24D8B59);

  // 13: the files inside the package, named by Urls relative to its root;
  // not retained (the package keeps it). Null when it cannot be read.
  virtual IFileSystem* getFileSystem() = 0;

 protected:
  ~IPackage() = default;
};

class IPackageHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x4E71B0D8, 0x2C95, 0x4A3F, 0x8B16, 0xD09C57A3E2F4);

  // 4: whether the file is a package of a format the handler reads.
  virtual bool isPackage(const IUrlBase& url) = 0;
  // 6: the package (one reference), or null when it is none or cannot be
  // read. options: none are defined; pass 0.
  virtual IPackage* openPackage(const IUrlBase& url, int options) = 0;
  // 9: makes the package's files reachable as "package" Urls with the id as
  // host; the handler holds a reference until the package is unmounted.
  // kResultFalse when the id is taken; kResultFailed for no package or an
  // empty id, or one holding "/". flags: 1 hides it from listings (there are
  // no listings of packages here, so it changes nothing).
  virtual tresult mountPackage(IPackage* package, const char* id, int flags) = 0;
  // 10: kResultFalse when the package is not mounted.
  virtual tresult unmountPackage(IPackage* package) = 0;

 protected:
  ~IPackageHandler() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IPackageHandler* QELGetPackageHandler();
// Test hook: answers handler from QELGetPackageHandler (null: back to the
// library's own). The handler is borrowed and must outlive its use.
QEL_EXPORT void QELSetPackageHandler(QEL::IPackageHandler* handler);
