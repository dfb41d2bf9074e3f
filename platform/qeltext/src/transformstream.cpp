/*
 * Feeds each written buffer to an inflate transformer together with the output and limit set at
 * that moment, so a change to either takes effect with the next write; flush then asks the
 * transformer to finish.
 */
#include "transformstream.h"

#include <algorithm>

namespace QEL::Text {

TransformStream::TransformStream(InflateTransformer* transformer) : transformer_(transformer) {}

TransformStream::~TransformStream() { transformer_->release(); }

int TransformStream::write(const void* source, int count) {
  if (count < 0 || (source == nullptr && count > 0)) {
    return -1;
  }
  if (!transformer_->push(source, std::size_t(count), output_, outputLimit_)) {
    return -1;
  }
  return count;
}

// No reference is taken, so the caller keeps the output alive while writes may reach it.
void TransformStream::setOutput(IByteStream* output) { output_ = output; }

tresult TransformStream::flush() { return transformer_->finish() ? kResultOk : kResultFailed; }

void TransformStream::setOutputLimit(int bytes) { outputLimit_ = std::max(bytes, 0); }

}  // namespace QEL::Text

QEL_EXPORT QEL::IUnknown* QELCreateTransformStream(int /*options*/, QEL::IDataTransformer* transformer, int mode) {
  if (transformer == nullptr || mode != QEL::Text::TransformStream::kModeWrite) {
    return nullptr;
  }
  void* own = nullptr;
  // A successful query yields the concrete type and the reference that the new stream takes over
  // and its destructor releases.
  if (transformer->queryInterface(QEL::Text::InflateTransformer::kImplementationUID, &own) != QEL::kResultOk ||
      own == nullptr) {
    return nullptr;  // a transformer of another library: we cannot drive it
  }
  auto* stream = new QEL::Text::TransformStream(static_cast<QEL::Text::InflateTransformer*>(own));
  return static_cast<QEL::ITransformStream*>(stream);
}
