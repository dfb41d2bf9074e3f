// Module identity: a module is named by the base address of its mapped image,
// the value dladdr reports, so every way of asking gives the same answer.
#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "qel/system.h"

namespace {

uint64_t currentThreadID() {
  // Cached: the id of a thread never changes, and this is asked often.
  thread_local const uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

// The library is loaded (and its static initialisers run) by the thread that
// starts the process or that dlopens it; that thread is the main thread.
const uint64_t mainThreadID = currentThreadID();

QEL::ModuleRef moduleOf(const void* address) {
  if (address == nullptr) {
    return nullptr;
  }
  Dl_info info{};
  if (dladdr(address, &info) == 0) {
    return nullptr;
  }
  return info.dli_fbase;
}

}  // namespace

QEL_EXPORT QEL::ModuleRef QELGetModuleIdentifier(const void* address) {
  return moduleOf(address);
}

QEL_EXPORT QEL::ModuleRef QELGetMainModuleRef() {
  // The program headers and the entry point both lie inside the executable's
  // image, and the kernel hands their addresses to every process.
  static const QEL::ModuleRef mainModule = [] {
    QEL::ModuleRef found = moduleOf(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    if (found == nullptr) {
      found = moduleOf(reinterpret_cast<const void*>(getauxval(AT_ENTRY)));
    }
    return found;
  }();
  return mainModule;
}

QEL_EXPORT uint64_t QELGetMainThread() {
  return mainThreadID;
}

QEL_EXPORT uint64_t QELGetThreadSelfID() {
  return currentThreadID();
}
