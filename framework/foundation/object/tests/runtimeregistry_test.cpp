/*
 * Checks the start and end of the runtime through RuntimeRegistry, and the lookup, listing and
 * description of classes through ClassRegistry and MetaClass. Hooks and Tracked destructors append
 * to one shared log, so an order of events becomes a comparison of two lists of strings. The
 * fixture empties that log and builds a new registry before each of its tests. The class tests
 * mostly use a ClassRegistry of their own with static records, so their counts don't depend on the
 * classes of the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/object/object.h"
#include "foundation/object/runtimeregistry.h"

namespace QEL {
namespace {

// Shared at file level because the hooks are plain functions without arguments and have no other
// place to write to.
std::vector<std::string> calls;
// Makes hookB report failure; SetUp resets it so that no later test inherits it.
bool failSecond = false;

bool hookA() { calls.push_back("A"); return true; }
bool hookB() { calls.push_back("B"); return !failSecond; }
bool hookC() { calls.push_back("C"); return true; }
void endA() { calls.push_back("endA"); }
void endB() { calls.push_back("endB"); }
void endC() { calls.push_back("endC"); }

// An object that logs its destruction.
class Tracked : public Object {
 public:
  explicit Tracked(std::string tag) : name(std::move(tag)) {}
  ~Tracked() override { calls.push_back("release " + name); }

 private:
  std::string name;
};

// The hook records belong to the fixture and are passed by reference. addInitializer writes into
// them, as the checks of b.priority and b.name show.
class RuntimeRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failSecond = false;
  }
  RuntimeRegistry registry;
  InitHook a, b, c;
  TerminateHook ta, tb, tc;
};

TEST_F(RuntimeRegistryTest, InitHooksRunAscendingAndEqualPrioritiesInRegistrationOrder) {
  // Registered as C, A, B: the priorities put C with 900 last, and A stays before B because both
  // have 100 and A came first.
  registry.addInitializer(c, &hookC, "C", 900);
  registry.addInitializer(a, &hookA, "A", 100);
  registry.addInitializer(b, &hookB, "B", 100);
  EXPECT_EQ(b.priority, 100);
  EXPECT_STREQ(b.name, "B");
  EXPECT_TRUE(registry.runInitializers());
  EXPECT_TRUE(registry.isStarted());
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));
  // A hook that ran successfully no longer counts as pending.
  EXPECT_EQ(registry.countPendingInitializers(), 0u);
}

TEST_F(RuntimeRegistryTest, StartStopsAtTheFirstFailingHook) {
  registry.addInitializer(a, &hookA, "A", 0);
  registry.addInitializer(b, &hookB, "B", 100);
  registry.addInitializer(c, &hookC, "C", 900);
  failSecond = true;
  EXPECT_FALSE(registry.runInitializers());
  // hookC is missing from the log because hookB failed before it. Of the three pending hooks A is
  // done, which leaves two.
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(registry.countPendingInitializers(), 2u) << "the failed hook and those after it stay";
}

TEST_F(RuntimeRegistryTest, TerminateRunsDescendingAndCanRunAgain) {
  registry.addInitializer(a, &hookA, "A", 0);
  registry.addTerminator(ta, &endA, 800);
  registry.addTerminator(tb, &endB, 1000);
  registry.addTerminator(tc, &endC, 1000);
  ASSERT_TRUE(registry.runInitializers());
  calls.clear();
  registry.terminate();
  // Among equal priorities the later registration goes first, so endC precedes endB; the 800 of
  // endA puts it last. This mirrors the order of the start.
  EXPECT_EQ(calls, (std::vector<std::string>{"endC", "endB", "endA"}));

  // The same hooks run again after a second start.
  calls.clear();
  ASSERT_TRUE(registry.runInitializers());
  registry.terminate();
  // The log is not cleared between start and end this time, so the A of the second start leads the
  // list. It shows that terminate made the initializer pending again.
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "endC", "endB", "endA"}));
}

TEST_F(RuntimeRegistryTest, ShutdownObjectsGoInTerminateAndExitObjectsAtTheEnd) {
  // The registry's destruction frees its lists without releasing what they
  // hold; the exit objects are given back by hand at the end.
  auto* early = new Tracked("early");
  auto* exit1 = new Tracked("exit1");
  auto* exit2 = new Tracked("exit2");
  registry.addObject(early->asUnknown(), false);  // before the start: exit list
  ASSERT_TRUE(registry.runInitializers());
  registry.addObject(exit1->asUnknown(), true);
  // No release follows here: the registry takes over the reference that new created, and giving it
  // back in terminate destroys the object.
  registry.addObject((new Tracked("shut1"))->asUnknown(), false);
  registry.addObject((new Tracked("shut2"))->asUnknown(), false);
  registry.addObject(exit2->asUnknown(), true);
  registry.addTerminator(ta, &endA, 900);
  registry.terminate();
  // Terminators run before the objects are released, so a hook can still use them. The objects
  // then go newest first, shut2 before shut1.
  EXPECT_EQ(calls, (std::vector<std::string>{"endA", "release shut2", "release shut1"}));
  calls.clear();
  // Five objects were added and two released, which leaves early, exit1 and exit2.
  EXPECT_EQ(registry.countObjects(false), 3u);
  // Newest first.
  std::list<IUnknown*> exitList{(new Tracked("x"))->asUnknown(), (new Tracked("y"))->asUnknown()};
  RuntimeRegistry::releaseObjects(exitList);
  EXPECT_TRUE(exitList.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"release y", "release x"}));
  exit2->release();
  exit1->release();
  early->release();
}

TEST(ClassRegistryTest, HashOnlyReadsTheEndsOfLongNames) {
  EXPECT_EQ(ClassRegistry::hashName(""), 0u);
  EXPECT_EQ(ClassRegistry::hashName("Ab"), 84015u);
  EXPECT_EQ(ClassRegistry::hashName("Object"), 1687582600u);
  // As a signed byte 0xE9 counts as -23, not 233. The expected number holds on platforms where
  // plain char is unsigned too, so the hash must not depend on that.
  EXPECT_EQ(ClassRegistry::hashName("\xE9t\xE9"), 4281563254u);  // bytes count as signed
  EXPECT_EQ(ClassRegistry::bucketOf("Ab"), 15);
  EXPECT_EQ(ClassRegistry::bucketOf("Message"), 34);
  // The names differ just in the third of five characters, which the hash skips. Equal hashes
  // therefore don't mean equal names, and a lookup has to compare the text as well.
  EXPECT_EQ(ClassRegistry::hashName("Abxyz"), ClassRegistry::hashName("Abqyz"));
}

TEST(ClassRegistryTest, FindsByPersistentNameEvenInASharedBucket) {
  // Static, so the records outlive the registry that is given references to them.
  static MetaClass first(&Object::metaClass, nullptr, "Abxyz");
  static MetaClass second(&Object::metaClass, nullptr, "Abqyz");
  // The fourth argument is the persistent name. Lookup goes by that name, so "UID" finds this
  // record and "Boxed::UID" finds none; a record without one is found under its class name.
  static MetaClass boxed(&Object::metaClass, nullptr, "Boxed::UID", "UID");
  static MetaClass duplicate(&Object::metaClass, nullptr, "Other", "UID");
  ClassRegistry classes;
  classes.registerClass(first);
  classes.registerClass(second);
  classes.registerClass(boxed);
  classes.registerClass(duplicate);
  EXPECT_EQ(classes.findClass("Abxyz"), &first);
  EXPECT_EQ(classes.findClass("Abqyz"), &second);
  EXPECT_EQ(classes.findClass("UID"), &boxed) << "a later record with the same key stays behind";
  EXPECT_EQ(classes.findClass("Boxed::UID"), nullptr);
  EXPECT_EQ(classes.findClass("Nothing"), nullptr);
  // The duplicate is kept and counted although its name leads to the earlier record.
  EXPECT_EQ(classes.countClasses(), 4);
  EXPECT_STREQ(classes.getName(), "Native Classes");

  IClassIterator* iterator = classes.newIterator();
  std::vector<const MetaClass*> seen;
  while (!iterator->done()) {
    seen.push_back(iterator->next());
  }
  // Asking past the end gives null and is allowed. The iterator belongs to the caller, who
  // releases it.
  EXPECT_EQ(iterator->next(), nullptr);
  iterator->release();
  // The iterator follows the order of registration, not the buckets.
  EXPECT_EQ(seen, (std::vector<const MetaClass*>{&first, &second, &boxed, &duplicate}));
}

TEST(ClassRegistryTest, ProcessRegistryKnowsTheStaticClasses) {
  const ClassRegistry& classes = RuntimeRegistry::instance().getClassRegistry();
  EXPECT_EQ(classes.findClass("Object"), &Object::metaClass);
  // The new object arrives with one reference, which the caller has to release.
  IScriptObject* created = Object::metaClass.createInstance();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(&created->getTypeInfo(), &Object::metaClass);
  created->release();
}

// Flattens each description to "name:type:code", so one comparison covers all three fields.
class PropertyNames : public IPropertyDescriptionCollector {
 public:
  void addProperty(const PropertyDescription& description) override {
    rows.push_back(std::string(description.name.str()) + ":" + description.typeName.str() + ":" +
                   std::to_string(description.typeCode));
  }
  std::vector<std::string> rows;
};

TEST(ClassRegistryTest, FlagsAndPropertyEnumeration) {
  static MetaClass component(&Object::metaClass, nullptr, "Component");
  // The last field may point to a class: for "parent" the type text is empty and the name of that
  // class, "Component", is reported instead. "count" has neither, so its type comes out empty.
  static const PropertyRow rows[] = {{"name", PropertyType::kString, "string", nullptr},
                                     {"parent", PropertyType::kObject, "", &component},
                                     {"count", PropertyType::kInt | PropertyType::kReadOnly, nullptr, nullptr},
                                     {nullptr, 0, nullptr, nullptr}};
  static MetaClass record(&Object::metaClass, nullptr, "Described");
  record.setPropertyTable(rows);
  record.setClassFlags(4);
  // The record adds bits of its own to those set: 4 | 3 is 7. Object's record, with no flags set
  // here, gives 0.
  EXPECT_EQ(record.getClassFlags(), 4 | 3);
  EXPECT_EQ(Object::metaClass.getClassFlags(), 0);
  // A record built with null as its second argument can't create objects and answers null.
  EXPECT_EQ(record.createInstance(), nullptr);

  PropertyNames collector;
  ClassRegistry classes;
  EXPECT_EQ(classes.enumerateProperties(collector, record), kResultOk);
  // The codes pass through unchanged; 65793 is kInt and kReadOnly joined.
  EXPECT_EQ(collector.rows,
            (std::vector<std::string>{"name:string:769", "parent:Component:2", "count::65793"}));
}

TEST(ClassRegistryTest, MetaClassAnswersItsIdentifiersWithoutCounting) {
  void* out = nullptr;
  EXPECT_EQ(Object::metaClass.queryInterface(MetaClass::iid, &out), kResultOk);
  EXPECT_EQ(out, &Object::metaClass);
  EXPECT_EQ(Object::metaClass.queryInterface(MetaClass::kClassRecordUID, &out), kResultOk);
  // Both calls answer 1 whatever came before, so a static record is not deleted through its count,
  // and the queries above need no release.
  EXPECT_EQ(Object::metaClass.retain(), 1u);
  EXPECT_EQ(Object::metaClass.release(), 1u);
  EXPECT_EQ(Object::metaClass.queryInterface(IObserver::iid, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_STREQ(Object::metaClass.getNamespace(), "QEL");
  EXPECT_STREQ(Object::metaClass.getPersistentName(), "Object");
}

}  // namespace
}  // namespace QEL
