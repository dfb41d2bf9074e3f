/*
 * Keeps a tree of named nodes in which a parent owns its children through an array made on the
 * first insertion, while a child points back without a reference. The three insertion methods go
 * through adopt, which refuses a second parent or a cycle, so a walk up parentNode ends at a root.
 * Taking children out clears their parentNode: removeChild does it after the array gives the child
 * up, detachChildren before the array lets go of them all. Path lookup, script calls and broadcast
 * rest on these links.
 */
#include "foundation/tree/objectnode.h"

#include <cstring>
#include <vector>

#include "foundation/containers/arrayiterator.h"
#include "foundation/containers/objectarray.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/text/variant.h"
#include "qel/system.h"

namespace QEL {

QEL_DEFINE_CLASS(ObjectNode, Object, nullptr);

namespace {

const MethodRow objectNodeMethods[] = {{"find", "childName: string", "ObjectNode"}, {nullptr, nullptr, nullptr}};
// Runs during static initialisation, which follows the order of definitions in a file, so this has
// to stay below the class definition whose metaClass it fills.
[[maybe_unused]] const bool objectNodeMethodsSet = (ObjectNode::metaClass.setMethodTable(objectNodeMethods), true);

constexpr UID kZeroUID{};

// The cast needs no check because adopt is the only way into the array and takes nothing but
// ObjectNodes.
ObjectNode* nodeAt(const ObjectArray* array, int index) {
  return array != nullptr ? static_cast<ObjectNode*>(array->at(index)) : nullptr;
}

}  // namespace

ObjectNode::ObjectNode(const ObjectNode& other) : Object(other), IObjectNode(), nodeName(other.nodeName) {
  Iterator* iterator = other.newIterator();
  if (iterator == nullptr) {
    return;
  }
  while (!iterator->done()) {
    Object* child = iterator->next();
    Object* copy = child != nullptr ? child->clone() : nullptr;
    if (copy == nullptr) {
      continue;
    }
    // addChild takes over the copy's reference only on success, so a refused copy has to be
    // released here.
    if (!copy->canCast(ObjectNode::metaClass) || !addChild(static_cast<ObjectNode*>(copy))) {
      copy->release();
    }
  }
  iterator->release();
}

ObjectNode::~ObjectNode() {
  // Has to come before the release, after which some of the children may no longer exist.
  detachChildren();
  releaseAndClear(children);
}

Object* ObjectNode::clone() const { return new ObjectNode(*this); }

tresult ObjectNode::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IObjectNode::iid) {
    *obj = static_cast<IObjectNode*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool ObjectNode::invokeMethod(Variant& result, IMessage& call) {
  if (std::strcmp(call.getID(), "find") == 0) {
    const VariantRecord& argument = call.getArg(0);
    // An argument that is not a string becomes an empty path, for which findNodeByPath returns
    // null.
    const String path(argument.valueType() == VariantRecord::kString ? argument.string : nullptr);
    ObjectNode* found = findNodeByPath(path);
    // The result only borrows the node and does not keep it alive. A failed search still counts as
    // a handled call and yields a null object.
    result.setObject(found != nullptr ? found->asUnknown() : nullptr, false);
    return true;
  }
  return Object::invokeMethod(result, call);
}

const UID& ObjectNode::getUID() {
  if (uid == kZeroUID) {
    QELCreateUID(&uid);
  }
  return uid;
}

const UID& ObjectNode::getClassUID() const { return *getTypeInfo().getClassUID(); }

IObjectNode* ObjectNode::getRoot() {
  ObjectNode* node = this;
  while (node->parentNode != nullptr) {
    node = node->parentNode;
  }
  return node;
}

int ObjectNode::countChildren() const { return children != nullptr ? children->count() : 0; }

ObjectNode* ObjectNode::getChildNode(int index) const { return nodeAt(children, index); }

IObjectNode* ObjectNode::getChild(int index) const {
  ObjectNode* child = getChildNode(index);
  return child != nullptr ? child->asNode() : nullptr;
}

bool ObjectNode::getPath(String& out) const {
  String path;
  // Builds from this node upwards, putting each name in front: x, then a/x, then root/a/x. The
  // slash goes in before the name is tested, so a nameless parent of c leaves /c in out.
  for (const ObjectNode* node = this; node != nullptr; node = node->parentNode) {
    if (!path.isEmpty()) {
      String joined("/");
      path = joined.append(path);
    }
    if (node->nodeName.isEmpty()) {
      out = path;
      return false;
    }
    String joined(node->nodeName);
    path = joined.append(path);
  }
  out = path;
  return true;
}

// Takes one step per token, up for ".." and otherwise down by name: from x, "../../b" visits a,
// root and b. A step above the root or to an unknown name makes node null, which ends the loop
// with tokens left over.
ObjectNode* ObjectNode::findNodeByPath(const String& path) const {
  if (path.isEmpty()) {
    return nullptr;
  }
  const String separator("/");
  IStringTokenizer* parts = path.object()->split(separator.object(), 0);
  if (parts == nullptr) {
    return nullptr;
  }
  const String parent("..");
  auto* node = const_cast<ObjectNode*>(this);
  while (node != nullptr && !parts->done()) {
    IStringObject* token = parts->nextToken();
    if (token == nullptr) {
      node = nullptr;
      break;
    }
    // The token's reference passes to part, so the loop never releases the token itself.
    const String part = String::takeOver(token);
    node = part == parent ? node->parentNode : node->findChildByName(part);
  }
  parts->release();
  return node;
}

Iterator* ObjectNode::newIterator() const {
  if (children != nullptr) {
    return children->newIterator();
  }
  return new ArrayIterator(nullptr);
}

bool ObjectNode::isSelfOrAncestor(const ObjectNode* node) const {
  for (const ObjectNode* step = this; step != nullptr; step = step->parentNode) {
    if (step == node) {
      return true;
    }
  }
  return false;
}

template <class Insert>
bool ObjectNode::adopt(ObjectNode* child, Insert insert) {
  // The walk starts at this node, so adding a node to itself is refused as well as adding an
  // ancestor.
  if (child == nullptr || child->parentNode != nullptr || isSelfOrAncestor(child)) {
    return false;
  }
  if (children == nullptr) {
    children = new ObjectArray;
    if (children == nullptr) {
      return false;
    }
    children->setOwning(true);
  }
  // Set before the insertion and undone if that fails, so a refused child is as detached as it
  // came and can be offered again.
  child->parentNode = this;
  if (!insert(*children, child)) {
    child->parentNode = nullptr;
    return false;
  }
  return true;
}

bool ObjectNode::addChild(ObjectNode* child) {
  return adopt(child, [](ObjectArray& array, ObjectNode* node) { return array.add(node); });
}

bool ObjectNode::insertChild(int index, ObjectNode* child) {
  return adopt(child, [index](ObjectArray& array, ObjectNode* node) { return array.insertAt(index, node); });
}

bool ObjectNode::insertChildSorted(ObjectNode* child) {
  return adopt(child, [](ObjectArray& array, ObjectNode* node) { return array.addSorted(node); });
}

bool ObjectNode::removeChild(ObjectNode* child) {
  if (children == nullptr || child == nullptr || !children->remove(child)) {
    return false;
  }
  child->parentNode = nullptr;
  return true;
}

void ObjectNode::removeAllChildren() {
  if (children != nullptr) {
    detachChildren();
    children->removeAll();
  }
}

void ObjectNode::detachChildren() {
  const int total = countChildren();
  for (int i = 0; i < total; ++i) {
    if (ObjectNode* child = getChildNode(i)) {
      child->parentNode = nullptr;
    }
  }
}

ObjectNode* ObjectNode::findChildOfClass(const MetaClass& record) const {
  const int total = countChildren();
  for (int i = 0; i < total; ++i) {
    ObjectNode* child = getChildNode(i);
    if (child != nullptr && child->canCast(record)) {
      return child;
    }
  }
  return nullptr;
}

ObjectNode* ObjectNode::findChildByName(const String& name) const {
  const int total = countChildren();
  for (int i = 0; i < total; ++i) {
    ObjectNode* child = getChildNode(i);
    if (child != nullptr && child->nodeName == name) {
      return child;
    }
  }
  return nullptr;
}

String ObjectNode::nameOf(const ObjectNode* node) const { return node != nullptr ? node->nodeName : String(); }

// The children are told from a retained snapshot: a child's notify may
// remove it or a sibling, or add children, and no sibling may be skipped for
// it. A child that a sibling took out of this node before its turn is not
// told; one added meanwhile waits for the next broadcast.
void ObjectNode::broadcast(ISubject* subject, IMessage* message, bool deep) {
  const int total = countChildren();
  if (total == 0) {
    return;
  }
  std::vector<ObjectNode*> snapshot;
  snapshot.reserve(size_t(total));
  for (int i = 0; i < total; ++i) {
    if (ObjectNode* child = getChildNode(i)) {
      child->retain();
      snapshot.push_back(child);
    }
  }
  for (ObjectNode* child : snapshot) {
    // Tested only before notify: a child that leaves during its own notify still has its subtree
    // told when deep is set.
    if (child->getParent() == this) {
      child->notify(subject, message);
      if (deep) {
        child->broadcast(subject, message, true);
      }
    }
  }
  for (ObjectNode* child : snapshot) {
    child->release();
  }
}

}  // namespace QEL
