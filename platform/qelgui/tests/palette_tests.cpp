// Palettes made by QELCreatePalette.
#include <gtest/gtest.h>

#include <climits>

#include "qel/palette.h"

namespace QEL {
namespace {

// Checks the palette factory and the object it returns, from copying the colours to counting
// references. A palette keeps its own copy of the array; a read by index answers with a bool and
// leaves the out value alone when it refuses. A count of zero gives a valid, empty palette, while
// a negative count, or a null array with a positive count, gives null. The factory hands over one
// reference, which the tests release.
TEST(Palette, HoldsACopyOfTheColoursInOrder) {
  uint32_t colours[] = {0xFF000000u, 0xFFFF0000u, 0x8000FF00u};
  IPalette* palette = QELCreatePalette(colours, 3);
  ASSERT_NE(palette, nullptr);
  colours[1] = 0;  // the caller's array is not the palette's

  EXPECT_EQ(palette->countColors(), 3);
  const uint32_t expected[] = {0xFF000000u, 0xFFFF0000u, 0x8000FF00u};
  for (int index = 0; index < 3; ++index) {
    uint32_t colour = 0;
    ASSERT_TRUE(palette->getColorAt(colour, index));
    EXPECT_EQ(colour, expected[index]) << index;
  }
  EXPECT_EQ(palette->release(), 0u);
}

TEST(Palette, NoColourOutsideTheRange) {
  const uint32_t colours[] = {0xFF123456u, 0xFF654321u};
  IPalette* palette = QELCreatePalette(colours, 2);
  ASSERT_NE(palette, nullptr);
  // Index 2 is the first past two colours; the extremes would expose index arithmetic that
  // overflows.
  for (int index : {-1, 2, 3, INT_MIN, INT_MAX}) {
    uint32_t colour = 0xCAFEBABEu;
    EXPECT_FALSE(palette->getColorAt(colour, index)) << index;
    EXPECT_EQ(colour, 0xCAFEBABEu) << index;
  }
  palette->release();
}

TEST(Palette, EmptyPaletteIsAPalette) {
  const uint32_t colour = 0xFFFFFFFFu;
  for (const uint32_t* colours : {static_cast<const uint32_t*>(nullptr), &colour}) {
    IPalette* palette = QELCreatePalette(colours, 0);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->countColors(), 0);
    uint32_t out = 7;
    EXPECT_FALSE(palette->getColorAt(out, 0));
    EXPECT_EQ(out, 7u);
    palette->release();
  }
}

TEST(Palette, BadArgumentsMakeNoPalette) {
  const uint32_t colour = 0xFFFFFFFFu;
  EXPECT_EQ(QELCreatePalette(&colour, -1), nullptr);
  EXPECT_EQ(QELCreatePalette(nullptr, 1), nullptr);
  EXPECT_EQ(QELCreatePalette(nullptr, INT_MIN), nullptr);
}

TEST(Palette, AnswersItsInterfaceWithAReference) {
  const uint32_t colour = 0xFF0000FFu;
  IPalette* palette = QELCreatePalette(&colour, 1);
  ASSERT_NE(palette, nullptr);

  void* asPalette = nullptr;
  ASSERT_EQ(palette->queryInterface(IPalette::iid, &asPalette), kResultOk);
  EXPECT_EQ(asPalette, palette);
  void* unknown = nullptr;
  ASSERT_EQ(palette->queryInterface(kIUnknownUID, &unknown), kResultOk);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(palette));
  // Starts non-null so that the null afterwards proves the refused query cleared it.
  void* other = palette;
  EXPECT_EQ(palette->queryInterface(makeUID(1, 2, 3, 4, 5), &other), kNoInterface);
  EXPECT_EQ(other, nullptr);

  // One reference from creation and two from the successful queries make three, so the releases
  // answer 2, 1 and 0.
  EXPECT_EQ(palette->release(), 2u);
  EXPECT_EQ(palette->release(), 1u);
  EXPECT_EQ(palette->release(), 0u);
}

}  // namespace
}  // namespace QEL
