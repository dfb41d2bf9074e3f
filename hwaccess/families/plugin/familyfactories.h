#pragma once

#include <cstdint>

#include "hostinterfaces/classinfobundle.h"

// Class factories of the bundle: a new family for 'DFMg', null otherwise.
void* createUsbDfuFamily(uint32_t code);
void* createCorvelMessageFamily(uint32_t code);

// The bundle for version 100, null for any other.
const Gearbay::Host::ClassInfoBundle* classInfoBundle(int32_t version);
