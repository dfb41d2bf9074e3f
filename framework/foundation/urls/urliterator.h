// UrlIterator: walks a list of Urls that it keeps alive.
#pragma once

#include "foundation/containers/wrappingiterator.h"

namespace QEL {

class IUrl;
class ObjectList;

// Hands out the Urls of a list (as Objects through next, as their script
// interface through the iterator interface, as IUrl through nextUrl). It
// holds a reference to the list, so it can be passed on alone.
class UrlIterator : public WrappingIterator {
 public:
  // Retains the list; null: done at once.
  explicit UrlIterator(ObjectList* urls);

  // The next Url, then one step on; null at the end. No reference added.
  IUrl* nextUrl();

 protected:
  ~UrlIterator() override;

 private:
  ObjectList* list;
};

}  // namespace QEL
