// The host table handed to a stand-in library at load (see standin.h), kept
// by each library for its own calls. Before attachment every call is a no-op.
#pragma once

#include "standin.h"

#include <string>

// An entry point of the library, exported by name.
#ifdef _WIN32
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Keeps the host table (exported: the Linux platform calls it at load).
STANDIN_EXPORT void StandinAttach(const StandinHost* table);

// The table, or null before StandinAttach.
const StandinHost* HostTable(void);
void HostTrace(const char* event);
// The serial device, FIFO, pipe or file the scan library reads from; empty
// for none. POSIX: the variable OSTRA_SCANNER_DEVICE; Windows: the first line
// of SCANNER.TXT beside the library.
std::string HostScannerDevice(void);
// A read the program has just fetched (API_GetBarData). Windows writes it to
// the driver's trace, so that a test knows the program has it; POSIX does
// nothing (the platform's transcript shows what the program did with it).
void HostReadTaken(const char* data, size_t length);
