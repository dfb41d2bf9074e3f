// The application object of Gearbay: the program's identity and build texts,
// and the start-up and shut-down of the device services around the
// framework's own steps (device list page, manager of bus devices, firmware
// updater).
#pragma once

#include "app/application/application.h"
#include "application/mainwindow.h"

namespace Gearbay {

class GBXApplication : public QEL::Application {
  QEL_DECLARE_CLASS(GBXApplication)

 public:
  static constexpr const char* kShortId = "gearbay";
  static constexpr const char* kCompany = "Corvel";
  static constexpr const char* kTitle = "Gearbay";
  static constexpr const char* kVersion = "1.1.0.110155";
  static constexpr const char* kShortVersion = "1.1.0";
  // The about box's build line: this build's platform and the day it was
  // compiled ("Gearbay 1.1.0.110155 Linux x86_64 (Built on Dec 18 2026)").
  static const char* buildText();
  static constexpr const char* kLicensePattern = "*3rd*.txt";

  GBXApplication();
  GBXApplication(const GBXApplication& other);

  QEL::Object* clone() const override { return new GBXApplication(*this); }

  // The framework's start-up, the theme, the terms, the plug-ins, the
  // services and the network library, then the device list's listener, the
  // bus devices and the updater's worker, and last the application window.
  // False when the theme cannot be loaded or the terms are declined.
  bool startup() override;
  // The reverse: the window closes first, the updater's worker is joined
  // before any family or device is let go. Always true.
  bool shutdown() override;
  // Opens the support page through the system shell.
  bool onHelpCommand(const QEL::CommandMsg& msg) override;

 protected:
  ~GBXApplication() override = default;

 private:
  MainWindow mainWindow;
};

}  // namespace Gearbay
