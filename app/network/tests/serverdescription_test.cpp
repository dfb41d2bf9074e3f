#include <gtest/gtest.h>

#include "network/serverdescription.h"

namespace Gearbay {
namespace {

TEST(ServerDescription, StartsEmpty) {
  ServerDescription* description = ServerDescription::createInstance();
  EXPECT_EQ(description->getServerId(), 0);
  description->release();
}

}  // namespace
}  // namespace Gearbay
