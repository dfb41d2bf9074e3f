/*
 * Walks an inner iterator one step ahead of the caller, so that done can answer without moving
 * anything. Each move asks select about the children in turn and stops at the first one that
 * yields an object. Nothing is read from the inner iterator until the first call that needs it.
 */
#include "network/serverlist.h"

#include "network/networkitem.h"

namespace Gearbay {

FilteringChildIterator::FilteringChildIterator(QEL::Iterator* innerIterator) : inner(innerIterator) {}

FilteringChildIterator::~FilteringChildIterator() {
  if (inner != nullptr) {
    inner->release();
  }
}

void FilteringChildIterator::advance(bool forward) {
  current = nullptr;
  if (inner == nullptr) {
    return;
  }
  // With children A, X, B and X skipped, the first next returns A while current already moves on
  // to B; the second returns B and leaves current null, which done reports as the end.
  while (QEL::Object* child = forward ? inner->next() : inner->previous()) {
    if (QEL::Object* selected = select(child)) {
      current = selected;
      return;
    }
  }
}

void FilteringChildIterator::ensureStarted() {
  // Not in the constructor: the choice of children is the subclass's.
  if (!started) {
    started = true;
    advance(true);
  }
}

void FilteringChildIterator::first() {
  started = true;
  if (inner != nullptr) {
    inner->first();
  }
  advance(true);
}

void FilteringChildIterator::last() {
  started = true;
  if (inner != nullptr) {
    inner->last();
  }
  advance(false);
}

QEL::Object* FilteringChildIterator::next() {
  ensureStarted();
  QEL::Object* result = current;
  advance(true);
  return result;
}

QEL::Object* FilteringChildIterator::previous() {
  ensureStarted();
  QEL::Object* result = current;
  advance(false);
  return result;
}

QEL::Object* ServerDescriptionIterator::select(QEL::Object* child) const {
  if (child == nullptr || !child->canCast(NetworkItem::metaClass)) {
    return nullptr;
  }
  // No reference is added here, so the pointer is good only while the item's description lives.
  return &static_cast<NetworkItem*>(child)->getDescription();
}

}  // namespace Gearbay
