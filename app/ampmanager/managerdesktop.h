// What the amplifier manager asks of the desktop around it: the start page
// when an open amplifier goes away, the GUI's note that a device connection
// is open, and the system's settings page of the application (where the user
// grants the permission to look for devices). Reached through one small
// interface so that the manager does not depend on how the GUI does them.
#pragma once

namespace Gearbay {

class IManagerDesktop {
 public:
  static constexpr const char* kStartPage = "StartPage";
  // The activity values: a device connection is open, or none is.
  static constexpr int kConnectionOpen = 2;
  static constexpr int kNoConnection = 0;

  virtual void showPage(const char* page) = 0;
  virtual void setConnectionActivity(int activity) = 0;
  virtual void openApplicationSettings() = 0;

 protected:
  ~IManagerDesktop() = default;
};

// The GUI's desktop. The platform's window manager has no pages, its GUI
// service keeps no connection activity and the system has no settings page
// per application, so it leaves each request alone: the window's skin
// follows the manager's parameters instead.
IManagerDesktop& guiManagerDesktop();

}  // namespace Gearbay
