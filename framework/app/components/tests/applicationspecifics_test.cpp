// The platform component: what it hands back to the alert service on terminate.
#include <gtest/gtest.h>

#include "app/components/applicationspecifics.h"
#include "app/tests/componenttesting.h"
#include "foundation/object/classregistry.h"
#include "foundation/object/runtimeregistry.h"
#include "qel/dialogs.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using ComponentTesting::CountedObject;
using ComponentTesting::Log;
using ComponentTesting::RecordingComponent;
using TestSupport::Held;

// References are counted by hand here: the Held that owns the handler has one, the component takes
// a second and the alert service a third. After terminate only the Held's is left, so both other
// holders have let go.
TEST(ApplicationSpecifics, TerminateHandsBackTheAlertHandlerOnceAndStopsTheChildren) {
  Log log;
  Held<LinuxApplicationSpecifics> specifics(new LinuxApplicationSpecifics);
  specifics->addChild(new RecordingComponent("child", log));
  Held<CountedObject> handler(new CountedObject);
  specifics->setAlertHandler(handler.get());
  QELGetAlertService()->setAlertHandler(handler.get());
  ASSERT_EQ(handler->references(), 3);

  EXPECT_EQ(specifics->terminate(), kResultOk);
  EXPECT_EQ(QELGetAlertService()->getAlertHandler(), nullptr);
  EXPECT_EQ(specifics->getAlertHandler(), nullptr);
  EXPECT_EQ(handler->references(), 1);

  // The second call finds no handler to hand back, yet it still passes terminate to the children,
  // which is why the log ends with two entries for one child.
  EXPECT_EQ(specifics->terminate(), kResultOk);
  EXPECT_EQ(log, (Log{"term child", "term child"}));
}

TEST(ApplicationSpecifics, WithoutAHandlerTerminateOnlyStopsTheChildren) {
  Log log;
  Held<CountedObject> other(new CountedObject);
  QELGetAlertService()->setAlertHandler(other.get());
  Held<LinuxApplicationSpecifics> specifics(new LinuxApplicationSpecifics);
  specifics->addChild(new RecordingComponent("child", log));
  specifics->terminate();
  // The service's handler was set past the component, which has none of its own, so terminate must
  // leave it in place.
  EXPECT_EQ(QELGetAlertService()->getAlertHandler(), other.get());
  EXPECT_EQ(log, (Log{"term child"}));
  // The service outlives this test, so the handler is taken out again to keep it from reaching
  // later tests.
  QELGetAlertService()->setAlertHandler(nullptr);
}

TEST(ApplicationSpecifics, TheLinuxVariantIsMadeByNameAndItsCopyHoldsItsOwnReference) {
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass("LinuxApplicationSpecifics");
  ASSERT_NE(record, nullptr);
  Held<Object> made(record->createObject());
  ASSERT_TRUE(made->canCast(ApplicationSpecifics::metaClass));
  auto* specifics = static_cast<ApplicationSpecifics*>(made.get());
  EXPECT_EQ(ComponentTesting::textOf(specifics->getName()), "ApplicationSpecifics");

  Held<CountedObject> handler(new CountedObject);
  specifics->setAlertHandler(handler.get());
  {
    Held<Object> copy(specifics->clone());
    // One reference each for the Held, the original and the copy make 3. When the inner scope
    // destroys the copy, the count falls to 2, so the copy neither borrows the original's
    // reference nor leaks its own.
    EXPECT_EQ(handler->references(), 3);
  }
  EXPECT_EQ(handler->references(), 2);
}

}  // namespace
}  // namespace QEL
