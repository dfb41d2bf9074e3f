// Variant::parse: the type the text decides, and the reference the variant
// ends up holding.
#include <gtest/gtest.h>

#include "foundation/text/variant.h"

namespace QEL {
namespace {

uint32_t countOf(IUnknown* object) {
  object->retain();
  return object->release();
}

// A counted object of its own, unlike the shared constant strings.
String privateString(const char* text) { return String(text, kEncodingAscii); }

TEST(VariantParse, NumbersBecomeNumbersAndOtherTextAnOwnedString) {
  Variant v;
  v.parse(privateString("-12"));
  EXPECT_EQ(v.type, Variant::kInt);
  EXPECT_EQ(v.intValue, -12);

  v.parse(privateString("2.5e1"));
  EXPECT_EQ(v.type, Variant::kFloat);
  EXPECT_DOUBLE_EQ(v.floatValue, 25.0);

  const String text = privateString("12abc");
  const uint32_t alone = countOf(text.object());
  v.parse(text);
  EXPECT_EQ(v.valueType(), Variant::kString);
  EXPECT_TRUE(v.isOwning());
  EXPECT_EQ(v.string, text.object());
  EXPECT_EQ(countOf(text.object()), alone + 1) << "exactly one reference for the variant";
  v.clear();
  EXPECT_EQ(countOf(text.object()), alone);
}

TEST(VariantParse, ReleasesWhatTheVariantHeldBefore) {
  const String held = privateString("held");
  const uint32_t alone = countOf(held.object());
  Variant v;
  v.setString(held);
  ASSERT_EQ(countOf(held.object()), alone + 1);

  v.parse(privateString("7"));
  EXPECT_EQ(countOf(held.object()), alone);
  EXPECT_EQ(v.type, Variant::kInt);
  EXPECT_EQ(v.intValue, 7);
}

}  // namespace
}  // namespace QEL
