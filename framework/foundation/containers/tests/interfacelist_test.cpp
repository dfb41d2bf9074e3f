/*
 * Pins down who owns which reference as interface pointers go into and out of an InterfaceList,
 * how the list tells one object from another, and how iterators cope with a list that changes or
 * dies under them. The fixture starts with an empty list and makes listeners whose first reference
 * it keeps, so a retain count reads as one for the test plus one for every list entry. Teardown
 * drops the list, then the listeners, and a shared counter shows whether they were really
 * destroyed. The last test checks the same query rules on a ClassFilter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/object/classfilter.h"
#include "foundation/containers/interfacelist.h"
#include "foundation/containers/interfacelistiterator.h"
#include "foundation/tests/failingheap.h"

namespace QEL {
namespace {

// The protected, non-virtual destructor keeps code from deleting an object through this interface;
// lifetime goes through retain and release instead.
class IListener : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x11111111, 0x2222, 0x3333, 0x4444, 0x555555555555);
  virtual void changed() = 0;

 protected:
  ~IListener() = default;
};

class IOtherFace : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x66666666, 0x7777, 0x8888, 0x9999, 0xAAAAAAAAAAAA);
  virtual void other() = 0;

 protected:
  ~IOtherFace() = default;
};

// A listener with two interfaces besides its IUnknown; not a framework object.
class Listener : public RefCounted, public IListener, public IOtherFace {
 public:
  // Without a counter the listener dies unreported, since the destructor checks the pointer for
  // null.
  explicit Listener(int* destroyedCounter = nullptr) : destroyed(destroyedCounter) {}

  // The casts matter: the bases lie at different addresses, and a void pointer keeps no type to
  // adjust by later. IUnknown is answered through RefCounted whichever interface was asked, so two
  // such answers are equal exactly when the object is the same.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IListener::iid) {
      *obj = static_cast<IListener*>(this);
    } else if (interfaceId == IOtherFace::iid) {
      *obj = static_cast<IOtherFace*>(this);
    } else if (interfaceId == kIUnknownUID) {
      *obj = static_cast<RefCounted*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    // Reached on success only; the kNoInterface path has already returned null without a
    // reference, so its caller has nothing to release.
    retain();
    return kResultOk;
  }
  // These two override the functions of all three bases, so a call through either interface
  // changes the one count in RefCounted.
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }
  void changed() override {}
  void other() override {}

  // Tests name the interface they pass, because a Listener reaches IUnknown by several bases and a
  // direct conversion would be ambiguous.
  IListener* asListener() { return this; }
  IOtherFace* asOtherFace() { return this; }

 protected:
  ~Listener() override {
    if (destroyed != nullptr) {
      ++*destroyed;
    }
  }

 private:
  int* destroyed;
};

// Collects the entries in iteration order. The iterator belongs to the caller and is released
// here, while the collected pointers carry no reference and must not be released.
std::vector<IUnknown*> walk(InterfaceList& list) {
  std::vector<IUnknown*> seen;
  InterfaceListIterator* iterator = list.newIterator();
  while (!iterator->done()) {
    seen.push_back(iterator->nextInterface());
  }
  iterator->release();
  return seen;
}

class InterfaceListTest : public ::testing::Test {
 protected:
  // The list goes first so that its references are gone before the test gives up its own. A test
  // that releases the list itself must set the member to null, or it would be released twice here.
  // Only the size of the vector is read after the loop, as its pointers may dangle by then.
  void TearDown() override {
    if (list != nullptr) {
      list->release();
    }
    for (Listener* listener : listeners) {
      listener->release();
    }
    EXPECT_EQ(destroyed, int(listeners.size())) << "every reference the list took was given back";
  }

  // A new listener starts with a count of 1. That reference belongs to the fixture until teardown,
  // so a test releases only what it gained on top.
  Listener* makeListener() {
    listeners.push_back(new Listener(&destroyed));
    return listeners.back();
  }

  int destroyed = 0;
  std::vector<Listener*> listeners;
  InterfaceList* list = new InterfaceList;
};

TEST_F(InterfaceListTest, AnswersItsInterfacesWithAReference) {
  IInterfaceList* asList = nullptr;
  IContainer* asContainer = nullptr;
  IUnknown* unknown = nullptr;
  ASSERT_EQ(queryInterfaceOf(list->asInterfaceList(), &asList), kResultOk);
  ASSERT_EQ(queryInterfaceOf(list->asInterfaceList(), &asContainer), kResultOk);
  ASSERT_EQ(list->queryInterface(kIUnknownUID, reinterpret_cast<void**>(&unknown)), kResultOk);
  EXPECT_EQ(asList, list->asInterfaceList());
  EXPECT_EQ(static_cast<IUnknown*>(asContainer), static_cast<IUnknown*>(asList));
  // One reference from creation plus three successful queries.
  EXPECT_EQ(list->getRetainCount(), 4u);
  asList->release();
  asContainer->release();
  unknown->release();

  IListener* none = nullptr;
  EXPECT_EQ(queryInterfaceOf(list->asInterfaceList(), &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
}

TEST_F(InterfaceListTest, AddKeepsOrderAndTakesOneReferenceEach) {
  Listener* retained = makeListener();
  Listener* handedOver = makeListener();
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(list->getFirst(), nullptr);
  EXPECT_EQ(list->getLast(), nullptr);

  // With true the list retains for itself; with false it takes over a reference the caller already
  // holds. Both ways end at a count of 2, and removeAll gives both back alike.
  ASSERT_TRUE(list->add(retained->asListener(), true));
  handedOver->retain();  // the reference the list takes over
  ASSERT_TRUE(list->add(handedOver->asListener(), false));

  EXPECT_FALSE(list->isEmpty());
  EXPECT_EQ(list->getFirst(), retained->asListener());
  EXPECT_EQ(list->getLast(), handedOver->asListener());
  EXPECT_EQ(retained->getRetainCount(), 2u);
  EXPECT_EQ(handedOver->getRetainCount(), 2u);

  list->removeAll();
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(retained->getRetainCount(), 1u);
  EXPECT_EQ(handedOver->getRetainCount(), 1u);
}

TEST_F(InterfaceListTest, DestroyingTheListReleasesEveryEntry) {
  Listener* listener = makeListener();
  list->add(listener->asListener(), true);
  // One object under two interfaces makes two entries with a reference each: 1 + 2 = 3.
  list->add(listener->asOtherFace(), true);
  EXPECT_EQ(listener->getRetainCount(), 3u);
  list->release();
  list = nullptr;
  EXPECT_EQ(listener->getRetainCount(), 1u);
}

TEST_F(InterfaceListTest, NullIsRefused) {
  EXPECT_FALSE(list->add(nullptr, true));
  EXPECT_TRUE(list->isEmpty());
  EXPECT_FALSE(list->contains(nullptr));
  EXPECT_FALSE(list->remove(nullptr));
}

TEST_F(InterfaceListTest, AddWithoutMemoryLeavesTheReferenceWithTheCaller) {
  Listener* listener = makeListener();
  {
    // The 2 matches the two adds below, both of which must fail. A failed add consumes nothing
    // even when the reference was to be handed over, so the caller still has to release it.
    Testing::FailingHeap failing(2);
    EXPECT_FALSE(list->add(listener->asListener(), true));
    EXPECT_FALSE(list->add(listener->asListener(), false));
  }
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(listener->getRetainCount(), 1u);
}

TEST_F(InterfaceListTest, ContainsMatchesTheObjectThroughAnyOfItsInterfaces) {
  Listener* member = makeListener();
  Listener* stranger = makeListener();
  list->add(member->asListener(), true);

  EXPECT_TRUE(list->contains(member->asListener()));
  // The two pointers differ in address, so a plain comparison would miss; the match comes from
  // asking both for their IUnknown.
  EXPECT_TRUE(list->contains(member->asOtherFace())) << "another interface of the same object";
  EXPECT_FALSE(list->contains(stranger->asListener()));
  EXPECT_EQ(member->getRetainCount(), 2u) << "the identity queries give their references back";
}

TEST_F(InterfaceListTest, RemoveNeedsTheIdenticalPointerAndHandsTheReferenceBack) {
  Listener* listener = makeListener();
  list->add(listener->asListener(), true);

  // Stricter than contains: remove compares the pointer as it was added and does not ask for
  // identity.
  EXPECT_FALSE(list->remove(listener->asOtherFace())) << "the same object through another interface";
  EXPECT_FALSE(list->isEmpty());

  ASSERT_TRUE(list->remove(listener->asListener()));
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(listener->getRetainCount(), 2u) << "remove does not release";
  // Gives up the reference that came back from remove, which leaves the fixture's own for
  // teardown.
  listener->release();
}

TEST_F(InterfaceListTest, IteratorWalksTheEntriesFromTheHead) {
  Listener* a = makeListener();
  Listener* b = makeListener();
  list->add(a->asListener(), true);
  list->add(b->asOtherFace(), true);
  EXPECT_EQ(walk(*list), (std::vector<IUnknown*>{a->asListener(), b->asOtherFace()}));

  IIterator* iterator = list->createIterator();
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(list->getRetainCount(), 1u) << "the iterator holds no reference to the list";
  int steps = 0;
  while (!iterator->done()) {
    // Null here does not mean the end: a listener yields no script object, yet the step still
    // moves on. Loops must therefore test done().
    EXPECT_EQ(iterator->nextObject(), nullptr) << "the entries have no script interface";
    ++steps;
  }
  EXPECT_EQ(steps, 2);
  iterator->release();
}

TEST_F(InterfaceListTest, IteratorSurvivesChangesToTheList) {
  Listener* a = makeListener();
  Listener* b = makeListener();
  Listener* c = makeListener();
  for (Listener* listener : {a, b, c}) {
    list->add(listener->asListener(), true);
  }
  InterfaceListIterator* iterator = list->newIterator();
  // The next entry due is now b, the very one removed below, so the iterator has to be moved on to
  // c by the removal.
  EXPECT_EQ(iterator->nextInterface(), a->asListener());

  // A listener that takes itself out while being notified.
  ASSERT_TRUE(list->remove(b->asListener()));
  b->release();
  EXPECT_EQ(iterator->nextInterface(), c->asListener());

  InterfaceListIterator* second = list->newIterator();
  list->removeAll();
  EXPECT_TRUE(second->done()) << "emptying the list ends every walk";
  // Puts an entry back so that the list is destroyed while not empty and with two iterators
  // outstanding. Both are released after it, which they must survive.
  list->add(a->asListener(), true);
  list->release();
  list = nullptr;
  EXPECT_TRUE(iterator->done());
  EXPECT_EQ(iterator->nextInterface(), nullptr);
  iterator->release();
  second->release();
}

TEST_F(InterfaceListTest, IteratorHandsOutScriptInterfacesOfFrameworkObjects) {
  Object* object = Object::createInstance();
  // Hands the creation reference to the list, so the count stays 1 and teardown destroys the
  // object along with the list. The script pointer from nextObject adds no reference either.
  list->add(object->asSubject(), false);
  IIterator* iterator = list->createIterator();
  IScriptObject* script = iterator->nextObject();
  EXPECT_EQ(script, static_cast<IScriptObject*>(object));
  EXPECT_EQ(object->getRetainCount(), 1u);
  EXPECT_TRUE(iterator->done());
  iterator->release();
}

class AcceptEverything : public ClassFilter {
 public:
  bool matches(const IPlugInClassDescription&) override { return true; }
};

TEST(ClassFilter, AnswersItsFilterInterfaceAndIUnknown) {
  auto* filter = new AcceptEverything;
  IClassFilter* asFilter = nullptr;
  IUnknown* unknown = nullptr;
  ASSERT_EQ(queryInterfaceOf(filter->asClassFilter(), &asFilter), kResultOk);
  ASSERT_EQ(filter->queryInterface(kIUnknownUID, reinterpret_cast<void**>(&unknown)), kResultOk);
  EXPECT_EQ(asFilter, filter->asClassFilter());
  // As in Listener, identity is the IUnknown reached through RefCounted.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<RefCounted*>(filter)));
  EXPECT_EQ(filter->getRetainCount(), 3u);
  asFilter->release();
  unknown->release();

  IInterfaceList* wrong = nullptr;
  EXPECT_EQ(queryInterfaceOf(filter->asClassFilter(), &wrong), kNoInterface);
  // The failed query left no reference behind, so after the two releases above this one is the
  // last and returns 0.
  EXPECT_EQ(filter->release(), 0u);
}

}  // namespace
}  // namespace QEL
