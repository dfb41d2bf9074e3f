// The text forms of numbers written by the text formatter.
#pragma once

#include <cstdint>
#include <string>

namespace QEL::Text {

// Decimal; a width larger than the text pads with zeros after the sign,
// the sign counting towards the width (as printf's "%0*lld").
std::string decimalText(int64_t value, int width);

// Upper-case hexadecimal of the 64-bit two's complement value, padded with
// zeros to width.
std::string hexText(int64_t value, int width);

// decimals < 0: the shortest text that reads back as the same value
// (3.0 gives "3", 0.1 gives "0.1"); otherwise fixed with that many decimals.
// Not-a-number and infinities read "nan", "inf" and "-inf".
std::string doubleText(double value, int decimals);

}  // namespace QEL::Text
