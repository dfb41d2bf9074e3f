/*
 * Checks how a server keeps its parameter values on disk: the file's name, when a save is let
 * through, the way back into a new server, and what a damaged file does. StateFileTest points
 * APPDATA at a temporary folder, and a test calls openState() before it expects a save or a
 * restore to work. Tests then move the virtual clock, alter parameters through change() and
 * compare the file's text or the restored tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/data/coredocument.h"
#include "core/settings/coresettingsfile.h"
#include "serverfixture.h"
#include "testsupport/temporaryfolder.h"

namespace servertest {
namespace {

// Name and identifier are joined with a dash and the whole is cut to 255 bytes. In the last case
// 250 + 1 + 9 makes 260, so only "-1234" of the tail remains; with 300 characters the identifier
// is lost entirely. Two dots may stay, since "..-.." is no longer a step to the parent folder.
TEST(DeviceStateFileName, JoinsNameAndIdentifierWithoutCharactersFilesCannotHold) {
  struct Case {
    std::string name, identifier, expected;
  } cases[] = {
      {"Amp/One", "12:34", "Amp_One-12_34"},
      {"a?b*c/d\\e<f>g|h:i\"j\tk\rl\nm", "id", "a_b_c_d_e_f_g_h_i_j_k_l_m-id"},
      {"..", "..", "..-.."},
      {std::string(300, 'x'), "1", std::string(255, 'x')},
      {std::string(250, 'x'), "123456789", std::string(250, 'x') + "-1234"},
  };
  for (const Case& c : cases) EXPECT_EQ(deviceStateFileName(c.name, c.identifier), c.expected) << c.name;
}

// The application-data folder points at a fresh temporary folder.
class StateFileTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    if (const char* old = std::getenv("APPDATA")) saved_ = old;
    setenv("APPDATA", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    // An optional tells a variable that was unset from one that was empty, so each is put back as
    // it was.
    if (saved_)
      setenv("APPDATA", saved_->c_str(), 1);
    else
      unsetenv("APPDATA");
    ServerFixture::TearDown();
  }

  std::string statePath() const { return folder_.path() + "/Orvanto/Amp_One/Amp_One-12_34.settings"; }
  std::string stateText() const {
    std::ifstream in(statePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writing the field alone tells the server nothing; changed() is what marks the parameter for
  // the next save.
  void change(TestParameter& parameter, double value) {
    parameter.real = value;
    parameter.changed();
  }

  TestSupport::TemporaryFolder folder_;
  std::optional<std::string> saved_;
};

TEST_F(StateFileTest, TheStateFileIsNamedAfterTheDevice) {
  server.openState();
  EXPECT_EQ(std::string(server.stateFile()->mainPath().c_str()), statePath());
}

TEST_F(StateFileTest, DeferredSavesWaitForTheSaveIntervalAndForChangesToSettle) {
  server.openState();
  EXPECT_FALSE(server.saveState(true));  // nothing changed
  change(*tree.gain, 2);                 // at 100000
  now() = 102999;
  EXPECT_FALSE(server.saveState(true));  // changed 2999 ms ago
  now() = 103000;
  EXPECT_TRUE(server.saveState(true));
  EXPECT_NE(stateText().find("\"gain\": 2.0"), std::string::npos) << stateText();
  EXPECT_FALSE(server.hasModifiedParameters());

  now() = 104000;
  change(*tree.gain, 3);
  // The change at 104000 is 3999 ms old and has settled, so only the 5000 ms since the save at
  // 103000 hold this one back.
  now() = 107999;  // 4999 ms after the last save
  EXPECT_FALSE(server.saveState(true));
  now() = 108000;
  EXPECT_TRUE(server.saveState(true));

  change(*tree.bass, 0.5);  // an immediate save waits for nothing
  EXPECT_TRUE(server.saveState(false));
  change(*tree.bass, 0.25);
  // A declining device stops even an immediate save. The change stays pending and reaches the file
  // with the deactivation below.
  device.declines = true;
  EXPECT_FALSE(server.saveState(false));
  device.declines = false;
  server.activate(false);  // deactivating saves at once
  EXPECT_FALSE(server.hasModifiedParameters());
  EXPECT_NE(stateText().find("0.25"), std::string::npos);
}

TEST_F(StateFileTest, ASavedStateIsRestoredIntoAFreshTree) {
  server.openState();
  change(*tree.gain, 7);
  tree.voice->setIntValue(9);
  tree.patch->text = "Lead";
  tree.patch->changed();
  change(*tree.bass, 0.125);
  ASSERT_TRUE(server.saveState(false));

  // Built on the same device, so it opens the same state file, while its own tree still holds the
  // defaults.
  CorvelMessageDeviceServer fresh{device, &network, &files};
  TestTree freshTree = buildTestTree(fresh);
  EXPECT_FALSE(fresh.restoreState());  // nothing opened yet
  fresh.openState();
  EXPECT_TRUE(fresh.restoreState());
  EXPECT_EQ(freshTree.gain->real, 7.0);
  EXPECT_EQ(freshTree.voice->integer, 9);
  EXPECT_EQ(freshTree.patch->text, "Lead");
  EXPECT_EQ(freshTree.bass->real, 0.125);
  // Restoring writes the parameters but must not count as a change, or the next save would rewrite
  // what was just read.
  EXPECT_FALSE(fresh.hasModifiedParameters());
  EXPECT_FALSE(fresh.loading());
}

TEST_F(StateFileTest, ADamagedStateFileKeepsTheDefaultsAndStaysUntilARealSave) {
  std::filesystem::create_directories(std::filesystem::path(statePath()).parent_path());
  // The gain is complete before the text breaks off, so a reader that applied values as it went
  // would leave 9.0 instead of the default 0.5.
  const std::string damaged = "{\"amp\": {\"gain\": 9.0, ";
  std::ofstream(statePath(), std::ios::binary) << damaged;
  server.openState();
  EXPECT_FALSE(server.restoreState());
  EXPECT_EQ(tree.gain->real, 0.5);
  // Well past both waits, so the refusal can only come from there being no change to save.
  now() += 60000;
  EXPECT_FALSE(server.saveState(true));
  server.activate(false);
  EXPECT_EQ(stateText(), damaged);

  change(*tree.gain, 4);
  EXPECT_TRUE(server.saveState(false));
  CoreSettingsFile reread;
  // The folder is given as the raw device name, because setPath turns its slash into an underscore
  // itself.
  reread.setPath("Amp/One", "Amp_One-12_34", kCoreJson, 0);
  ASSERT_TRUE(reread.load());
  ASSERT_NE(reread.getObject("amp"), nullptr);
  EXPECT_EQ(reread.getObject("amp")->getFloat("gain"), 4.0);
}

}  // namespace
}  // namespace servertest
