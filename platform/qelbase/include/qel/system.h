// The system library (qelsystem): signal handler and post queue, thread-local
// slots, clock, identifiers, debug output and module identity.
#pragma once

#include "qel/observer.h"

namespace QEL {

class IStringObject;

// Keeps every observer list and the queue of posted messages. Observers are
// not retained: objects tell the handler when they go away (slots 8 and 11).
class ISignalHandler : public IUnknown {
 public:
  virtual void addObserver(ISubject* subject, IObserver* observer) = 0;     // 3
  virtual void removeObserver(ISubject* subject, IObserver* observer) = 0;  // 4
  virtual void signal(ISubject* subject, IMessage* message) = 0;            // 5: delivered at once
  virtual void deferSignal(ISubject* subject, IMessage* message) = 0;       // 6: takes over message
  virtual void changed(ISubject* subject) = 0;                              // 7: signals "changed"
  virtual void forgetSubject(ISubject* subject) = 0;                        // 8
  // 9: any thread. Takes over the message; the target's notify runs on the
  // main thread after delay milliseconds (-1: at the next idle pass).
  virtual void post(IObserver* target, IMessage* message, int32_t delay) = 0;
  virtual void forgetObserver(IObserver* observer) = 0;  // 11

  // Delivers, on the calling (main) thread, the deferred signals and the posts
  // that are due; answers how many were delivered.
  virtual int dispatch() = 0;
  // Milliseconds until the next queued post is due; 0 when one is due now, -1 when none is queued.
  virtual int64_t millisecondsUntilNextPost() = 0;
  // A descriptor that becomes readable whenever something is queued.
  virtual int wakeupDescriptor() = 0;
  // Like dispatch, but of the posts only those that fell due at or before
  // the tick, so that a loop can interleave them with its own due work.
  virtual int dispatchDueBy(int64_t tick) = 0;

 protected:
  ~ISignalHandler() = default;
};

using DebugOutputFunction = void (*)(void* context, const char* text);
using WarningFunction = void (*)(void* context, ModuleRef module, const char* text);
using TickFunction = int64_t (*)(void* context);

}  // namespace QEL

QEL_EXPORT QEL::ISignalHandler* QELGetSignalHandler();

// Milliseconds of a monotonic clock. Tests may replace the clock; every wait,
// time-out and post delay reads it.
QEL_EXPORT int64_t QELGetSystemTicks();
QEL_EXPORT void QELSetTickFunction(QEL::TickFunction function, void* context);

QEL_EXPORT void QELCreateUID(QEL::UID* uid);

QEL_EXPORT int QELCreateThreadLocalSlot();
QEL_EXPORT void* QELGetThreadLocalData(int slot);
QEL_EXPORT bool QELSetThreadLocalData(int slot, void* data);
QEL_EXPORT void QELDestroyThreadLocalSlot(int slot);

QEL_EXPORT void QELDebugPrintCString(const char* text);
QEL_EXPORT void QELDebugPrintString(const QEL::IStringObject* text);
QEL_EXPORT void QELDebugReportWarning(QEL::ModuleRef module, const QEL::IStringObject* text);
QEL_EXPORT void QELDebugBreakPoint();
// (A standard [[noreturn]] cannot stand before a linkage specification.)
QEL_EXPORT __attribute__((noreturn)) void QELDebugExitProcess(int code);
// Redirects debug output and warnings (null: back to standard error).
QEL_EXPORT void QELSetDebugOutputFunction(QEL::DebugOutputFunction function, void* context);
QEL_EXPORT void QELSetWarningFunction(QEL::WarningFunction function, void* context);

// The module whose image holds the address.
QEL_EXPORT QEL::ModuleRef QELGetModuleIdentifier(const void* address);
QEL_EXPORT QEL::ModuleRef QELGetMainModuleRef();
QEL_EXPORT uint64_t QELGetMainThread();
QEL_EXPORT uint64_t QELGetThreadSelfID();
