// Where the single-instance lock and its socket live: a folder that only the
// user may write to, so that no other local user can take the lock first,
// stand in for the running instance or read a later start's command line.
#pragma once

#include <sys/types.h>

#include <string>

namespace QEL::InstanceFolder {

// The folder for the lock of that name: the folder a test set, else the
// user's runtime folder ($XDG_RUNTIME_DIR), else "<name>-<uid>" in the
// temporary folder, made with mode 0700 when missing. Empty for a name that
// cannot name a file, and (with a warning) when the folder is a link, is not
// the user's or others may write in it.
std::string prepare(const std::string& name);

// The lock file and the socket of that name in a prepared folder; the socket
// path is empty when it is too long for a socket address.
std::string lockPath(const std::string& folder, const std::string& name);
std::string socketPath(const std::string& folder, const std::string& name);

// Whether the entry at path (never followed through a link) is of the type
// (S_IFREG, S_IFSOCK, ...) and belongs to this process's user. When it is
// not, problem says why.
bool isOwnEntry(const std::string& path, mode_t type, std::string& problem);

// Null restores the standard folders.
void setOverride(const char* folder);

}  // namespace QEL::InstanceFolder
