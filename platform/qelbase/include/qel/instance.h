// Single running instance and hand-over of a later start's command line, and
// the loader that starts executables (the program itself after "Restart").
#pragma once

#include "qel/base.h"

namespace QEL {

class IObserver;
class IStringObject;

// A named lock held by one process of the user at a time. The holder also
// takes the command lines of later starts, which the signal handler posts to
// an observer as the message kInstanceArgumentsMessage: argument 0 the mode,
// then one string per argument.
class IIPCSemaphore : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6A0C1F53, 0x3C1B, 0x4E47, 0x9A8D, 0x51E2B07D9C14);

  // 3: 0 when this process now holds the lock; kResultFalse when another
  // process holds it; kResultFailed when the lock cannot be made.
  virtual tresult create(const char* name) = 0;
  // 4: the holder's observer for later command lines (null: stop taking them).
  virtual void receiveArguments(IObserver* target) = 0;
  virtual void close() = 0;  // 5: gives the lock up

 protected:
  ~IIPCSemaphore() = default;
};

constexpr const char* kInstanceArgumentsMessage = "instanceArguments";

// What a start of an executable is given. The strings are the caller's.
struct LaunchRecord {
  int32_t count = 0;
  IStringObject* const* arguments = nullptr;  // without the program name
};

class IExecutableLoader : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2B7E8D90, 0x61A4, 0x4F0C, 0xB3E5, 0x7D1C9A0E4F62);

  // 9: starts the program at the path; kResultOk once it runs.
  virtual tresult startExecutable(const char* path, const LaunchRecord& launch) = 0;
  // 10: starts this process's own executable again.
  virtual tresult startSelf(const LaunchRecord& launch) = 0;

 protected:
  ~IExecutableLoader() = default;
};

}  // namespace QEL

// A new semaphore object, one reference.
QEL_EXPORT QEL::IIPCSemaphore* QELCreateIPCSemaphore();
// Hands the arguments to the holder of the named lock; true once it took
// them. Mode is passed on with them.
QEL_EXPORT bool QELSendArgumentsToInstance(const char* name, const char* const* arguments, int count, int mode);
// Where the locks and their sockets live: the user's runtime folder, else a
// folder of the user's own (mode 0700) in the temporary folder; a test may
// set another one, which must be the user's and closed to others' writes.
// Null restores the default.
QEL_EXPORT void QELSetInstanceLockFolder(const char* folder);
QEL_EXPORT QEL::IExecutableLoader* QELGetExecutableLoader();
