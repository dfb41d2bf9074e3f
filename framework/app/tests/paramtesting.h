// Test doubles for the parameter tests: a controller that records what it
// hears, an observer that records signals (and a watch that attaches one to a
// parameter), a formatter with chosen flags.
#pragma once

#include <string>
#include <vector>

#include "app/parameters/intparam.h"
#include "app/parameters/parametervalues.h"
#include "app/parameters/paramobserver.h"
#include "foundation/formatters/formatterbase.h"
#include "foundation/formatters/formattersupport.h"
#include "foundation/messaging/message.h"
#include "foundation/base/ownedpointers.h"
#include "qel/system.h"

namespace QEL::ParamTesting {

inline std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

inline Variant intOf(int64_t value) {
  Variant v;
  v.setInt(value);
  return v;
}

inline Variant doubleOf(double value) {
  Variant v;
  v.setFloat(value);
  return v;
}

inline Variant stringOf(const char* text) {
  Variant v;
  v.setString(String(text));
  return v;
}

// Delivers whatever an earlier test left queued, so counts start clean.
inline int flushSignals() { return QELGetSignalHandler()->dispatch(); }

// Records every signal of the subjects it watches, by message id.
class SignalRecorder : public IObserver {
 public:
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IObserver::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IObserver*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void notify(ISubject*, IMessage* message) override {
    ids.emplace_back(message->getID());
    messages.push_back(message);
    if (message->getArgCount() > 0) {
      Variant argument = ParameterValues::borrowedCopy(message->getArg(0));
      argument.share();
      firstArguments.push_back(argument);
    }
  }

  int count(const char* id) const {
    int n = 0;
    for (const std::string& seen : ids) {
      n += seen == id ? 1 : 0;
    }
    return n;
  }
  void clear() {
    ids.clear();
    messages.clear();
    firstArguments.clear();
  }

  std::vector<std::string> ids;
  std::vector<const IMessage*> messages;  // only to compare addresses
  std::vector<Variant> firstArguments;
};

// Watches a parameter (and keeps it) for the length of a test; signals an
// earlier test left queued are delivered first so that they are not counted.
struct Watch {
  explicit Watch(Parameter& watched) : param(watched) {
    flushSignals();
    param.retain();
    param.addObserver(&recorder);
  }
  ~Watch() {
    param.removeObserver(&recorder);
    param.release();
  }
  Parameter& param;
  SignalRecorder recorder;
};

// A controller: records each paramChanged with the position the parameter
// held at that moment, each paramEdit, and (when it offers IObserver) feedback.
class FakeController : public IParamObserver, public IObserver {
 public:
  explicit FakeController(bool answersObserver = true) : offersObserver(answersObserver) {}

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IParamObserver::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IParamObserver*>(this);
    } else if (interfaceId == IObserver::iid && offersObserver) {
      *obj = static_cast<IObserver*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    ++references;
    return kResultOk;
  }
  uint32_t retain() override { return uint32_t(++references); }
  uint32_t release() override { return uint32_t(--references); }

  bool paramChanged(IParameter* parameter) override {
    seenPositions.push_back(parameter->getNormalized());
    return false;
  }
  void paramEdit(IParameter*, bool begin) override { edits.push_back(begin); }
  void notify(ISubject*, IMessage* message) override { feedback.emplace_back(message->getID()); }

  int changedCalls() const { return int(seenPositions.size()); }

  bool offersObserver;
  int references = 0;  // balance of references handed out by queryInterface
  std::vector<float> seenPositions;  // the parameter's position at each paramChanged
  std::vector<bool> edits;
  std::vector<std::string> feedback;
};

// Prints "<prefix><value>" and scans any number; the flags are chosen.
class FakeFormatter : public FormatterBase {
 public:
  explicit FakeFormatter(int formatterFlags, const char* printPrefix = "")
      : FormatterBase("Test.Fake"), flags(formatterFlags), prefix(printPrefix) {}

  int getFlags() const override { return flags; }
  bool print(String& text, const Variant& value) const override {
    String valueText;
    value.toText(valueText);
    text = String(prefix);
    text.append(valueText);
    ++printed;
    return true;
  }
  bool scan(Variant& value, const String& text) const override {
    double number = 0.0;
    if (!FormatterSupport::readDouble(text, number)) {
      return false;
    }
    value.setFloat(number);
    return true;
  }

  mutable int printed = 0;

 protected:
  ~FakeFormatter() override = default;

 private:
  int flags;
  const char* prefix;
};

}  // namespace QEL::ParamTesting
