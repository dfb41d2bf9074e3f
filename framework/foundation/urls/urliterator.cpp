#include "foundation/urls/urliterator.h"

#include "foundation/containers/objectlist.h"
#include "foundation/base/ownedpointers.h"
#include "foundation/urls/url.h"

namespace QEL {

UrlIterator::UrlIterator(ObjectList* urls)
    : WrappingIterator(urls != nullptr ? urls->newIterator() : nullptr), list(urls) {
  if (list != nullptr) {
    list->retain();
  }
}

UrlIterator::~UrlIterator() {
  // The list's iterator first, while the list it is registered with lives.
  releaseInner();
  releaseAndClear(list);
}

IUrl* UrlIterator::nextUrl() {
  Object* object = next();
  if (object == nullptr || !object->canCast(Url::metaClass)) {
    return nullptr;
  }
  return static_cast<Url*>(object)->asUrl();
}

}  // namespace QEL
