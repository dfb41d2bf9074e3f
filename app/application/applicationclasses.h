// The application's class factory: the program's version description and one
// class description per supported device model, so that the plug-in manager
// finds a description for every device a family reports. Registered by the
// init hook "AppClasses" (800), before the component tree starts, and
// unregistered by its terminate hook (800).
#pragma once

#include "qel/base.h"

namespace QEL {
class ClassFactory;
}

namespace Gearbay::ApplicationClasses {

inline constexpr const char* kHookName = "AppClasses";
inline constexpr int kPriority = 800;
inline constexpr const char* kCategory = "MetaClass";

struct ModelClass {
  const char* classId;
  const char* name;
};

// The model class identifiers that ampbridge's devices report.
inline constexpr ModelClass kModelClasses[] = {
    {"{16DD4367-15E2-40FC-8E16-AD7E5CE88600}", "Pellor I/O"},
    {"{A07556CA-0459-430A-A1AF-37D0B6F5ED94}", "Halbrin LTX"},
    {"{21CFC1E2-5BC8-4344-83A0-CBA357DA7F15}", "Halbrin Micro Plus"},
    {"{760D44F3-E76B-4938-9AFD-9744CF09EDB2}", "Brisavel II"},
};

// What the hooks do; true when the factory is registered.
bool registerClasses();
void unregisterClasses();
// The factory registered with the plug-in manager now, or null.
QEL::ClassFactory* registeredFactory();

}  // namespace Gearbay::ApplicationClasses
