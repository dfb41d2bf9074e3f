/*
 * Exercises Object's interface lookup, reference counting, class casts, comparison, hashing,
 * property names and change signals, and the helpers that hold counted pointers. An object starts
 * with a count of 1, and a test moves references about and checks the exact number, so a reference
 * gained through new, retain or a counted interface has to be given back before the test ends.
 * Probe makes destruction visible by writing the count its destructor saw into a variable of the
 * test, which must therefore outlive the probe. Further helper classes supply a longer class
 * chain, chosen addresses, property tables and a notification counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/object/interfaceholder.h"
#include "foundation/object/object.h"
#include "foundation/base/ownedpointers.h"

namespace QEL {
namespace {

// Records what its destructor saw.
class Probe : public Object {
  QEL_DECLARE_CLASS(Probe)
 public:
  // Without a pointer the destructor reports nothing, which lets DerivedProbe be created with no
  // arguments.
  explicit Probe(uint32_t* countAtDestruction = nullptr) : seen(countAtDestruction) {}
  ~Probe() override {
    if (seen != nullptr) {
      *seen = getRetainCount();
    }
  }

 private:
  uint32_t* seen;
};
QEL_DEFINE_CLASS(Probe, Object, nullptr);

// Adds one more step to the class chain, DerivedProbe to Probe to Object, so a cast can be tried
// across two levels.
class DerivedProbe : public Probe {
  QEL_DECLARE_CLASS(DerivedProbe)
};
QEL_DEFINE_CLASS(DerivedProbe, Probe, nullptr);

// Reads the count through a bare interface pointer: release answers the count after it has
// dropped, so the pair gives the value from before the call. The object must be alive, with a
// count of at least 1.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

TEST(ObjectInterfaces, IdentityAndCountsOfEveryInterface) {
  Object* object = Object::createInstance();
  void* unknown = nullptr;
  void* subject = nullptr;
  ASSERT_EQ(object->queryInterface(kIUnknownUID, &unknown), kResultOk);
  ASSERT_EQ(object->queryInterface(ISubject::iid, &subject), kResultOk);
  EXPECT_EQ(unknown, subject);
  EXPECT_EQ(unknown, static_cast<void*>(object->asSubject()));
  // One reference from the creation and one from each of the two successful queries.
  EXPECT_EQ(object->getRetainCount(), 3u);

  void* cast = nullptr;
  ASSERT_EQ(object->queryInterface(IObjectCast::iid, &cast), kResultOk);
  EXPECT_EQ(object->getRetainCount(), 3u) << "the cast interface is answered without a reference";
  EXPECT_EQ(static_cast<IObjectCast*>(cast)->castToObject(kObjectClassKey), object);
  // An address that is no class key matches nothing in the class chain, so the cast gives null.
  EXPECT_EQ(static_cast<IObjectCast*>(cast)->castToObject(&cast), nullptr);

  void* observer = nullptr;
  void* script = nullptr;
  ASSERT_EQ(object->queryInterface(IObserver::iid, &observer), kResultOk);
  ASSERT_EQ(object->queryInterface(IScriptObject::iid, &script), kResultOk);
  EXPECT_EQ(object->getRetainCount(), 5u);

  // Every interface shares the one count.
  static_cast<IObserver*>(observer)->release();
  static_cast<IScriptObject*>(script)->release();
  static_cast<IUnknown*>(subject)->release();
  // The count was 5; the releases through observer, script and subject bring it to 2, and this one
  // leaves the creator's reference, given back below.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->release(), 1u);
  object->release();
}

TEST(ObjectInterfaces, UnknownInterfaceAnswersNoInterfaceAndNull) {
  Object* object = Object::createInstance();
  // Starts as a non-null pointer, so the null check below proves that a failed query writes to its
  // output.
  void* out = object;
  EXPECT_EQ(object->queryInterface(makeUID(1, 2, 3, 4, 5), &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->getRetainCount(), 1u);
  object->release();
}

TEST(ObjectLifetime, LastReleaseMarksCountAndDestroys) {
  uint32_t seen = 0;
  auto* probe = new Probe(&seen);
  probe->retain();
  EXPECT_EQ(probe->release(), 1u);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(probe->release(), 0u);
  // The destructor reads the marker and not 0, so the count is overwritten before destruction
  // begins.
  EXPECT_EQ(seen, RefCounted::kDestroyedCount);
}

// Eight threads make 20000 balanced pairs each, 160000 in all. A lost update would leave a count
// other than 1 or destroy the probe early. The creator's reference keeps the count above zero
// meanwhile, and the count is read after the joins, when no thread touches it any more.
TEST(ObjectLifetime, CountsStayExactUnderThreads) {
  uint32_t seen = 0;
  auto* probe = new Probe(&seen);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([probe] {
      for (int i = 0; i < 20000; ++i) {
        probe->retain();
        probe->release();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(probe->getRetainCount(), 1u);
  EXPECT_EQ(seen, 0u);
  probe->release();
  EXPECT_EQ(seen, RefCounted::kDestroyedCount);
}

TEST(ObjectCommonOperations, CastingFollowsTheClassChain) {
  auto* derived = new DerivedProbe;
  EXPECT_TRUE(derived->isClass(DerivedProbe::metaClass));
  // isClass wants the exact class, while canCast also accepts parents.
  EXPECT_FALSE(derived->isClass(Probe::metaClass));
  EXPECT_TRUE(derived->canCast(Probe::metaClass));
  EXPECT_TRUE(derived->canCast(Object::metaClass));

  Object* plain = Object::createInstance();
  EXPECT_FALSE(plain->canCast(Probe::metaClass));

  EXPECT_EQ(castObject<Probe>(derived->asUnknown()), derived);
  EXPECT_EQ(castObject<Probe>(plain->asUnknown()), nullptr);
  EXPECT_EQ(castObject<Probe>(nullptr), nullptr);
  // castObject hands back a borrowed pointer: the successful cast above left the count at 1, so
  // its result must not be released.
  EXPECT_EQ(derived->getRetainCount(), 1u);
  // Two interfaces of one object may have different addresses, so identity is settled by
  // isSameObject and not by comparing the pointers.
  EXPECT_TRUE(isSameObject(derived->asObserver(), derived->asUnknown()));
  EXPECT_FALSE(isSameObject(derived->asObserver(), plain->asUnknown()));
  plain->release();
  derived->release();
}

TEST(ObjectCommonOperations, IdentityComparisonAndClone) {
  Object* a = Object::createInstance();
  Object* b = Object::createInstance();
  EXPECT_TRUE(a->equals(*a));
  EXPECT_FALSE(a->equals(*b));
  EXPECT_EQ(a->compare(*a), 0);
  // Order between distinct objects follows their addresses, which vary from run to run, so the
  // pair is sorted before the signs are checked.
  Object* low = a < b ? a : b;
  Object* high = a < b ? b : a;
  EXPECT_EQ(high->compare(*low), 1);
  EXPECT_EQ(low->compare(*high), -1);

  Object* copy = a->clone();
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->getRetainCount(), 1u);
  EXPECT_TRUE(copy->isClass(Object::metaClass));
  copy->release();
  a->release();
  b->release();
}

// Objects placed at chosen addresses, to pin the hash arithmetic.
class PlacedObject : public Object {
 public:
  using Object::operator new;
  // Declaring an operator new in the class hides the inherited ones, hence the using line above
  // it. This form allocates nothing and returns the given place.
  static void* operator new(size_t, void* place) noexcept { return place; }
  // Runs the destructor without freeing memory. These objects lie in a static array, so they must
  // end here and not through release.
  void destroy() { this->~PlacedObject(); }
};

TEST(ObjectCommonOperations, HashCodeUsesAddressBitsAboveTheLowSix) {
  alignas(64) static unsigned char storage[2 * 1024];
  auto* first = new (storage) PlacedObject;
  // Right behind the first, still inside the same 64-byte block: the two
  // addresses differ only in the low six bits.
  constexpr size_t kBehind = (sizeof(PlacedObject) + alignof(PlacedObject) - 1) / alignof(PlacedObject) *
                             alignof(PlacedObject);
  static_assert(kBehind < 64);
  auto* second = new (storage + kBehind) PlacedObject;
  // 1024 bytes further on is 16 blocks of 64, so the shifted address grows by 16 and the remainder
  // for 512 has to differ.
  auto* third = new (storage + 1024) PlacedObject;
  // A table size of 0 answers 0, so no division by zero takes place.
  EXPECT_EQ(first->getHashCode(0), 0);
  EXPECT_EQ(first->getHashCode(512), second->getHashCode(512));
  EXPECT_NE(first->getHashCode(512), third->getHashCode(512));
  const auto expected = static_cast<int32_t>((reinterpret_cast<uintptr_t>(storage) >> 6) & 0x1FFFFFF) % 512;
  EXPECT_EQ(first->getHashCode(512), expected);
  first->destroy();
  second->destroy();
  third->destroy();
}

// Collects property rows in order.
class RowCollector : public IPropertyCollector {
 public:
  void addPropertyRow(const PropertyRow& row) override { names.emplace_back(row.name); }
  std::vector<std::string> names;
};

class Scripted : public Object {
  QEL_DECLARE_CLASS(Scripted)
};
class MoreScripted : public Scripted {
  QEL_DECLARE_CLASS(MoreScripted)
};
QEL_DEFINE_CLASS(Scripted, Object, nullptr);
QEL_DEFINE_CLASS(MoreScripted, Scripted, nullptr);
// The row with a null name ends the table; no length is passed along with it.
const PropertyRow scriptedRows[] = {{"alpha", PropertyType::kInt, nullptr, nullptr},
                                    {"beta", PropertyType::kString, nullptr, nullptr},
                                    {nullptr, 0, nullptr, nullptr}};
const PropertyRow moreScriptedRows[] = {{"gamma", PropertyType::kBool, nullptr, nullptr},
                                        {nullptr, 0, nullptr, nullptr}};
// The comma expression sets both tables while statics are initialized. It has to stand below the
// class definitions and the rows, since statics of one file are initialized from top to bottom.
[[maybe_unused]] const bool tablesSet = (Scripted::metaClass.setPropertyTable(scriptedRows),
                                         MoreScripted::metaClass.setPropertyTable(moreScriptedRows), true);

TEST(ObjectScripting, PropertyNamesWalkFromTheClassUpItsParents) {
  RowCollector collector;
  Object* plain = Object::createInstance();
  EXPECT_FALSE(plain->getPropertyNames(collector));
  EXPECT_TRUE(collector.names.empty());

  auto* object = new MoreScripted;
  EXPECT_TRUE(object->getPropertyNames(collector));
  // The object's own class comes first and its parent after it, each in table order.
  EXPECT_EQ(collector.names, (std::vector<std::string>{"gamma", "alpha", "beta"}));
  object->release();
  plain->release();
}

// An object that counts its notifications.
class CountingObserver : public Object {
 public:
  ~CountingObserver() override { forgetSignals(); }
  void notify(ISubject* subject, IMessage* message) override {
    ++count;
    lastSubject = subject;
    // A notification may come without a message; the id is then recorded as empty text.
    lastId = message != nullptr ? message->getID() : "";
  }
  int count = 0;
  ISubject* lastSubject = nullptr;
  std::string lastId;
};

TEST(ObjectObservation, SubjectForwardsToTheSignalHandler) {
  Object* subject = Object::createInstance();
  auto* observer = new CountingObserver;
  subject->addObserver(observer->asObserver());
  subject->signalChanged();
  // The count has already risen when signalChanged returns, so delivery is immediate and nothing
  // has to be waited for.
  EXPECT_EQ(observer->count, 1);
  EXPECT_EQ(observer->lastSubject, subject->asSubject());
  EXPECT_EQ(observer->lastId, "changed");
  subject->removeObserver(observer->asObserver());
  subject->signalChanged();
  EXPECT_EQ(observer->count, 1);
  observer->release();
  subject->release();
}

TEST(InterfaceHolding, SettingTheHeldPointerAgainKeepsItAlive) {
  uint32_t seen = 0;
  auto* probe = new Probe(&seen);
  InterfaceHolder holder;
  holder.set(probe->asUnknown());
  probe->release();  // the holder's reference is now the only one
  // The count is 1 here, so a release made first would bring it to 0 and destroy the probe before
  // it could be retained again.
  holder.set(holder.get());
  EXPECT_EQ(seen, 0u) << "retain must come before release";
  EXPECT_EQ(countOf(holder.get()), 1u);
  holder.clear();
  EXPECT_EQ(holder.get(), nullptr);
  EXPECT_EQ(seen, RefCounted::kDestroyedCount);
  holder.clear();  // clearing twice is harmless
}

TEST(InterfaceHolding, HelpersReleaseOnceAndAreNullSafe) {
  uint32_t seen = 0;
  Probe* probe = new Probe(&seen);
  Probe* other = nullptr;
  assignRetained(other, probe);
  // Assigning a pointer to itself must change nothing: the 2 below are the creator's reference and
  // the one in other.
  assignRetained(other, other);
  EXPECT_EQ(probe->getRetainCount(), 2u);
  releaseAndClear(other);
  EXPECT_EQ(other, nullptr);
  // The pointer was nulled by the first call, so this one releases nothing and the count stays at
  // 1.
  releaseAndClear(other);
  EXPECT_EQ(probe->getRetainCount(), 1u);
  releaseAndClear(probe);
  EXPECT_EQ(seen, RefCounted::kDestroyedCount);
  freeMemory(nullptr);
}

}  // namespace
}  // namespace QEL
