// What the start-and-quit runs share: a theme folder with the application's
// forms, resources as files, the user settings in a folder of the test's
// own, and an event loop that never sleeps.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/application/application.h"
#include "app/components/rootcomponent.h"
#include "foundation/urls/url.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/systemservice.h"
#include "testsupport/temporaryfolder.h"

namespace QEL::EndToEnd {

// The path goes in as a folder (kFolder), so callers pass directories, as the constructor and
// theme() below do.
inline Url folderUrl(const std::string& path) {
  Url url;
  url.fromPosixPath(path.c_str(), IUrlBase::kFolder);
  return url;
}

inline constexpr const char* kTheme = R"(<Theme name="e2e">
  <Form name="MainWindow" title="$APPNAME" width="800" height="600">
    <View class="Label" name="status" title="Ready"/>
  </Form>
  <Form name="AboutApplication" title="About $APPNAME" width="400" height="300">
    <View class="Button" name="ok" title="OK" result="1"/>
  </Form>
</Theme>)";

// The Quit item names its command by category and name, File and Quit, the pair that kCommands
// declares; rename it in both places.
inline constexpr const char* kMenuBar = R"(<MenuBar>
  <Menu name="File" title="File">
    <Menu name="applicationMenu" title="$APPNAME"/>
    <Separator/>
    <MenuItem title="Quit" category="File" command="Quit"/>
  </Menu>
</MenuBar>)";

inline constexpr const char* kAppMenu = R"(<Menu>
  <MenuItem title="About $APPNAME" category="Help" command="About"/>
</Menu>)";

// Binds Ctrl+Q to File/Quit, the same command the menu item in kMenuBar names.
inline constexpr const char* kCommands = R"(<Commands name="Default">
  <Category name="File" title="File">
    <Command name="Quit" title="Quit"><Key>Ctrl+Q</Key></Command>
  </Category>
</Commands>)";

// Never sleeps: the loop runs pass after pass until it is told to end.
inline int noWait(void*, void*, int, int) { return 0; }

// Points process-wide settings at its own folder and the destructor sets them back to null, so two
// overlapping instances would disturb each other: the first to end clears the folders the other
// still uses.
class Installation {
 public:
  Installation() {
    // The directories come first because std::ofstream creates no missing parent, and a failed
    // open here would pass silently.
    std::filesystem::create_directories(folder / "resources");
    std::filesystem::create_directories(folder / "e2e.theme");
    std::filesystem::create_directories(folder / "settings");
    // Each temporary stream closes at the end of its statement, so the files are complete on disk
    // before the resource folder is set below.
    std::ofstream(folder / "e2e.theme/theme.xml") << kTheme;
    std::ofstream(folder / "resources/menubar.xml") << kMenuBar;
    std::ofstream(folder / "resources/appmenu.xml") << kAppMenu;
    std::ofstream(folder / "resources/commands.xml") << kCommands;
    const Url resources = folderUrl(folder / "resources");
    Application::setResourceFolder(&resources);
    QELSetSystemFolder(SystemFolder::kAppSettings, (folder / "settings").c_str());
    // Unlike the settings folder, Plugins is not created here.
    QELSetSystemFolder(SystemFolder::kPlugIns, (folder / "Plugins").c_str());
    QELGetGUI()->setWaitFunction(&noWait, nullptr);
    QELGetHeadlessPresenter()->clear();
  }
  // This body runs before the member folder is destroyed, so the global paths are cleared while
  // the directory object still exists.
  ~Installation() {
    Application::setResourceFolder(nullptr);
    QELSetSystemFolder(SystemFolder::kAppSettings, nullptr);
    QELSetSystemFolder(SystemFolder::kPlugIns, nullptr);
    QELGetGUI()->setWaitFunction(nullptr, nullptr);
    QELGetGUI()->reset();
    QELGetHeadlessPresenter()->clear();
  }
  Url theme() const { return folderUrl(folder / "e2e.theme"); }

  TestSupport::TemporaryFolder folder;
};

}  // namespace QEL::EndToEnd
