/*
 * Keeps the one registry that static initialisers fill with class records, hooks and objects, and
 * that the program later runs and takes apart. The free functions reach it through instance(),
 * which creates it on demand, so registration does not depend on the order in which source files
 * are initialised. runInitializers moves each hook that succeeds to a second list and terminate
 * swaps that list back, so the two can be called in turn again. Added objects wait in one of two
 * lists: terminate empties the shutdown list, teardown both.
 */
#include "foundation/object/runtimeregistry.h"

#include <cstdlib>

#include "foundation/object/object.h"
#include "qel/system.h"

namespace QEL {

namespace {

// Null from constant initialisation, before any dynamic initialiser runs, so a registration from
// another source file can already test it.
RuntimeRegistry* singleton = nullptr;

void releaseAtProcessExit() { RuntimeRegistry::teardown(); }

}  // namespace

bool registerClassRecord(MetaClass& record) {
  RuntimeRegistry::instance().getClassRegistry().registerClass(record);
  return true;
}

// The constant result lets the initialiser of a static bool make this call, as QEL_INIT_HOOK does.
bool registerInitializer(InitHook& descriptor, InitFunction callback, const char* name, int32_t priority) {
  RuntimeRegistry::instance().addInitializer(descriptor, callback, name, priority);
  return true;
}

bool registerTerminator(TerminateHook& descriptor, TerminateFunction callback, int32_t priority) {
  RuntimeRegistry::instance().addTerminator(descriptor, callback, priority);
  return true;
}

RuntimeRegistry& RuntimeRegistry::instance() {
  if (singleton == nullptr) {
    // The exit handler covers a program that never reaches its module stop.
    static const bool exitHandlerRegistered = (std::atexit(&releaseAtProcessExit), true);
    (void)exitHandlerRegistered;
    singleton = new RuntimeRegistry;
  }
  return *singleton;
}

RuntimeRegistry* RuntimeRegistry::existing() { return singleton; }

void RuntimeRegistry::teardown() {
  RuntimeRegistry* registry = singleton;
  if (registry == nullptr) {
    return;
  }
  releaseObjects(registry->shutdownObjects);
  releaseObjects(registry->exitObjects);
  // Objects released above may have added others; they go too.
  while (!registry->shutdownObjects.empty() || !registry->exitObjects.empty()) {
    releaseObjects(registry->shutdownObjects);
    releaseObjects(registry->exitObjects);
  }
  // Cleared only now: an object added during the releases above has to land in this registry's
  // lists, not in a new registry.
  singleton = nullptr;
  registry->destroy();
  delete registry;
}

RuntimeRegistry::RuntimeRegistry() : ownObject(new Object) {}

// After teardown this second destroy finds empty lists and a null ownObject; a registry
// constructed directly gets its cleanup here.
RuntimeRegistry::~RuntimeRegistry() { destroy(); }

void RuntimeRegistry::addInitializer(InitHook& descriptor, InitFunction callback, const char* name,
                                     int32_t priority) {
  descriptor = InitHook{callback, priority, name};
  auto position = initHooks.begin();
  // Passing equal priorities keeps registration order among them: adding 100 to 100, 200 puts the
  // new hook between the two.
  while (position != initHooks.end() && position->priority <= priority) {
    ++position;
  }
  initHooks.insert(position, InitNode{callback, priority, name});
}

void RuntimeRegistry::addTerminator(TerminateHook& descriptor, TerminateFunction callback, int32_t priority) {
  descriptor = TerminateHook{callback, priority};
  auto position = terminateHooks.begin();
  while (position != terminateHooks.end() && position->priority <= priority) {
    ++position;
  }
  terminateHooks.insert(position, TerminateNode{callback, priority});
}

void RuntimeRegistry::addObject(IUnknown* object, bool flag) {
  if (object == nullptr) {
    return;
  }
  // An object added before runInitializers, for instance by a static initialiser, goes to the exit
  // list even when flag is false.
  if (!flag && started) {
    shutdownObjects.push_back(object);
  } else {
    exitObjects.push_back(object);
  }
}

bool RuntimeRegistry::runInitializers() {
  started = true;
  while (!initHooks.empty()) {
    // Copied because pop_front destroys the list's node. The pop waits for success, so a failed
    // hook stays first and the next call tries it again.
    const InitNode node = initHooks.front();
    if (!node.callback()) {
      return false;
    }
    initHooks.pop_front();
    runInitHooks.push_back(node);
  }
  return true;
}

void RuntimeRegistry::terminate() {
  std::list<TerminateNode> hooks;
  hooks.swap(terminateHooks);
  // Walking backwards while pushing to the front restores ascending order: hooks stored as 100,
  // 900 run as 900, 100 and are kept as 100, 900.
  for (auto node = hooks.rbegin(); node != hooks.rend(); ++node) {
    node->callback();
    runTerminateHooks.push_front(*node);
  }
  hooks.clear();
  releaseObjects(shutdownObjects);

  // Ready to run the same hooks again.
  initHooks.swap(runInitHooks);
  terminateHooks.swap(runTerminateHooks);

  if (ownObject != nullptr) {
    ISignalHandler* handler = QELGetSignalHandler();
    handler->forgetSubject(ownObject->asSubject());
    handler->forgetObserver(ownObject->asObserver());
  }
}

void RuntimeRegistry::releaseObjects(std::list<IUnknown*>& objects) {
  // Taken out first: a release may add to the registry again.
  std::list<IUnknown*> taken;
  taken.swap(objects);
  for (auto object = taken.rbegin(); object != taken.rend(); ++object) {
    (*object)->release();
  }
}

void RuntimeRegistry::destroy() {
  exitObjects.clear();
  shutdownObjects.clear();
  classes.clear();
  initHooks.clear();
  runInitHooks.clear();
  terminateHooks.clear();
  runTerminateHooks.clear();
  if (ownObject != nullptr) {
    ownObject->release();
    ownObject = nullptr;
  }
}

}  // namespace QEL
