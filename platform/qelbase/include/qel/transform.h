// Data transformers (zlib inflate) and the stream that pushes bytes through them.
#pragma once

#include "qel/bytestream.h"

namespace QEL {

// Class of the zlib-format decompressor (deflate with the zlib header, window 15).
constexpr UID kInflateTransformerUID = makeUID(0x0F677662, 0xCDA7, 0x40B0, 0x950A, 0x88B1BFFCC6FB);

class IDataTransformer : public IUnknown {
 public:
  // 7: forgets every state of the previous data, ready for a new one.
  virtual void reset() = 0;

 protected:
  ~IDataTransformer() = default;
};

// Bytes written into it come out transformed on the output stream.
class ITransformStream : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xD3272BCD, 0x7637, 0x41BD, 0x8C54, 0xB6BD3457F8F5);

  // Output beyond this many bytes fails the stream (bounded inflation).
  static constexpr int kDefaultOutputLimit = 64 * 1024 * 1024;

  // 4: the count consumed, -1 once the data is damaged, the output fails or
  // passes the limit.
  virtual int write(const void* source, int count) = 0;
  virtual void setOutput(IByteStream* output) = 0;  // 8: not retained; null detaches
  // 9: 0 when the data ended complete and undamaged, an error result otherwise.
  virtual tresult flush() = 0;
  virtual void setOutputLimit(int bytes) = 0;

 protected:
  ~ITransformStream() = default;
};

}  // namespace QEL

// A new transformer of the class (one reference), or null for an unknown class.
QEL_EXPORT QEL::IDataTransformer* QELCreateDataTransformer(const QEL::UID& classId, int options);
// A new transform stream over the transformer (retained); query it for ITransformStream.
QEL_EXPORT QEL::IUnknown* QELCreateTransformStream(int options, QEL::IDataTransformer* transformer, int mode);
