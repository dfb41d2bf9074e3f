// The class records of the controls: found by name, made by name where
// they may be.
#include <gtest/gtest.h>

#include "app/controls/draghandler.h"
#include "app/controls/mousehandler.h"
#include "app/controls/nulldraghandler.h"
#include "app/controls/standardspritedrawable.h"
#include "app/controls/usercontrol.h"
#include "foundation/object/runtimeregistry.h"

namespace QEL {
namespace {

TEST(ControlClassRecords, FoundByNameAndMadeWhereTheyMayBe) {
  struct Case {
    const char* name;
    const MetaClass* record;
    const MetaClass* parent;
    bool creatable;
  };
  const Case cases[] = {
      {"UserControl", &UserControl::metaClass, &Object::metaClass, true},
      {"UserControl::MouseHandler", &UserControl::MouseHandler::metaClass, &Object::metaClass, true},
      {"DragHandler", &DragHandler::metaClass, &Object::metaClass, true},
      {"NullDragHandler", &NullDragHandler::metaClass, &DragHandler::metaClass, true},
      {"StandardSpriteDrawable", &StandardSpriteDrawable::metaClass, &Object::metaClass, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(c.name);
    ASSERT_EQ(record, c.record);
    EXPECT_EQ(record->getParentClass(), c.parent);
    Object* made = record->createObject();
    ASSERT_EQ(made != nullptr, c.creatable);
    if (made == nullptr) {
      continue;
    }
    EXPECT_EQ(&made->getTypeInfo(), record);
    if (auto* control = castObject<UserControl>(made->asUnknown())) {
      // A control made by name is an empty one; its view holds it.
      ASSERT_NE(control->getView(), nullptr);
      control->getView()->release();
    } else {
      made->release();
    }
  }
}

}  // namespace
}  // namespace QEL
