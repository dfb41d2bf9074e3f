/*
 * Tests two lookups made for a listed server: whether its version suits the revision its class
 * names, and which theme image it is shown with. Both run tables of cases against classes or
 * images set up for the test alone, with a trace that tells which row failed.
 */
#include <gtest/gtest.h>

#include "controlpanels/classrevision.h"
#include "controlpanels/servericon.h"
#include "controlpanels/tests/controlpaneltesting.h"

namespace Gearbay {
namespace {

using namespace ControlPanelTesting;

TEST(ClassRevision, AClassThatNamesARevisionShowsOnlyServersOfThatVersion) {
  RegisteredDeviceClasses classes({
      {deviceClass(1), "MetaClass", "Revision 3", {{"Class:Revision", int64_t{3}}}},
      {deviceClass(2), "MetaClass", "No revision"},
      {deviceClass(3), "MetaClass", "Text revision", {{"Class:Revision", "3"}}},
  });
  QEL::IPlugInManager* manager = QELGetPlugInManager();
  const QEL::IPlugInClassDescription* revision3 = manager->getClassDescription(deviceClass(1));
  const QEL::IPlugInClassDescription* unnamed = manager->getClassDescription(deviceClass(2));
  const QEL::IPlugInClassDescription* textual = manager->getClassDescription(deviceClass(3));
  ASSERT_NE(revision3, nullptr);
  ASSERT_NE(unnamed, nullptr);
  ASSERT_NE(textual, nullptr);

  // The version's leading whole number has to equal the revision: "3.7" and "03" both read as 3
  // and match, while "-3", "beta" and an empty version do not.
  const struct {
    const char* version;
    bool withRevision3;
  } cases[] = {
      {"3", true}, {"4", false}, {"3.7", true}, {"", false}, {"beta", false}, {"03", true}, {"-3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(isRevisionCompatible(*revision3, text(c.version)), c.withRevision3);
    EXPECT_TRUE(isRevisionCompatible(*unnamed, text(c.version))) << "no revision: always compatible";
  }
  // A revision that is no number reads as 0, as does a version without one.
  EXPECT_TRUE(isRevisionCompatible(*textual, text("")));
  // The revision given as the text "3" counts as 0, so version 3 differs from it although the two
  // look alike.
  EXPECT_FALSE(isRevisionCompatible(*textual, text("3")));
}

TEST(ServerIcon, TheClassIconComesFirstThenTheCategoryIcon) {
  const QEL::UID id = deviceClass(9);
  // The rows go from the most specific image to the most general: category, sub-category and name,
  // then category and sub-category, then the category alone. An unmapped server category leaves
  // the sub-category's part out of the image name, as the "XYZ" row shows, and an image of the
  // other sub-category is passed over, as in the first "MID" row.
  const struct {
    const char* serverCategory;
    std::vector<std::string> themeImages;
    const char* expected;  // null: none
  } cases[] = {
      {"AUD", {"ClassIcon:ControlPanel:AudioDevice:Amp 1", "ClassIcon:ControlPanel:AudioDevice"},
       "ClassIcon:ControlPanel:AudioDevice:Amp 1"},
      {"AUD", {"ClassIcon:ControlPanel:AudioDevice", "ClassIcon:ControlPanel"}, "ClassIcon:ControlPanel:AudioDevice"},
      {"MID", {"ClassIcon:ControlPanel:AudioDevice", "ClassIcon:ControlPanel"}, "ClassIcon:ControlPanel"},
      {"MID", {"ClassIcon:ControlPanel:MidiDevice:Amp 1"}, "ClassIcon:ControlPanel:MidiDevice:Amp 1"},
      {"XYZ", {"ClassIcon:ControlPanel:Amp 1", "ClassIcon:ControlPanel"}, "ClassIcon:ControlPanel:Amp 1"},
      {"AUD", {"Other"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.serverCategory) + " " + (c.expected != nullptr ? c.expected : "none"));
    // Each case has its own theme, so an image from an earlier row cannot satisfy a later one.
    CurrentTheme theme(c.themeImages);
    ASSERT_NE(theme.theme, nullptr);
    QEL::IImage* expected = c.expected != nullptr ? theme.image(c.expected) : nullptr;
    // Compares image pointers, so the very image the theme holds under that name must come back.
    EXPECT_EQ(findServerIcon(id, text("Amp 1"), text(c.serverCategory)), expected);
  }
}

}  // namespace
}  // namespace Gearbay
