// The byte stream that documents are read from and written to (memory, files).
#pragma once

#include "qel/base.h"

namespace QEL {

class IByteStream : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7FCAB9B0, 0xE595, 0x4A01, 0x9EF1, 0xA73F22BA89BD);
  // Answered with the same table.
  static constexpr UID kAlternateUID = makeUID(0x4BFCD923, 0xCD79, 0x47FF, 0x8FB4, 0xFE02450B3818);

  enum SeekMode { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

  virtual int read(void* destination, int count) = 0;        // 3: bytes read, 0 at the end
  virtual int write(const void* source, int count) = 0;      // 4: bytes written, -1 on failure
  virtual int tell() = 0;                                    // 5
  virtual bool isSeekable() = 0;                             // 6
  virtual int seek(int offset, int mode) = 0;                // 7: the new position, -1 on failure
  virtual void* getData() = 0;                               // 8: the bytes of an in-memory stream, else null
  virtual int getLength() = 0;                               // 9: -1 when unknown
  virtual bool setLength(int length) = 0;                    // 10
  virtual bool allocate(int size) = 0;                       // 11

 protected:
  ~IByteStream() = default;
};

}  // namespace QEL
