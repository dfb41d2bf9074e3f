// Published names, categories and flags. Listeners split a published name at
// its last "/" into name and version; the table checks that split too.
#include <gtest/gtest.h>

#include <string>

#include "devices/publishedserver.h"
#include "hostinterfaces/fourcc.h"

namespace {

using namespace Gearbay;

TEST(PublishedServer, NamesCarryTheVersionOnlyWhenAllowedAndSplitBackWhole) {
  struct Case {
    const char* deviceName;
    int32_t version;
    uint32_t deviceFlags;
    std::string published;
    std::string nameAfterSplit;
    std::string versionAfterSplit;
  };
  const Case cases[] = {
      {"Halbrin LTX", 260, 0x1, "Halbrin LTX/260", "Halbrin LTX", "260"},
      {"Halbrin LTX", 260, 0x2, "Halbrin LTX", "Halbrin LTX", ""},
      {"Halbrin LTX", 0, 0x1, "Halbrin LTX", "Halbrin LTX", ""},
      {"Halbrin LTX", -3, 0x1, "Halbrin LTX", "Halbrin LTX", ""},
      {"Pellor I/O", 5, 0x1, "Pellor I/O/5", "Pellor I/O", "5"},
      {"Pellor I/O", 0, 0x1, "Pellor I/O/", "Pellor I/O", ""},
      {"", 7, 0x1, "/7", "", "7"},
      {nullptr, 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string published = PublishedServer::name(c.deviceName, c.version, c.deviceFlags);
    EXPECT_EQ(published, c.published);
    size_t slash = published.rfind('/');
    std::string name = slash == std::string::npos ? published : published.substr(0, slash);
    std::string version = slash == std::string::npos ? "" : published.substr(slash + 1);
    EXPECT_EQ(name, c.nameAfterSplit) << c.published;
    EXPECT_EQ(version, c.versionAfterSplit) << c.published;
  }
}

TEST(PublishedServer, CategoryAndFlags) {
  EXPECT_STREQ(PublishedServer::category(Host::kMidiDeviceType), "MID");
  EXPECT_STREQ(PublishedServer::category(Host::kAudioDeviceType), "AUD");
  EXPECT_STREQ(PublishedServer::category(0), "AUD");

  // The state's low four bits give way to the description's.
  EXPECT_EQ(PublishedServer::flags(0x10F, 0x12), 0x102);
  // A busy device is published busy, never as a demo server (0x4000).
  EXPECT_EQ(PublishedServer::flags(0x4000, 2), int32_t(PublishedServer::kBusyFlag | 2));
  EXPECT_EQ(PublishedServer::changedFlags(0x4001, 0x12), PublishedServer::kBusyFlag | 0x13);
}

}  // namespace
