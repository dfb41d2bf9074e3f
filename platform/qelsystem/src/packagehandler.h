// The package handler: zip files opened as packages, and the packages
// mounted by id that "package" Urls reach through the process's file
// system.
#pragma once

#include <string>

#include "qel/packages.h"

namespace QEL::PackageMounts {

// The package mounted under the id (one reference), or null.
IPackage* find(const std::string& id);

}  // namespace QEL::PackageMounts
