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
// The host's trace; from the program's thread only (standin.h).
void HostTrace(const char* event);
// The scanner's device lost (0) or back (1): the host's scannerState. Safe
// from any thread.
void HostScannerState(int available);
// A note about the scanner's device for a person: standard error on POSIX,
// the driver's log on Windows. Safe from any thread.
void HostNote(const char* text);
// The serial device, FIFO, pipe or file the scan library reads from; empty
// for none. POSIX: the variable OSTRA_SCANNER_DEVICE; Windows: the first line
// of SCANNER.TXT beside the library.
std::string HostScannerDevice(void);
// The window the scan library's notifications go to, from API_Register on
// (null from API_Unregister on); on the program's thread. Windows shows the
// scanner's loss in its caption; POSIX does nothing (the display shows it).
void HostRegistered(void* window);
// A read the program has just fetched (API_GetBarData). Windows writes it to
// the driver's trace, so that a test knows the program has it; POSIX does
// nothing (the platform's transcript shows what the program did with it).
void HostReadTaken(const char* data, size_t length);
