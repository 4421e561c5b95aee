// The driver stand-in's own small API: what passes between the platform and
// the stand-in scanner libraries besides the vendor's entry points.
//
// At load the platform looks for StandinAttach in every library it loads and,
// when found, hands it the host table below: the library then posts its
// notifications and reports its feedback through the host. The scan library
// also exports StandinRead, through which the display (the terminal's scan
// key, the script's scan) hands it a read.
//
// Plain C types only, so that the libraries need no platform header.
#pragma once

#include <cstdint>

extern "C" {

struct StandinHost {
    // Posts a message to a window; safe from any thread. Nonzero when queued;
    // 0 for a read's notification that the display refuses (drop the read).
    int (*postMessage)(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    // Feedback for the display: indicator `number` set to `state` with the
    // text sent; the vibrator's value; the good-read signal.
    void (*indicator)(int number, int state, const char* text);
    void (*vibrator)(int value);
    void (*goodRead)(void);
    // What the driver did with its registration ("API_Register",
    // "API_Unregister", "decDisconnect"), for tests. May be called from the
    // program's thread only.
    void (*trace)(const char* event);
    // The scanner's device was lost (0: it ended, or cannot be opened) or is
    // back (1), for the operator; the driver keeps opening it meanwhile.
    // Called from the driver's reader thread: safe from any thread. May be
    // null.
    void (*scannerState)(int available);
};

// Exported by every stand-in library; the platform calls it right after
// loading. The table stays valid until the library is freed.
typedef void (*StandinAttachFn)(const StandinHost* host);
#define STANDIN_ATTACH_ENTRY "StandinAttach"

// Exported by the scan library: one read from the display. framed 1 wraps the
// data as a read of the scanner ("]C0)", data, CR); framed 0 delivers exactly
// the bytes. Returns 1 when the read was announced to a registered window,
// 0 when no window is registered.
typedef int (*StandinReadFn)(const char* data, int length, int framed);
#define STANDIN_READ_ENTRY "StandinRead"

// The serial device or FIFO the scan library reads from, one read per line.
#define STANDIN_DEVICE_VARIABLE "OSTRA_SCANNER_DEVICE"

// --- provided by the platform (platform/kernel/library.cpp) ---

// Hands a read to the loaded scan library (as StandinRead). 0 when no
// stand-in scan library is loaded or no window is registered with it.
int StandinDeliverRead(const char* data, int length, int framed);
// Receives the libraries' trace events from now on; null stops it. For tests.
void StandinSetTrace(void (*trace)(const char* event));
}
