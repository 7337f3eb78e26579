// The reading side of the host's shared slots: libraries of the process find the slot accessor
// the host published in process memory (no named object: nothing outside the process can
// plant or read it).
#pragma once

#include "startup/QuenzorCoreIntf.h"

// The accessor the host of this process published; nullptr when there is none.
TSlotAccessor* FindHostSlotAccessor();
