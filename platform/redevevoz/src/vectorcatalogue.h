// The operations this library knows, in catalogue order, with the code it
// carries for them.
#pragma once

namespace DSP::RedeveVoz {

class VectorCatalogue {
 public:
  static constexpr int kOperationCount = 82;

  struct Row {
    const char* name;
    void (*function)();  // null when this build carries no code for it
  };

  // The operation's place in the catalogue, or -1 for an unknown (or null) name.
  static int find(const char* name);
  // index must lie in [0, kOperationCount).
  static const Row& row(int index);
};

}  // namespace DSP::RedeveVoz
