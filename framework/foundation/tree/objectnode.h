// ObjectNode: a named node of the object tree, owning its children in order.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class Iterator;
class ObjectArray;

class IObjectNode : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xDD45C0C2, 0x0903, 0x4648, 0x9AA0, 0xCB89E5A6CD02);

  virtual String getName() const = 0;                                // 3
  virtual const UID& getUID() = 0;                                   // 4: made on first request
  virtual const UID& getClassUID() const = 0;                        // 5
  virtual IObjectNode* getParentNode() const = 0;                    // 6
  virtual IObjectNode* getRoot() = 0;                                // 7
  virtual int countChildren() const = 0;                             // 8
  virtual IObjectNode* getChild(int index) const = 0;                // 9
  virtual IObjectNode* findChild(const String& name) const = 0;      // 10
  // 12: the names from the root down, joined by "/"; false when a node on
  // the way has no name (out then holds the part built so far).
  virtual bool getPath(String& out) const = 0;
  // 13: "/"-separated names, ".." for the parent; null when a step finds nothing.
  virtual IObjectNode* findChildByPath(const String& path) const = 0;

 protected:
  ~IObjectNode() = default;
};

// A node owns its children (one reference each) and points at its parent
// without a reference. A child that someone else still holds when its
// parent goes is left detached, never pointing at the dead parent.
class ObjectNode : public Object, public IObjectNode {
  QEL_DECLARE_CLASS(ObjectNode)
 public:
  ObjectNode() = default;
  explicit ObjectNode(const String& name) : nodeName(name) {}
  // Shares the name and clones the whole subtree; the copy has no parent
  // and a UID of its own.
  ObjectNode(const ObjectNode& other);

  Object* clone() const override;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  bool invokeMethod(Variant& result, IMessage& call) override;

  // IObjectNode
  String getName() const override { return nodeName; }
  const UID& getUID() override;
  const UID& getClassUID() const override;
  IObjectNode* getParentNode() const override { return parentNode; }
  IObjectNode* getRoot() override;
  int countChildren() const override;
  IObjectNode* getChild(int index) const override;
  IObjectNode* findChild(const String& name) const override { return findChildByName(name); }
  bool getPath(String& out) const override;
  IObjectNode* findChildByPath(const String& path) const override { return findNodeByPath(path); }

  // 16: over the children in order; an empty iterator without children.
  virtual Iterator* newIterator() const;
  // 17: false for null, for a child that has a parent and for this node or
  // one of its ancestors (a cycle). Takes over the caller's reference on
  // success; on false the reference stays with the caller.
  virtual bool addChild(ObjectNode* child);
  // 18: as addChild, at index (0 to the number of children).
  virtual bool insertChild(int index, ObjectNode* child);
  // 19: as addChild, before the first child that compares greater.
  virtual bool insertChildSorted(ObjectNode* child);
  // 20: the child's reference passes to the caller; it is detached.
  virtual bool removeChild(ObjectNode* child);
  // 21: detaches and releases every child.
  virtual void removeAllChildren();
  // 22: the first child of the class or a subclass.
  virtual ObjectNode* findChildOfClass(const MetaClass& record) const;
  // 23: the first child with the name (exact, case-sensitive).
  virtual ObjectNode* findChildByName(const String& name) const;
  // 24: the node's name; the empty string for null.
  virtual String nameOf(const ObjectNode* node) const;
  // 25: each child in order gets notify (subject, message); with deep set,
  // then also its own children, depth first.
  virtual void broadcast(ISubject* subject, IMessage* message, bool deep);

  ObjectNode* getParent() const { return parentNode; }
  ObjectNode* getChildNode(int index) const;
  ObjectNode* findNodeByPath(const String& path) const;

  IObjectNode* asNode() { return this; }

 protected:
  ~ObjectNode() override;

 private:
  // Common to the three ways of adopting a child: insert places the child
  // into the children once its parent is set.
  template <class Insert>
  bool adopt(ObjectNode* child, Insert insert);
  bool isSelfOrAncestor(const ObjectNode* node) const;
  // Children forget this node before they are released.
  void detachChildren();

  String nodeName;
  UID uid{};
  ObjectNode* parentNode = nullptr;
  ObjectArray* children = nullptr;
};

}  // namespace QEL
