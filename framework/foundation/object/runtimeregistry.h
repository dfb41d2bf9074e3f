// The process-wide registry of class records, start-up and shut-down hooks
// and the objects released at the end of the program.
#pragma once

#include <list>

#include "foundation/object/classregistry.h"

namespace QEL {

class Object;

using InitFunction = bool (*)();
using TerminateFunction = void (*)();

// Static descriptors filled by the declaring initialiser.
struct InitHook {
  InitFunction callback = nullptr;
  int32_t priority = 0;
  const char* name = nullptr;
};

struct TerminateHook {
  TerminateFunction callback = nullptr;
  int32_t priority = 0;
};

class RuntimeRegistry {
 public:
  // The registry, created on first use.
  static RuntimeRegistry& instance();
  // The registry when it exists, else null.
  static RuntimeRegistry* existing();
  // Releases the shutdown objects, then the exit objects (each newest
  // first), and destroys the registry. A later use creates a new one.
  static void teardown();

  ClassRegistry& getClassRegistry() { return classes; }

  void addInitializer(InitHook& descriptor, InitFunction callback, const char* name, int32_t priority);
  void addTerminator(TerminateHook& descriptor, TerminateFunction callback, int32_t priority);
  // Takes over the caller's reference. Once started, objects added with
  // flag false go away at the end of terminate; all others at teardown.
  void addObject(IUnknown* object, bool flag);

  // Sets the started flag and runs the init hooks from the lowest priority
  // up; stops at the first that fails (it and those after it stay pending).
  bool runInitializers();
  // Runs the terminate hooks from the highest priority down, releases the
  // shutdown objects and makes the registry ready to run the hooks again.
  void terminate();

  static void releaseObjects(std::list<IUnknown*>& objects);
  // Frees every list without releasing the objects in them.
  void destroy();

  bool isStarted() const { return started; }
  size_t countPendingInitializers() const { return initHooks.size(); }
  size_t countObjects(bool shutdownList) const {
    return shutdownList ? shutdownObjects.size() : exitObjects.size();
  }

 // The process uses the one instance(); separate registries serve tests.
  RuntimeRegistry();
  ~RuntimeRegistry();
  RuntimeRegistry(const RuntimeRegistry&) = delete;
  RuntimeRegistry& operator=(const RuntimeRegistry&) = delete;

 private:

  struct InitNode {
    InitFunction callback;
    int32_t priority;
    const char* name;
  };
  struct TerminateNode {
    TerminateFunction callback;
    int32_t priority;
  };

  std::list<IUnknown*> exitObjects;
  std::list<IUnknown*> shutdownObjects;
  Object* ownObject = nullptr;
  ClassRegistry classes;
  std::list<InitNode> initHooks;
  std::list<InitNode> runInitHooks;
  std::list<TerminateNode> terminateHooks;
  std::list<TerminateNode> runTerminateHooks;
  bool started = false;
};

// Declaration helpers for static initialisers.
bool registerInitializer(InitHook& descriptor, InitFunction callback, const char* name, int32_t priority);
bool registerTerminator(TerminateHook& descriptor, TerminateFunction callback, int32_t priority);

}  // namespace QEL

// Declares a named init hook: QEL_INIT_HOOK(myHook, "Name", 100) { ...; return true; }
#define QEL_INIT_HOOK(function, name, priority)                                       \
  static bool function();                                                              \
  static ::QEL::InitHook QEL_CONCAT(function, _hook);                                  \
  [[maybe_unused]] static const bool QEL_CONCAT(function, _registered) =               \
      ::QEL::registerInitializer(QEL_CONCAT(function, _hook), &function, name, priority); \
  static bool function()

// Declares a terminate hook: QEL_TERMINATE_HOOK(myHook, 900) { ... }
#define QEL_TERMINATE_HOOK(function, priority)                                      \
  static void function();                                                           \
  static ::QEL::TerminateHook QEL_CONCAT(function, _hook);                          \
  [[maybe_unused]] static const bool QEL_CONCAT(function, _registered) =            \
      ::QEL::registerTerminator(QEL_CONCAT(function, _hook), &function, priority);  \
  static void function()
