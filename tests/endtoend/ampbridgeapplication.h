// The application run inside the test process with the real ampbridge (its
// end-to-end variant: the generated test images, and a hook that runs the
// plug-in's clocks faster) on the simulated USB bus. The program's
// TEST_DEPLOYMENT names that variant's folder, which the fixture links in as
// the deployment's "hwaccess", with the driver-API registry beside it.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <simbus/usb.h>

#include "app/parameters/parameterinterface.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/text/mutablecstring.h"
#include "qel/systemservice.h"
// After the system service, whose folder setters it uses.
#include "inprocessapplication.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "network/serverdescription.h"
#include "presenterrecords.h"
#include "qel/gui.h"

namespace EndToEnd {

inline std::string utf8(const QEL::String& text) {
  return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str();
}

inline std::string parameterText(const Gearbay::NetworkItem& item, int tag) {
  QEL::IParameter* parameter = item.findParameterByTag(tag);
  if (parameter == nullptr) return "<no parameter>";
  QEL::String text;
  parameter->getValue().toString(text);
  return utf8(text);
}

class AmpbridgeApplicationTest : public InProcessApplicationTest {
 protected:
  // How much faster than real time the plug-in's clocks run: a device's
  // minutes-long absence passes in a fraction of a second.
  static constexpr int32_t kPluginTimeSpeed = 500;

  void SetUp() override {
    SimBus::Usb::reset();
    InProcessApplicationTest::SetUp();
  }

  void TearDown() override {
    InProcessApplicationTest::TearDown();
    SimBus::Usb::reset();
    QELGetGUI()->reset();
  }

  // Starts the application, which loads the plug-in, then speeds up the
  // plug-in's clocks; the presenter keeps only what follows.
  void start() {
    InProcessApplicationTest::start();
    ASSERT_TRUE(setPluginTimeSpeed(kPluginTimeSpeed)) << "the end-to-end variant of ampbridge is not loaded";
    QELGetHeadlessPresenter()->clear();
  }

  static bool setPluginTimeSpeed(int32_t speed) {
    const std::filesystem::path plugin = std::filesystem::path(TEST_DEPLOYMENT) / "hwaccess/libampbridge.so";
    void* loaded = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    using SetSpeed = void (*)(int32_t);
    auto setSpeed = reinterpret_cast<SetSpeed>(::dlsym(loaded, "gearbayEndToEndSetTimeSpeed"));
    if (setSpeed != nullptr) setSpeed(speed);
    ::dlclose(loaded);
    return setSpeed != nullptr;
  }

  // Main-loop passes until done answers true; posts and timers wake the
  // loop, so the bound only ends a run that went wrong.
  template <class Done>
  static bool runUntil(Done done, int passes = 10000) {
    for (int i = 0; i < passes && !done(); ++i) {
      if (!QELGetGUI()->runPass(1)) break;
    }
    return done();
  }

  // The listed device whose persistent id contains the text (its serial
  // number, say), or null.
  Gearbay::NetworkItem* listedItem(const std::string& idPart) const {
    for (int i = 0; i < page->getItems().countItems(); ++i) {
      Gearbay::NetworkItem* item = page->getItems().getItem(i);
      if (utf8(item->getDescription().getPersistentId()).find(idPart) != std::string::npos) return item;
    }
    return nullptr;
  }

  int countListed() const { return page->getItems().countItems(); }
};

}  // namespace EndToEnd
