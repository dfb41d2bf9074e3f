// How clients address the components and parameters of a server's tree.
#pragma once

#include <string_view>

#include "core/data/corecomponent.h"

// The path of a component below its server: the names from the server down,
// joined by "/", empty names skipped; empty for the server itself. Without a
// server above it, the path from the top of its tree.
CoreComponentPath serverComponentPath(const CoreComponent& component);

// Resolves a component path from `from`: a leading "/" starts at the top of
// the tree, names are separated by "/" (empty names skipped) and ".." is the
// parent. Null when a name is not found or ".." leaves the tree.
CoreComponent* resolveComponentPath(CoreComponent& from, std::string_view path);
