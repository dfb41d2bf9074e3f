// The zlib-format decompressor (deflate with the zlib header, window 15).
// It keeps everything about the data being inflated, so that reset() makes
// every transform stream over it ready for the next data.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "qel/refcountedobject.h"
#include "qel/transform.h"

namespace QEL::Text {

class InflateTransformer final : public RefCountedObject<IDataTransformer> {
 public:
  // Private to this library: a transform stream asks for it to tell our
  // transformers from foreign ones, and gets the object itself.
  static constexpr UID kImplementationUID = makeUID(0xA733A4A3, 0x3BFB, 0x46E5, 0x88C3, 0x1B66251BE63E);

  // Null when zlib cannot start.
  static InflateTransformer* create();

  void reset() override;

  // Inflates the bytes and writes what comes out to output. False, now and
  // for every later call until reset, once the data is damaged, continues
  // after its end, the output fails or the data since the last reset
  // inflates to more than outputLimit bytes.
  bool push(const void* source, std::size_t count, IByteStream* output, int64_t outputLimit);
  // Whether the data ended complete and undamaged; data that has not ended
  // counts as cut short, which is final as well.
  bool finish();

 protected:
  void* otherInterface(const UID& requested) override;

 private:
  enum class State { Inflating, Ended, Failed };

  InflateTransformer() = default;
  ~InflateTransformer() override;

  bool fail();
  bool deliver(const unsigned char* bytes, std::size_t count, IByteStream* output, int64_t outputLimit);

  z_stream zlib_{};
  State state_ = State::Inflating;
  int64_t produced_ = 0;
};

}  // namespace QEL::Text
