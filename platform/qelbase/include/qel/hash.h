// The hash of the system library (qelsystem) that hash tables keyed by bytes use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

// 32-bit MurmurHash3 (x86_32) of size bytes with the seed: well distributed,
// and the same value on every run and in every module, so tables keyed by it
// may be compared across processes. Null data hashes as no bytes.
QEL_EXPORT uint32_t QELHash(const void* data, size_t size, uint32_t seed);
