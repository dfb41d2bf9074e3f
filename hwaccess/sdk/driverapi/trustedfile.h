// Whether a file that decides what code the program runs (the driver-API
// registry file and the library it names) may be trusted: someone who can
// change it can run code as the user.
#pragma once

#include <sys/stat.h>

#include <string>

namespace korsdk {

// Why the file of this status (open, path) may not be trusted; empty when it
// may: it belongs to root or to the user, neither group nor others may write
// it, and its folder does not let others put another file in its place. With
// the descriptor it was opened on, the folder it truly lies in (past links)
// is judged too.
std::string untrustedFileReason(const struct stat& info, const std::string& path, int fd = -1);

}  // namespace korsdk
