#include "devwatch/manager/enumeratemessage.h"

#include "qel/text.h"

namespace DevWatch {

const QEL::MutableCString& enumerateMessageId() {
  // Points at the process-wide constant text, which is never freed.
  static const QEL::MutableCString id(QELGetConstantCString("enumerate"));
  return id;
}

namespace {
[[maybe_unused]] const QEL::MutableCString& madeAtLoad = enumerateMessageId();
}  // namespace

}  // namespace DevWatch
