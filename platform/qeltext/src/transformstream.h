// The stream that pushes written bytes through an inflate transformer into
// an output stream as they arrive.
#pragma once

#include "inflatetransformer.h"
#include "qel/refcountedobject.h"
#include "qel/transform.h"

namespace QEL::Text {

class TransformStream final : public RefCountedObject<ITransformStream> {
 public:
  static constexpr int kModeWrite = 1;

  // Takes over one reference to the transformer.
  explicit TransformStream(InflateTransformer* transformer);

  int write(const void* source, int count) override;
  void setOutput(IByteStream* output) override;
  tresult flush() override;
  // A negative limit allows no output at all.
  void setOutputLimit(int bytes) override;

 private:
  ~TransformStream() override;

  InflateTransformer* transformer_;
  IByteStream* output_ = nullptr;
  int outputLimit_ = kDefaultOutputLimit;
};

}  // namespace QEL::Text
