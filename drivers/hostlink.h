// The host table handed to a stand-in library at load (see standin.h), kept
// by each library for its own calls. Before attachment every call is a no-op.
#pragma once

#include "standin.h"

// The table, or null before StandinAttach.
const StandinHost* HostTable(void);
void HostTrace(const char* event);
