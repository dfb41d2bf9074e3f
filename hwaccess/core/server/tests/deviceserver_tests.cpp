#include <gtest/gtest.h>

#include "core/server/corvelmessagedeviceserver.h"
#include "servertesttree.h"
