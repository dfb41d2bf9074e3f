// IServerList: hands out the descriptions of the servers that a list shows,
// and the iterator that walks a component's children for the objects they
// refer to.
#pragma once

#include "foundation/containers/iterator.h"

namespace QEL {
class ObjectNode;
}

namespace Gearbay {

class IServerList : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0x3B6324FC, 0xBA6B, 0x4B85, 0x8147, 0xEA4B8EC289F4);

  // 3: a new iterator (one reference) over the ServerDescriptions, or null.
  virtual QEL::Iterator* newServerIterator() = 0;

 protected:
  ~IServerList() = default;
};

// Wraps an iterator over a component's children and yields, for each child
// of one class, the object that the child refers to; other children and
// children that refer to nothing are skipped.
class FilteringChildIterator : public QEL::Iterator {
 public:
  // Takes over the inner iterator's reference.
  explicit FilteringChildIterator(QEL::Iterator* inner);

  bool done() override {
    ensureStarted();
    return current == nullptr;
  }
  void first() override;
  void last() override;
  QEL::Object* next() override;
  QEL::Object* previous() override;

 protected:
  ~FilteringChildIterator() override;
  // The object the child refers to, or null to skip it.
  virtual QEL::Object* select(QEL::Object* child) const = 0;

 private:
  void ensureStarted();
  void advance(bool forward);

  QEL::Iterator* inner;
  QEL::Object* current = nullptr;
  bool started = false;
};

// The descriptions of the NetworkItems among the children.
class ServerDescriptionIterator final : public FilteringChildIterator {
 public:
  using FilteringChildIterator::FilteringChildIterator;

 protected:
  QEL::Object* select(QEL::Object* child) const override;
};

}  // namespace Gearbay
