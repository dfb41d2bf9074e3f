#include "devwatch/service/usbhidstatics.h"

#include <gtest/gtest.h>

#include "foundation/object/runtimeregistry.h"
#include "devwatch/manager/windowsusbhidmanager.h"
#include "qel/plugins.h"

namespace DevWatch {
namespace {

// Creates the class the way the class factory does: the create function's
// object, asked for the interface, the creation reference dropped.
UsbHidStaticsInterface* createService() {
  QEL::Object* made = UsbHidStatics::metaClass.createObject();
  if (!made)
    return nullptr;
  void* service = nullptr;
  made->queryInterface(UsbHidStaticsInterface::iid, &service);
  made->release();
  return static_cast<UsbHidStaticsInterface*>(service);
}

uint32_t countOf(QEL::IUnknown* object) {
  object->retain();
  return object->release();
}

TEST(UsbHidStatics, IsOneServiceWhoseEveryCreationAddsOneReference) {
  // Started as a module load starts it, so the service is released at terminate.
  ASSERT_TRUE(QEL::RuntimeRegistry::instance().runInitializers());
  EXPECT_EQ(UsbHidStatics::getSingleton(), nullptr);
  UsbHidStaticsInterface* first = createService();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(countOf(first), 2u) << "the runtime registry's and ours";
  UsbHidStaticsInterface* second = createService();
  EXPECT_EQ(second, first);
  EXPECT_EQ(countOf(first), 3u);
  EXPECT_TRUE(UsbHidStatics::metaClass.getClassFlags() & 4);
  EXPECT_EQ(QEL::RuntimeRegistry::instance().getClassRegistry().findClass("UsbHidStatics"), &UsbHidStatics::metaClass);
  EXPECT_EQ(QEL::RuntimeRegistry::instance().getClassRegistry().findClass("WindowsUsbHidStatics"), nullptr);

  // The manager is one static object, the same for every caller, and does
  // not go with the service.
  UsbHidManagerInterface* manager = first->getManager();
  EXPECT_EQ(first->getManager(), manager);
  first->release();
  second->release();
  QEL::RuntimeRegistry::instance().terminate();  // what an unload does
  EXPECT_EQ(UsbHidStatics::getSingleton(), nullptr);
  EXPECT_EQ(manager->init(), kHidOk);
  EXPECT_EQ(manager->exit(), kHidOk);
  EXPECT_EQ(static_cast<UsbHidManagerInterface*>(&sharedHidManager()), manager);
}

TEST(UsbHidStatics, ReleasingTheStaticManagerThroughAnyFaceNeverFreesIt) {
  WindowsUsbHidManager& shared = sharedHidManager();
  UsbHidManagerInterface* manager = &shared;
  QEL::IScriptObject* script = nullptr;
  InterfaceRequest request(kCodeScriptObject, reinterpret_cast<void**>(&script));
  manager->getValue(&request.header);
  ASSERT_NE(script, nullptr);

  // More releases than anyone ever retained, through each face.
  for (int round = 0; round < 3; ++round) {
    manager->release();
    manager->releaseObject();
    script->release();
    shared.asUnknown()->release();
  }
  script->retain();
  EXPECT_EQ(script->release(), 1u) << "the count stays where it is pinned";
  EXPECT_EQ(shared.getRetainCount(), 1u);
  EXPECT_EQ(manager->init(), kHidOk) << "the manager still works";
  EXPECT_EQ(manager->exit(), kHidOk);
}

TEST(UsbHidStatics, AnswersItsInterfacesAndHoldsOneObject) {
  QEL::Object* service = new WindowsUsbHidStatics;
  struct Case {
    QEL::UID iid;
    bool answered;
    bool counted;
  } cases[] = {
      {UsbHidStaticsInterface::iid, true, true}, {IObjectHolder::iid, true, true},
      {QEL::IObjectCast::iid, true, false},      {QEL::ISubject::iid, true, true},
      {QEL::IObserver::iid, true, true},         {QEL::IScriptObject::iid, true, true},
      {QEL::kIUnknownUID, true, true},           {QEL::IClassFactory::iid, false, false},
  };
  for (const auto& c : cases) {
    void* face = reinterpret_cast<void*>(0x1);
    QEL::tresult result = service->queryInterface(c.iid, &face);
    EXPECT_EQ(result == QEL::kResultOk, c.answered);
    EXPECT_EQ(face != nullptr, c.answered);
    if (!c.answered) {
      EXPECT_EQ(result, QEL::kNoInterface);
    }
    EXPECT_EQ(countOf(service->asUnknown()), c.counted ? 2u : 1u);
    if (c.counted)
      service->release();
  }

  void* face = nullptr;
  ASSERT_EQ(service->queryInterface(IObjectHolder::iid, &face), QEL::kResultOk);
  auto* holder = static_cast<IObjectHolder*>(face);
  auto* first = new QEL::Object;
  auto* second = new QEL::Object;
  holder->set(first->asUnknown());
  EXPECT_EQ(holder->get(), first->asUnknown());
  EXPECT_EQ(countOf(first->asUnknown()), 2u);

  // A clone holds the same object, one more reference on it.
  QEL::Object* copy = service->clone();
  EXPECT_EQ(countOf(first->asUnknown()), 3u);
  copy->release();
  EXPECT_EQ(countOf(first->asUnknown()), 2u);

  holder->set(second->asUnknown());
  EXPECT_EQ(countOf(first->asUnknown()), 1u) << "the previous object is released";
  holder->release();
  service->release();  // the last reference: the held object goes too
  EXPECT_EQ(countOf(second->asUnknown()), 1u);
  first->release();
  second->release();
}

}  // namespace
}  // namespace DevWatch
