// The application run inside the test process with the real ampbridge on the
// simulated USB bus. The plug-in is its end-to-end variant (the generated
// test images, and a hook that runs its clocks faster) from the folder that
// AMPBRIDGE_ENDTOEND_HWACCESS names, with the driver-API registry beside it.
//
// The main loop runs on a virtual clock (virtualmainloop.h), so the
// families' poll comes after about a millisecond of real time. The plug-in's
// clocks run in real time, so its waits for a device are the bounds they are
// meant to be; a test that must see such a wait run out (a device that never
// comes back) starts with kPluginTimeSpeed, which makes a device's
// minutes-long absence pass in a fraction of a second while the plug-in's
// threads still share one time.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <simbus/usb.h>

#include "application/applicationclasses.h"
#include "devicelist/gbxdevicelist.h"
#include "inprocessapplication.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "network/serverdescription.h"
#include "qel/gui.h"
#include "userview.h"
#include "virtualmainloop.h"

namespace EndToEnd {

class AmpbridgeApplicationTest : public InProcessApplicationTest {
 protected:
  static constexpr int32_t kPluginTimeSpeed = 500;

  AmpbridgeApplicationTest() : InProcessApplicationTest({AMPBRIDGE_ENDTOEND_HWACCESS, {}}) {}

  void SetUp() override {
    SimBus::Usb::reset();
    mainLoop.emplace();
    Gearbay::ApplicationClasses::registerClasses();
    InProcessApplicationTest::SetUp();
  }

  void TearDown() override {
    InProcessApplicationTest::TearDown();
    Gearbay::ApplicationClasses::unregisterClasses();
    mainLoop.reset();
    SimBus::Usb::reset();
  }

  // Starts the application, which loads the plug-in, then sets how fast the
  // plug-in's clocks run; the presenter keeps only what follows.
  void start(int32_t pluginTimeSpeed = 1) {
    InProcessApplicationTest::start();
    ASSERT_TRUE(setPluginTimeSpeed(pluginTimeSpeed)) << "the end-to-end variant of ampbridge is not loaded";
    QELGetHeadlessPresenter()->clear();
  }

  static bool setPluginTimeSpeed(int32_t speed) {
    const std::filesystem::path plugin = std::filesystem::path(AMPBRIDGE_ENDTOEND_HWACCESS) / "libampbridge.so";
    void* loaded = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    using SetSpeed = void (*)(int32_t);
    auto setSpeed = reinterpret_cast<SetSpeed>(::dlsym(loaded, "gearbayEndToEndSetTimeSpeed"));
    if (setSpeed != nullptr) setSpeed(speed);
    ::dlclose(loaded);
    return setSpeed != nullptr;
  }

  // A further export of the loaded end-to-end variant (see plugintime.cpp
  // and endtoendimages.cpp), or null.
  template <class Function>
  static Function* pluginExport(const char* name) {
    const std::filesystem::path plugin = std::filesystem::path(AMPBRIDGE_ENDTOEND_HWACCESS) / "libampbridge.so";
    void* loaded = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return nullptr;
    auto* function = reinterpret_cast<Function*>(::dlsym(loaded, name));
    ::dlclose(loaded);
    return function;
  }

  // Main-loop passes until done answers true or `seconds` real seconds passed.
  template <class Done>
  static bool runUntil(Done done, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) QELGetGUI()->runPass(-1);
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

 private:
  std::optional<VirtualMainLoop> mainLoop;
};

}  // namespace EndToEnd
