/*
 * Checks how a component tree saves its parameters into attributes, loads them back, filters them,
 * reports changes and finds its parts by name. Most tests build a Device, set the plain fields of
 * its parameters, run a save or load, and compare the fields or the resulting document. The
 * parameters count loads and changes, so a test can also see that something did not happen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data/coreattributes.h"
#include "core/data/coreattributesbuilder.h"
#include "core/data/corecomponent.h"
#include "core/io/corepath.h"
#include "core/runtime/coretime.h"
#include "documenthelpers.h"

namespace {

// Keeps each kind of value in its own public field, so a test can set or inspect it without going
// through the notifying setters.
class TestParameter : public CoreParameter {
public:
  TestParameter(int32_t type, const char* name, uint32_t flags) : CoreParameter(Descriptor{type, name, flags}) {}
  double value() const override { return real; }
  void setValue(double v, bool) override { real = v; }
  void setValueOnLoad(double v) override {
    real = v;
    ++loads;
  }
  int32_t intValue() const override { return integer; }
  void readString(char* buffer) const override { std::snprintf(buffer, kStringCapacity, "%s", text.c_str()); }
  // A null text leaves a visible mark, which lets a test tell a null from an empty text.
  void setString(const char* t, bool) override { text = t ? t : "<absent>"; }

  double real = 0;
  int32_t integer = 0;
  std::string text;
  int loads = 0;
  int changes = 0;

protected:
  void storeIntValue(int32_t v) override { integer = v; }
  void intValueChanged() override { ++changes; }
};

constexpr uint32_t kKeep = CoreParameter::kPersistent;

// A small tree with one example of each saving rule: persistent parameters, one without the flag,
// a child with a parameter, a child that is skipped and a child with nothing to save. The root
// owns all of it, so deleting the root is enough.
struct Device {
  CoreComponent* root = new CoreComponent("device");
  TestParameter* gain = new TestParameter(CoreParameter::kFloat, "gain", kKeep);
  TestParameter* mode = new TestParameter(CoreParameter::kInteger, "mode", kKeep);
  TestParameter* label = new TestParameter(CoreParameter::kString, "label", kKeep);
  TestParameter* level = new TestParameter(9, "level", kKeep);  // a number stored as integer
  TestParameter* meter = new TestParameter(CoreParameter::kFloat, "meter", 0);
  CoreComponent* amp = new CoreComponent("amp");
  TestParameter* drive = new TestParameter(CoreParameter::kInteger, "drive", kKeep);
  CoreComponent* hidden = new CoreComponent("hidden");
  CoreComponent* empty = new CoreComponent("empty");

  Device() {
    for (CoreParameter* p : {gain, mode, label, level, meter}) root->addParameter(p);
    amp->addParameter(drive);
    hidden->addParameter(new TestParameter(CoreParameter::kInteger, "secret", kKeep));
    hidden->setFlags(CoreComponent::kSkipSave);
    root->addChild(amp);
    root->addChild(hidden);
    root->addChild(empty);
  }
  ~Device() { delete root; }
};

// The caller has to supply the outer object, since save writes only the members. ASSERT_TRUE
// leaves just this helper on failure, not the calling test.
void saveInto(CoreComponent& component, CoreAttributes& target) {
  CoreAttributesBuilder builder(target);
  CoreSaveState state;
  state.writer = &builder;
  builder.beginObject({});
  ASSERT_TRUE(component.save(state));
  builder.endObject({});
}

TEST(CoreComponent, SavesPersistentStateAndLoadsItBack) {
  Device device;
  device.gain->real = 0.75;
  device.mode->integer = 3;
  device.label->text = "Clean";
  device.level->real = 7.9;
  device.meter->real = 0.5;
  device.drive->integer = 11;

  CoreAttributes saved;
  saveInto(*device.root, saved);
  // The value 7.9 is saved as 7 because level is stored as an integer. The meter is missing
  // because it isn't persistent, hidden because of kSkipSave, and empty because it has no content.
  EXPECT_EQ(writeDocument(saved, kCoreJson, CoreDocumentWriter::kCompact),
            "{\"gain\": 0.75,\"mode\": 3,\"label\": \"Clean\",\"level\": 7,\"amp\": {\"drive\": 11}}");

  Device fresh;
  CoreLoadState state{&saved, nullptr};
  ASSERT_TRUE(fresh.root->load(state));
  EXPECT_EQ(fresh.gain->real, 0.75);
  EXPECT_EQ(fresh.mode->integer, 3);
  EXPECT_EQ(fresh.label->text, "Clean");
  EXPECT_EQ(fresh.level->real, 7.0);
  EXPECT_EQ(fresh.drive->integer, 11);
  EXPECT_EQ(fresh.meter->loads, 0);
}

TEST(CoreComponent, LoadsMembersInAnyOrderAndToleratesStrangers) {
  // Members come in the opposite order to the parameters, and several have another type than their
  // parameter: 4.9 loads into mode as 4, 2.5 into level as 2, and the integer 2 into gain as 2.0.
  const char* reversed =
      "{\"amp\": \"not an object\", \"level\": 2.5, \"label\": 5, \"mode\": 4.9, \"gain\": 2, \"extra\": 1}";
  Device device;
  device.drive->integer = 6;
  CoreAttributes members;
  ASSERT_TRUE(readDocument(reversed, members, kCoreJson));
  CoreLoadState state{&members, nullptr};
  ASSERT_TRUE(device.root->load(state));
  EXPECT_EQ(device.gain->real, 2.0);
  EXPECT_EQ(device.mode->integer, 4);
  EXPECT_EQ(device.mode->changes, 1);
  EXPECT_EQ(device.label->text, "<absent>");  // a member of another type
  EXPECT_EQ(device.level->real, 2.0);
  EXPECT_EQ(device.drive->integer, 6);  // the child's member was no object

  // The same value again is no change.
  ASSERT_TRUE(device.root->load(state));
  EXPECT_EQ(device.mode->changes, 1);
}

class RejectByName : public CoreFilter {
public:
  explicit RejectByName(const char* name) : name_(name) {}
  bool accepts(void* object, uint32_t kind) override {
    // The object arrives as a void pointer, so the kind must be checked before the cast:
    // parameters come as "Para", and other kinds are treated as components here.
    if (kind == coreFourCC("Para")) return std::strcmp(static_cast<CoreParameter*>(object)->name(), name_) != 0;
    return std::strcmp(static_cast<CoreComponent*>(object)->name(), name_) != 0;
  }
  const char* name_;
};

TEST(CoreComponent, FiltersLeaveOutParametersAndChildren) {
  Device device;
  device.mode->integer = 1;
  device.drive->integer = 2;
  // One round rejects a parameter and the other a child. Each also checks that the one not
  // rejected is still saved, so an empty result would not pass.
  for (const char* rejected : {"mode", "amp"}) {
    RejectByName filter(rejected);
    CoreAttributes saved;
    CoreAttributesBuilder builder(saved);
    CoreSaveState state;
    state.writer = &builder;
    state.filter = &filter;
    builder.beginObject({});
    ASSERT_TRUE(device.root->save(state));
    EXPECT_EQ(saved.find(rejected), nullptr);
    EXPECT_NE(saved.find(std::strcmp(rejected, "mode") == 0 ? "amp" : "mode"), nullptr);
  }
  RejectByName filter("mode");
  CoreAttributes members;
  ASSERT_TRUE(readDocument("{\"mode\": 9, \"gain\": 4}", members, kCoreJson));
  CoreLoadState state{&members, &filter};
  ASSERT_TRUE(device.root->load(state));
  // The document holds 9 for mode, but the filter keeps it from loading, so the earlier 1 stays.
  EXPECT_EQ(device.mode->integer, 1);
  EXPECT_EQ(device.gain->real, 4.0);
}

class IdentifiedComponent : public CoreComponent {
public:
  using CoreComponent::CoreComponent;
  const uint8_t* classId() const override {
    // Static, because the caller gets a pointer that must outlive the call.
    static const uint8_t kId[16] = {0x7D, 0xFE, 0xD6, 0x32, 0x61, 0xDB, 0x4C, 0x18,
                                    0xB7, 0x48, 0xDD, 0x9B, 0xC6, 0x46, 0x52, 0x30};
    return kId;
  }
};

class StopHook : public CorePreSaveHook {
public:
  bool stopSave(CoreComponent&) override { return true; }
};

TEST(CoreComponent, ClassIdentifierAndPreSaveHook) {
  CoreComponent plain("plain");
  plain.setFlags(CoreComponent::kWriteClassId);
  CoreAttributes saved;
  saveInto(plain, saved);
  EXPECT_TRUE(saved.empty());  // an all-zero identifier is not written

  IdentifiedComponent identified("identified");
  saveInto(identified, saved);
  EXPECT_TRUE(saved.empty());  // without the flag
  identified.setFlags(CoreComponent::kWriteClassId);
  CoreAttributes withId;
  saveInto(identified, withId);
  // The bytes appear in array order as uppercase hex digits, in groups of 4, 2, 2, 2 and 6 bytes.
  EXPECT_EQ(withId.getString("__classid"), "{7DFED632-61DB-4C18-B748-DD9BC6465230}");

  StopHook stop;
  CoreAttributes ignored;
  CoreAttributesBuilder builder(ignored);
  CoreSaveState state;
  state.writer = &builder;
  state.preSave = &stop;
  // The same component was saved successfully above, so the false result comes from the hook.
  EXPECT_FALSE(identified.save(state));
}

// A constant time lets the test compare the recorded change time exactly.
int64_t fixedClock() { return 5000; }

class CountingObserver : public CoreParameterObserver {
public:
  void parameterChanged(CoreParameter* parameter, int32_t kind) override {
    ++calls;
    lastKind = kind;
    // Removes the observer while the parameter is still going through its observers, which must
    // not make it skip the others.
    if (detachOnCall) parameter->removeObserver(this);
  }
  int calls = 0;
  int32_t lastKind = 0;
  bool detachOnCall = false;
};

TEST(CoreComponent, IntegerChangesReachOwnerAndObservers) {
  Device device;
  device.mode->setFlags(CoreParameter::kNotifyOwner);
  CountingObserver observers[3];
  observers[0].detachOnCall = true;
  for (auto& observer : observers) device.mode->addObserver(&observer);

  // The time source is shared by the whole process, so the previous one is put back right after
  // the change.
  CoreTimeSource previous = coreSetTimeSource(fixedClock);
  device.mode->setIntValue(2);
  coreSetTimeSource(previous);
  EXPECT_EQ(device.mode->changes, 1);
  EXPECT_TRUE(device.root->isModified());
  EXPECT_EQ(coreLastParameterChangeMs(), 5000);
  for (auto& observer : observers) EXPECT_EQ(observer.calls, 1);
  EXPECT_EQ(observers[2].lastKind, CoreParameterObserver::kValueChanged);

  device.mode->setIntValue(2);  // unchanged: nobody is told
  device.mode->setIntValue(4);
  EXPECT_EQ(observers[0].calls, 1);  // detached itself during the first call
  // One call for the change to 2 and one for the change to 4; setting 2 again adds none.
  EXPECT_EQ(observers[1].calls, 2);

  device.root->clearModified();
  EXPECT_FALSE(device.root->hasModifiedParameters());
  // The parameter drive belongs to amp, so its change marks amp and not the root. The root's
  // isModified covers its own parameters, while hasModifiedParameters also looks into children.
  device.drive->setFlags(CoreParameter::kNotifyOwner);
  device.drive->setIntValue(1);
  EXPECT_FALSE(device.root->isModified());
  EXPECT_TRUE(device.root->hasModifiedParameters());  // through the child
}

TEST(CoreComponent, FindingNamingAndOwnership) {
  // djb2 collision: both names hash alike, yet each name finds its own parameter.
  ASSERT_EQ(coreParameterNameHash("stylist"), coreParameterNameHash("subgenera"));
  EXPECT_EQ(coreParameterNameHash(nullptr), 0u);
  // The djb2 start value, unchanged because there are no characters to mix in.
  EXPECT_EQ(coreParameterNameHash(""), 5381u);
  CoreComponent root(std::string(40, 'r'));
  EXPECT_EQ(std::strlen(root.name()), 31u);
  auto* first = new TestParameter(CoreParameter::kFloat, "stylist", 0);
  root.addParameter(first);
  auto* second = new TestParameter(CoreParameter::kFloat, "subgenera", 0);
  root.addParameter(second);
  EXPECT_EQ(root.findParameter("stylist"), first);
  EXPECT_EQ(root.findParameter("subgenera"), second);
  EXPECT_EQ(root.findParameter("missing"), nullptr);

  auto* nameless = new CoreComponent("");
  auto* leaf = new CoreComponent("leaf");
  root.addChild(nameless);
  nameless->addChild(leaf);
  // A component without a name adds neither text nor a slash, so the path has no double slash.
  EXPECT_EQ(std::string(leaf->getPath().c_str()), std::string(31, 'r') + "/leaf");
  EXPECT_EQ(root.findChild("leaf"), nullptr);  // only direct children
  EXPECT_EQ(root.findChild(nullptr), nameless);  // a null name is the empty one
  // The cast matters because the observer base may lie at another address than the component
  // itself.
  EXPECT_EQ(root.queryInterface(coreFourCC("IPaO")), static_cast<CoreParameterObserver*>(&root));
  EXPECT_EQ(first->queryInterface(coreFourCC("CPar")), nullptr);

  // This component lives on the stack, so a parent that deleted it would free memory that never
  // came from new.
  CoreComponent kept("kept");
  kept.setFlags(CoreComponent::kNotOwnedByParent);
  {
    CoreComponent parent("parent");
    parent.addChild(&kept);
  }  // the parent does not destroy what it does not own
  EXPECT_STREQ(kept.name(), "kept");
}

// The device server addresses components by path and keeps files by path:
// one source sees both kinds. A long name is cut between characters, so the
// path stays text that every reader takes.
TEST(CoreComponent, ComponentPathsBesideFilePaths) {
  std::string accents;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
  CoreComponent root("server");
  auto* leaf = new CoreComponent(accents);
  root.addChild(leaf);
  const CoreComponentPath path = leaf->getPath();
  // The name has 20 characters of two bytes. Fifteen of them take 30 bytes, and a sixteenth would
  // pass the limit of 31.
  EXPECT_EQ(std::string(path.c_str()), "server/" + accents.substr(0, 30));

  CorePath file("settings");
  file.append(path.view());
  EXPECT_TRUE(file.isUsable());
  EXPECT_EQ(file.view(), "settings/server/" + accents.substr(0, 30));
}

}  // namespace
