// Test doubles for the component tests: a component that records its
// lifecycle calls and commands into a shared log and answers as told, and
// a counted object that shows whether someone kept or released it.
#pragma once

#include <string>
#include <vector>

#include "app/components/component.h"
#include "foundation/text/mutablecstring.h"
#include "qel/refcountedobject.h"

namespace QEL::ComponentTesting {

using Log = std::vector<std::string>;

inline std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

class RecordingComponent : public Component {
 public:
  RecordingComponent(const char* name, Log& sharedLog) : Component(String(name)), log(&sharedLog) {}

  tresult initialize(IUnknown* newContext) override {
    log->push_back("init " + textOf(getName()));
    if (initResult != kResultOk) {
      return initResult;
    }
    return Component::initialize(newContext);
  }
  tresult terminate() override {
    log->push_back("term " + textOf(getName()));
    return Component::terminate();
  }
  bool canTerminate() override {
    log->push_back("can " + textOf(getName()));
    return mayTerminate && Component::canTerminate();
  }
  bool checkCommandCategory(const CommandMsg& msg) override {
    return category == msg.categoryText() || Component::checkCommandCategory(msg);
  }
  bool interpretCommand(const CommandMsg& msg) override {
    if (category == msg.categoryText()) {
      log->push_back(textOf(getName()) + (msg.isCheckOnly() ? " checks " : " runs ") + msg.nameText());
      return handles;
    }
    return Component::interpretCommand(msg);
  }

  tresult initResult = kResultOk;
  bool mayTerminate = true;
  std::string category;
  bool handles = true;

 private:
  Log* log;
};

// Counts references so that a test sees who holds one.
class CountedObject final : public RefCountedObject<IUnknown> {
 public:
  int references() {
    retain();
    return static_cast<int>(release());
  }
};

}  // namespace QEL::ComponentTesting
