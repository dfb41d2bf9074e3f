// A fixed list of colours made by QELCreatePalette.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qel/palette.h"
#include "qel/refcountedobject.h"

namespace QEL {

class Palette final : public RefCountedObject<IPalette> {
 public:
  explicit Palette(std::vector<uint32_t> colours) : colours_(std::move(colours)) {}

  int countColors() const override;
  bool getColorAt(uint32_t& colour, int index) const override;

 private:
  ~Palette() override = default;

  const std::vector<uint32_t> colours_;
};

}  // namespace QEL
