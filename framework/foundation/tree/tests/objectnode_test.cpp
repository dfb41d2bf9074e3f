/*
 * Checks the object tree on a small fixture of recording nodes: path lookup, ownership on
 * insertion and removal, cloning, broadcasting and script access. The nodes append what they are
 * told to one shared log, so a broadcast's reach and order can be compared as a list. The fixture
 * holds only the root's reference and the tree owns the rest, so a test that takes a node out, or
 * retains one, has to release it itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tests/containerfakes.h"
#include "foundation/tests/failingheap.h"
#include "foundation/containers/iterator.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/tree/objectnode.h"

namespace QEL {
namespace {

using Testing::FailingHeap;
using ContainerTesting::FakeMessage;

std::string textOf(const String& text) { return MutableCString::fromString(text).str(); }

// Writes the names of the nodes it is told about into a shared log.
class RecordingNode : public ObjectNode {
  QEL_DECLARE_CLASS(RecordingNode)
 public:
  RecordingNode() = default;
  RecordingNode(const char* name, std::vector<std::string>* sharedLog) : ObjectNode(String(name)), log(sharedLog) {}

  // Logs before it leaves, so the entry is there even when the node takes itself out of the tree.
  void notify(ISubject*, IMessage* message) override {
    if (log != nullptr) {
      log->push_back(textOf(getName()) + ":" + (message != nullptr ? message->getID() : ""));
    }
    if (leaveWhenTold && getParent() != nullptr) {
      // The parent is kept in a local because removeChild clears this node's own link to it.
      ObjectNode* parent = getParent();
      parent->removeChild(this);
      // Does not destroy the node in the middle of its notify, because broadcast holds a reference
      // of its own until all children have been told.
      release();  // the parent's reference, handed back by removeChild
    }
  }

  std::vector<std::string>* log = nullptr;
  bool leaveWhenTold = false;
};
QEL_DEFINE_CLASS(RecordingNode, ObjectNode, nullptr);

// root
// +- a
// |  +- x
// +- b
class ObjectNodeTest : public ::testing::Test {
 protected:
  // The nodes already exist when this body runs. Each addChild hands the node's first reference to
  // its parent, which leaves root as the only one the fixture has to release.
  ObjectNodeTest() {
    EXPECT_TRUE(root->addChild(a));
    EXPECT_TRUE(root->addChild(b));
    EXPECT_TRUE(a->addChild(x));
  }
  ~ObjectNodeTest() override { root->release(); }

  RecordingNode* node(const char* name) { return new RecordingNode(name, &log); }

  // Has to be declared before the nodes, whose initialisers pass its address on.
  std::vector<std::string> log;
  RecordingNode* root = node("root");
  RecordingNode* a = node("a");
  RecordingNode* b = node("b");
  RecordingNode* x = node("x");
};

TEST_F(ObjectNodeTest, PathsWalkNamesAndParents) {
  struct Case {
    ObjectNode* start;
    const char* path;
    ObjectNode* expected;
  };
  // Empty tokens count as steps: "/a", "a//x" and "a/" each contain one, and no child here has an
  // empty name, so they find nothing. "a/x/../../b" goes down to x, back up to root and then to b.
  const Case cases[] = {
      {root, "a/../b", b}, {root, "..", nullptr},  {root, "a/x", x},       {root, "a/x/../../b", b},
      {x, "../../b", b},   {root, "", nullptr},    {root, "c", nullptr},   {root, "a//x", nullptr},
      {root, "/a", nullptr}, {root, "a/", nullptr}, {x, "..", a},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.start->findNodeByPath(String(c.path)), c.expected)
        << "from " << textOf(c.start->getName()) << ": \"" << c.path << "\"";
  }
  // The interface method returns the IObjectNode side of the node, hence the comparison with
  // asNode.
  EXPECT_EQ(root->findChildByPath(String("a/x")), x->asNode());
}

TEST_F(ObjectNodeTest, PathOfANodeNamesItsAncestorsFromTheRoot) {
  String path;
  EXPECT_TRUE(b->getPath(path));
  EXPECT_EQ(textOf(path), "root/b");
  EXPECT_TRUE(x->getPath(path));
  EXPECT_EQ(textOf(path), "root/a/x");

  auto* unnamed = new ObjectNode;
  auto* child = new ObjectNode(String("c"));
  unnamed->addChild(child);
  // The walk up adds the slash in front of c, then meets the missing name and stops.
  EXPECT_FALSE(child->getPath(path));
  EXPECT_EQ(textOf(path), "/c") << "the part built before the nameless node";
  unnamed->release();
}

TEST_F(ObjectNodeTest, AddingAChildThatHasAParentOrWouldMakeACycleIsRefused) {
  // Nothing is ever added to it, so the release at the end frees this node alone.
  auto* other = node("other");
  EXPECT_FALSE(other->addChild(a)) << "a already has a parent";
  EXPECT_EQ(a->getParent(), root);
  EXPECT_FALSE(root->addChild(a)) << "not even twice under the same parent";
  EXPECT_EQ(root->countChildren(), 2);
  EXPECT_FALSE(other->addChild(nullptr));
  EXPECT_FALSE(other->addChild(other)) << "a node under itself";
  // root has no parent and passes that test; only the walk from x over a to root finds the cycle.
  EXPECT_FALSE(x->addChild(root)) << "the root under its own grandchild";
  EXPECT_FALSE(x->insertChild(0, root));
  EXPECT_EQ(root->getParent(), nullptr);
  other->release();
}

TEST_F(ObjectNodeTest, FailedInsertionsLeaveTheChildDetached) {
  auto* c = node("c");
  // With two children the valid positions are 0 to 2, so 3 is one past the last of them.
  EXPECT_FALSE(root->insertChild(3, c));
  EXPECT_EQ(c->getParent(), nullptr);
  EXPECT_FALSE(root->insertChild(-1, c));
  // A full array (ten children) that cannot grow.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(root->addChild(new ObjectNode(String("n"))));
  }
  {
    // Lives only for this block, so the array can grow again for the insertion at the end.
    FailingHeap heap(2);
    EXPECT_FALSE(root->insertChildSorted(c));
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_FALSE(root->addChild(c));
    EXPECT_EQ(c->getParent(), nullptr);
  }
  EXPECT_EQ(c->getRetainCount(), 1u) << "the caller keeps its reference";
  // An index equal to the number of children appends. This success hands c to root, so the test
  // does not release it.
  EXPECT_TRUE(root->insertChild(10, c));
  EXPECT_EQ(root->getChildNode(10), c);
}

TEST_F(ObjectNodeTest, InsertionKeepsPositionsAndSortedOrder) {
  auto* first = node("first");
  EXPECT_TRUE(root->insertChild(0, first));
  EXPECT_EQ(root->getChildNode(0), first);
  EXPECT_EQ(root->getChildNode(1), a);

  auto* sorted = new ObjectNode(String("sorted"));
  std::vector<ObjectNode*> made;
  for (int i = 0; i < 5; ++i) {
    made.push_back(new ObjectNode(String("s")));
  }
  // The nodes share one name and go in out of order, so neither name nor insertion order can
  // produce the result. The loop below expects rising addresses.
  for (int i : {3, 0, 4, 1, 2}) {
    ASSERT_TRUE(sorted->insertChildSorted(made[size_t(i)]));
  }
  for (int i = 1; i < sorted->countChildren(); ++i) {
    EXPECT_LT(sorted->getChildNode(i - 1), sorted->getChildNode(i)) << "ordered by the default comparison";
  }
  sorted->release();
}

TEST_F(ObjectNodeTest, RemovedChildComesBackToTheCallerDetached) {
  EXPECT_TRUE(root->removeChild(a));
  EXPECT_EQ(a->getParent(), nullptr);
  // The one reference left is the one the tree held, and it now belongs to the test.
  EXPECT_EQ(a->getRetainCount(), 1u);
  EXPECT_FALSE(root->removeChild(a));
  EXPECT_FALSE(x->removeChild(a)) << "a node without children";
  EXPECT_EQ(x->getParent(), a) << "its own subtree stays";
  // Frees x too, since a was its only owner.
  a->release();
  EXPECT_EQ(root->getChildNode(0), b);
}

TEST_F(ObjectNodeTest, ChildrenHeldElsewhereForgetAParentThatGoes) {
  // The extra references let these nodes outlive their parents, so their links can be inspected
  // afterwards.
  x->retain();
  b->retain();
  a->retain();
  root->removeAllChildren();
  EXPECT_EQ(root->countChildren(), 0);
  EXPECT_EQ(b->getParent(), nullptr);
  b->release();

  // The last reference to a: its destructor clears x's parent before letting go of x.
  a->release();  // a goes; x is still held here
  EXPECT_EQ(x->getParent(), nullptr);
  EXPECT_EQ(x->getRoot(), x->asNode());
  String path;
  EXPECT_TRUE(x->getPath(path));
  EXPECT_EQ(textOf(path), "x");
  EXPECT_EQ(x->findNodeByPath(String("..")), nullptr);
  x->release();
}

TEST_F(ObjectNodeTest, BroadcastReachesChildrenInOrderAndGoesDeepOnRequest) {
  FakeMessage message("ping");
  root->broadcast(nullptr, &message, false);
  EXPECT_EQ(log, (std::vector<std::string>{"a:ping", "b:ping"}));
  log.clear();
  root->broadcast(nullptr, &message, true);
  // Depth first: x is told right after its parent a and before a's sibling b.
  EXPECT_EQ(log, (std::vector<std::string>{"a:ping", "x:ping", "b:ping"}));
}

TEST_F(ObjectNodeTest, BroadcastSurvivesAChildLeavingWhileTold) {
  a->leaveWhenTold = true;
  FakeMessage message("bye");
  root->broadcast(nullptr, &message, true);
  EXPECT_EQ(root->countChildren(), 1);
  // x is told although a has already left, because the parent is checked only before a's own
  // notify. The snapshot held the last reference to a, so a and x are gone once broadcast returns
  // and must not be used here.
  EXPECT_EQ(log, (std::vector<std::string>{"a:bye", "x:bye", "b:bye"})) << "the sibling after a leaver is told too";
}

TEST_F(ObjectNodeTest, CloneCopiesTheWholeSubtree) {
  // Gives the original a UID first, so that a copy which took it over would fail the comparison
  // below.
  root->getUID();
  auto* copy = static_cast<ObjectNode*>(root->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getParent(), nullptr);
  EXPECT_EQ(textOf(copy->getName()), "root");
  ASSERT_EQ(copy->countChildren(), 2);
  ObjectNode* copiedX = copy->findNodeByPath(String("a/x"));
  ASSERT_NE(copiedX, nullptr);
  EXPECT_NE(copiedX, x);
  // The copied x must hang under the copied a, not point back into the original tree.
  EXPECT_EQ(copiedX->getParent(), copy->getChildNode(0));
  EXPECT_EQ(copy->getChildNode(0)->getParent(), copy);
  EXPECT_NE(copy->getChildNode(1), b);
  EXPECT_EQ(textOf(copy->getChildNode(1)->getName()), "b");
  const UID zero{};
  EXPECT_TRUE(copy->getUID() != root->getUID());
  EXPECT_FALSE(copy->getUID() == zero);
  copy->release();
  EXPECT_EQ(x->getParent(), a) << "the original is untouched";
}

TEST_F(ObjectNodeTest, UIDIsMadeOnceOnRequest) {
  const UID zero{};
  auto* fresh = new ObjectNode;
  IObjectNode* face = fresh->asNode();
  const UID first = face->getUID();
  EXPECT_FALSE(first == zero);
  EXPECT_TRUE(face->getUID() == first);
  EXPECT_FALSE(a->getUID() == first);
  EXPECT_TRUE(face->getClassUID() == *ObjectNode::metaClass.getClassUID());
  fresh->release();
}

TEST_F(ObjectNodeTest, LookupsByNameClassAndIndex) {
  auto* plain = new ObjectNode(String("b"));
  // The children are now plain, a and b, so the name "b" occurs at positions 0 and 2.
  root->insertChild(0, plain);
  EXPECT_EQ(root->findChildByName(String("b")), plain) << "the first child of that name";
  EXPECT_EQ(root->findChildByName(String("B")), nullptr);
  // Skips plain at position 0, which is only an ObjectNode; the search for the base class below
  // accepts it.
  EXPECT_EQ(root->findChildOfClass(RecordingNode::metaClass), a);
  EXPECT_EQ(root->findChildOfClass(ObjectNode::metaClass), plain);
  EXPECT_EQ(textOf(root->nameOf(a)), "a");
  EXPECT_TRUE(root->nameOf(nullptr).isEmpty());

  IObjectNode* face = nullptr;
  ASSERT_EQ(queryInterfaceOf(root->asUnknown(), &face), kResultOk);
  EXPECT_EQ(face->countChildren(), 3);
  EXPECT_EQ(face->getChild(1), a->asNode());
  EXPECT_EQ(face->getChild(3), nullptr);
  EXPECT_EQ(face->findChild(String("a")), a->asNode());
  EXPECT_EQ(face->getParentNode(), nullptr);
  EXPECT_EQ(x->getRoot(), face);
  EXPECT_EQ(x->getParentNode(), a->asNode());
  // Gives back the reference that queryInterface added.
  face->release();
}

TEST_F(ObjectNodeTest, IteratorOverChildren) {
  Iterator* iterator = root->newIterator();
  EXPECT_EQ(iterator->next(), a);
  EXPECT_EQ(iterator->next(), b);
  EXPECT_TRUE(iterator->done());
  iterator->release();

  Iterator* empty = x->newIterator();
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->done());
  EXPECT_EQ(empty->next(), nullptr);
  empty->release();
}

TEST_F(ObjectNodeTest, ScriptFindTakesANameOrAPath) {
  struct Case {
    Variant argument;
    ObjectNode* expected;
  };
  // The number is no path and gives the same null object as a name that is not found.
  const Case cases[] = {{ContainerTesting::textValue("b"), b},
                        {ContainerTesting::textValue("a/x"), x},
                        {ContainerTesting::textValue("nothing"), nullptr},
                        {ContainerTesting::intValue(1), nullptr}};
  for (const Case& c : cases) {
    FakeMessage call("find", {c.argument});
    Variant result;
    ASSERT_TRUE(root->invokeMethod(result, call));
    EXPECT_EQ(result.valueType(), VariantRecord::kObject);
    // The result holds no reference, so dropping it leaves the tree's counts alone.
    EXPECT_FALSE(result.isOwning());
    EXPECT_EQ(castObject<ObjectNode>(result.object), c.expected);
  }
  FakeMessage other("findAll");
  Variant result;
  // A name the node does not know goes on to Object, which reports it as not handled.
  EXPECT_FALSE(root->invokeMethod(result, other));
  const MethodRow* methods = ObjectNode::metaClass.getMethodTable();
  ASSERT_NE(methods, nullptr);
  EXPECT_STREQ(methods[0].name, "find");
  EXPECT_STREQ(methods[0].returnType, "ObjectNode");
}

TEST(ObjectNodeCreation, MadeByNameWithTheEmptyName) {
  Object* made = ObjectNode::metaClass.createObject();
  ASSERT_NE(made, nullptr);
  auto* node = castObject<ObjectNode>(made->asUnknown());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->getName().isEmpty());
  EXPECT_EQ(node->countChildren(), 0);
  made->release();
}

}  // namespace
}  // namespace QEL
