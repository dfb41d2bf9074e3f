#include <gtest/gtest.h>

#include "simamplifier/frames.h"

namespace {
}  // namespace
