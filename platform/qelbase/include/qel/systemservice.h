// The system service of the system library (qelsystem): the application's
// identity, the system folders by kind and the calendar clock.
#pragma once

#include <cstdint>

#include "qel/filesystem.h"
#include "qel/system.h"

namespace QEL {

class IStringObject;

// Folder kinds of ISystemService::getLocation. The per-user folders sit under
// the environment folders: APPDATA, PROGRAMDATA and the documents folder are
// read from those variables when set, else from the XDG folders
// (XDG_CONFIG_HOME or ~/.config, XDG_CONFIG_DIRS or /etc/xdg,
// XDG_DOCUMENTS_DIR or ~/Documents). Company and title are the identity's.
namespace SystemFolder {
constexpr uint32_t kSettings = fourCC("Sett");           // user settings root (APPDATA)
constexpr uint32_t kAppSettings = fourCC("Apps");        // Sett/company/title
constexpr uint32_t kCompanySettings = fourCC("xAps");    // Sett/company, shared by the company's applications
constexpr uint32_t kCommonSettings = fourCC("CSet");     // PROGRAMDATA/company/title, for all users
constexpr uint32_t kUserContent = fourCC("Cont");        // documents/title
constexpr uint32_t kDeployment = fourCC("Depl");         // the folder of the running executable
constexpr uint32_t kPlugIns = fourCC("Plug");            // Depl/Plugins
}  // namespace SystemFolder

class ISystemService : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x782740EA, 0x890E, 0x4783, 0x8762, 0x2362E6C79D2D);

  // 3: the names that the settings, shared and content folders are named
  // after; null reads as empty. A name that could leave its folder ("/",
  // ".", "..") is made harmless. flags: none are defined; pass 0.
  virtual void setIdentity(const IStringObject* company, const IStringObject* title, int flags) = 0;
  // 5: sets location to the folder of the kind (a "file" Url of type
  // folder); false, location unchanged, for an unknown kind or when the
  // folder cannot be found. The folder need not exist.
  virtual bool getLocation(IUrlBase& location, uint32_t kind) = 0;
  // 10: milliseconds since 1970-01-01 00:00 UTC; stays meaningful across runs.
  virtual int64_t getTime() = 0;

 protected:
  ~ISystemService() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::ISystemService* QELGetSystem();

// Test hooks. Points a folder kind at a POSIX path (null: back to the rule
// above); the kinds built on it (Apps and xAps on Sett, Plug on Depl)
// follow unless they are pointed elsewhere themselves.
QEL_EXPORT void QELSetSystemFolder(uint32_t kind, const char* path);
// Replaces the clock of slot 10 (null: back to the system's).
QEL_EXPORT void QELSetSystemTimeFunction(QEL::TickFunction function, void* context);
