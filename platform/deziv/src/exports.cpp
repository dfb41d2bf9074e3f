// The library's plain entry points.
#include "filetransfermanager.h"
#include "networkmanager.h"

// Forwards the plain C entry points to the two process-wide managers, which are created on first
// use, so registering a server works even before a manager was asked for.
DEZIV_EXPORT Deziv::NetworkManagerInterface* ZUGetNetworkManager() { return &Deziv::NetworkManager::instance(); }

DEZIV_EXPORT Deziv::FileTransferManagerInterface* ZUGetFileTransferManager() {
  return &Deziv::FileTransferManager::instance();
}

DEZIV_EXPORT void ZURegisterServer(Deziv::NetworkServerInterface* server) {
  Deziv::NetworkManager::instance().registerServer(server);
}

DEZIV_EXPORT void ZUUnregisterServer(Deziv::NetworkServerInterface* server) {
  Deziv::NetworkManager::instance().unregisterServer(server);
}
