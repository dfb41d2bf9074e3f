// VectorLibrary: the binding of the DSP vector library (redevevoz), made once
// among the static initialisers before the entry point.
#pragma once

#include "qel/redevevoz.h"

namespace QEL {

class VectorLibrary {
 public:
  static constexpr int kOperationCount = 82;

  // Asks the library to bind every operation of the table, in table order,
  // unless it is bound already. The ready flag is set only when the library
  // is version 1 named "vectorcall" and bound all of them; at the first
  // refusal the binding stops, and entries bound before stay filled.
  static void bind();

  // Whether every operation was bound.
  static bool isReady();

  // The table entry at index, or null outside [0, kOperationCount).
  static const DSP::RedeveVoz::VectorOpTableEntryRaw* getEntry(int index);
};

}  // namespace QEL
