// A plug-in module for the scan tests. Built three times: one that loads,
// one whose module start refuses, and one without a class factory.
#include "qel/plugins.h"
#include "qel/text.h"

namespace {

constexpr QEL::UID kTestClass = QEL::makeUID(0x6A1D3F20, 0x1C4B, 0x4E77, 0x9A0E, 0x5D2B7C81F309);

int startCalls = 0;
int stopCalls = 0;

class Factory final : public QEL::IClassFactory {
 public:
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::kIUnknownUID || requested == QEL::IClassFactory::iid) {
      retain();
      *obj = static_cast<QEL::IClassFactory*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++count; }
  uint32_t release() override { return --count; }
  QEL::tresult createInstance(const QEL::UID&, const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kClassNotRegistered;
  }
  void getVersion(QEL::PlugInVersionRecord&) const override {}
  int countClasses() const override { return 1; }
  bool getClassDescription(QEL::PlugInClassRecord& description, int index) const override {
    if (index != 0) {
      return false;
    }
    description.classId = kTestClass;
    description.category = QELGetConstantString("ScanTest");
    description.name = QELGetConstantString(TEST_PLUGIN_NAME);
    return true;
  }
  bool getClassAttributes(QEL::IAttributeList&, const QEL::UID&) override { return false; }

  uint32_t count = 0;
};

Factory factory;

}  // namespace

#ifndef TEST_PLUGIN_WITHOUT_FACTORY
QEL_EXPORT QEL::IClassFactory* QELGetClassFactory() {
  factory.retain();
  return &factory;
}
#endif

QEL_EXPORT int QELModuleMain(QEL::ModuleRef, int reason) {
  (reason == 1 ? startCalls : stopCalls)++;
#ifdef TEST_PLUGIN_REFUSES
  return reason != 1 ? 1 : 0;
#else
  return 1;
#endif
}

// What the test reads back: starts, stops and the references the manager holds.
QEL_EXPORT int TestPlugInState(int which) {
  return which == 0 ? startCalls : which == 1 ? stopCalls : static_cast<int>(factory.count);
}
