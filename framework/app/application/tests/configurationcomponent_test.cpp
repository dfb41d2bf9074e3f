// The configuration component: parameters named "<section>.<key>" follow
// the configuration registry both ways, and a write never comes back as a
// second update of the parameter.
#include <gtest/gtest.h>

#include <string>

#include "app/application/configurationcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/settings/configurationregistry.h"
#include "testsupport/held.h"

namespace QEL {
namespace {

using TestSupport::Held;

// Counts the "changed" messages of one subject.
class ChangeCounter final : public IObserver {
 public:
  // The counter registers for its whole lifetime but holds no reference, so the observed subject
  // has to outlive it.
  explicit ChangeCounter(ISubject* observed) : subject(observed) { subject->addObserver(this); }
  ~ChangeCounter() { subject->removeObserver(this); }
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // Counters live on the stack, so the reference count is a constant and a release can never
  // delete one.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(ISubject*, IMessage* message) override {
    if (std::string(message->getID()) == "changed") {
      ++count;
    }
  }
  int count = 0;

 private:
  ISubject* subject;
};

Variant integer(int64_t value) {
  Variant v;
  v.setInt(value);
  return v;
}

// A missing entry reads as -1, which lies outside the range of the mirrored parameters and so
// can't pass for one of their values.
int64_t registryInt(const char* section, const char* key) {
  Variant value;
  return Registry::instance()->getValue(value, section, key) ? value.intValue : -1;
}

// The name alone ties a parameter to its registry entry. The values the tests set, up to 48000,
// stay inside 0 to 100000, so the range plays no part in the results.
IParameter* addMirrored(ConfigurationComponent& component, const char* name) {
  return component.getParameters().addInteger(0, 100000, name, 0);
}

TEST(ConfigurationComponent, ParameterChangeWritesTheRegistryOnceWithoutEcho) {
  Held<ConfigurationComponent> component(new ConfigurationComponent);
  IParameter* rate = addMirrored(*component, "ConfigTest.Audio.rate");
  ASSERT_NE(rate, nullptr);
  // Even an unchanged value signals, so that an echo would show.
  rate->setState(IParameter::signalAlways, true);

  // Both counters start after the parameter is set up, so they see only what the one setValue
  // below causes.
  ChangeCounter registryWrites(Registry::instance()->asSubject());
  ISubject* parameterSubject = nullptr;
  ASSERT_EQ(queryInterfaceOf(rate, &parameterSubject), kResultOk);
  ChangeCounter parameterChanges(parameterSubject);

  // The change goes from the parameter through the component to the registry, whose own message
  // then reaches the component again. If that message set the parameter once more, signalAlways
  // would raise parameterChanges to 2.
  rate->setValue(integer(48000), true);

  EXPECT_EQ(registryInt("ConfigTest.Audio", "rate"), 48000);  // split at the last dot
  EXPECT_EQ(registryWrites.count, 1);
  EXPECT_EQ(parameterChanges.count, 1);
  // This gives back the reference from queryInterfaceOf. The counter still uses the pointer when
  // it is destroyed, which works because the component, declared first, goes last and keeps the
  // parameter alive.
  parameterSubject->release();
}

TEST(ConfigurationComponent, RegistryChangeSetsOnlyTheMatchingParameter) {
  Held<ConfigurationComponent> component(new ConfigurationComponent);
  IParameter* width = addMirrored(*component, "ConfigTest.Window.width");
  IParameter* height = addMirrored(*component, "ConfigTest.Window.height");
  ASSERT_NE(width, nullptr);
  ASSERT_NE(height, nullptr);

  // Only "width" has a parameter here. "depth" is in the same section but matches none, and
  // "height" must keep its initial 0, so a match on the section alone would be caught.
  Registry::instance()->setValue("ConfigTest.Window", "width", integer(640));
  Registry::instance()->setValue("ConfigTest.Window", "depth", integer(7));

  EXPECT_EQ(width->getValue().intValue, 640);
  EXPECT_EQ(height->getValue().intValue, 0);
}

TEST(ConfigurationComponent, NameWithoutDotIsNeverWritten) {
  Held<ConfigurationComponent> component(new ConfigurationComponent);
  IParameter* plain = addMirrored(*component, "ConfigTestPlain");
  ASSERT_NE(plain, nullptr);
  ChangeCounter registryWrites(Registry::instance()->asSubject());

  // The direct call shows the refusal in the return value; the setValue after it takes the usual
  // route through the parameter's signal.
  EXPECT_FALSE(component->paramChanged(plain));
  plain->setValue(integer(5), true);
  EXPECT_EQ(registryWrites.count, 0);
}

// A plain function pointer carries no state, so the count is global and has to be reset before
// each phase that checks it.
int callbackCalls = 0;
void countCall() { ++callbackCalls; }

TEST(ConfigurationComponent, AttachedFunctionRunsAfterEachWriteAndTravelsWithTheClone) {
  Held<ConfigurationComponent> component(new ConfigurationComponent);
  IParameter* level = addMirrored(*component, "ConfigTest.level");
  IParameter* other = addMirrored(*component, "ConfigTest.other");
  component->setCallback(level, &countCall);
  callbackCalls = 0;

  level->setValue(integer(1), true);
  level->setValue(integer(2), true);
  other->setValue(integer(3), true);
  EXPECT_EQ(callbackCalls, 2);

  // The clone comes with a reference of its own, which Held takes over. Its parameters are looked
  // up by name because the source's pointers mean nothing to it.
  Held<ConfigurationComponent> copy(static_cast<ConfigurationComponent*>(component->clone()));
  IParameter* copiedLevel = copy->findParameter(MutableCString("ConfigTest.level"));
  IParameter* copiedOther = copy->findParameter(MutableCString("ConfigTest.other"));
  ASSERT_NE(copiedLevel, nullptr);
  ASSERT_NE(copiedLevel, level) << "the copy has parameters of its own";
  EXPECT_EQ(copy->findCallback(copiedLevel), &countCall);
  EXPECT_EQ(copy->findCallback(copiedOther), nullptr);
  EXPECT_EQ(copy->findCallback(level), nullptr) << "keyed by the copy's parameters, not the source's";
  EXPECT_EQ(copy->countCallbacks(), 1);

  // A write through the copy's own parameter runs the function.
  callbackCalls = 0;
  copiedLevel->setValue(integer(4), true);
  copiedOther->setValue(integer(5), true);
  EXPECT_EQ(callbackCalls, 1);

  // The copy observes the registry on its own and outlives the source.
  component->setCallback(level, nullptr);
  // Setting a null function removes the entry instead of storing a null, so the count drops from 1
  // to 0.
  EXPECT_EQ(component->countCallbacks(), 0);
  EXPECT_EQ(copy->findCallback(copiedLevel), &countCall);
}

TEST(ConfigurationComponent, ParametersOfOneBucketAreKeptApart) {
  // Pointers 64 bytes apart fall into neighbouring buckets; 512 * 64 apart
  // into the same one.
  const auto* first = reinterpret_cast<IParameter*>(uintptr_t(0x10000));
  // 512 * 64 is 32768, so the addresses are 65536 and 98304. Divided by 64 they give 1024 and
  // 1536, and both leave 0 modulo 512.
  const auto* second = reinterpret_cast<IParameter*>(uintptr_t(0x10000 + 512 * 64));
  EXPECT_EQ(ConfigurationComponent::hashParameter(first, 512), ConfigurationComponent::hashParameter(second, 512));
  // A table size of zero has to give 0, not a division by zero.
  EXPECT_EQ(ConfigurationComponent::hashParameter(first, 0), 0);

  Held<ConfigurationComponent> component(new ConfigurationComponent);
  // No parameter exists at these addresses. They serve purely as keys, so storing, finding and
  // dropping a callback must never dereference them.
  component->setCallback(const_cast<IParameter*>(first), &countCall);
  // An equal hash is not enough for a hit: the pointer itself has to match, or the second
  // parameter would run the first one's function.
  EXPECT_EQ(component->findCallback(const_cast<IParameter*>(second)), nullptr);
  component->setCallback(const_cast<IParameter*>(second), &countCall);
  EXPECT_EQ(component->countCallbacks(), 2);
}

}  // namespace
}  // namespace QEL
