// Test hooks of the platform: a clock that tests set, and faults injected into
// the file system calls of the kernel services.
//
// Not part of the platform API: the program never includes this header; tests
// and tools do. Every hook is inert until a test sets it.
//
// The same hooks can be switched on from outside, for crash tests that run a
// real executable. The platform never reads these variables by itself: only
// OstraClockFromEnvironment and OstraFaultFromEnvironment do, and only a test
// build calls them (the test variant ostrascan-faults calls both before
// main; ostrascan itself calls neither):
//
//   OSTRA_CLOCK=YYYY-MM-DD HH:MM:SS    the local time stands still at that moment
//   OSTRA_FAULT=<op>:<n>:<mode>[:<arg>]
//       op   any open read write seek sync truncate close unlink dirsync stat lock
//       n    the n-th operation of that kind (1 = the next one) after arming
//       mode once | always   fail with error <arg> (platform code; default 29)
//            short            the write (or read) moves only <arg> bytes (default
//                             half) and later writes fail with disk full (112)
//            crash            write only the first <arg> bytes (default 0) of the
//                             n-th operation, then end the process at once with
//                             exit status 86 (kOstraCrashExitCode)
//            empty            (writes only) the n-th write's file is emptied
//                             just before it, as another process emptying it
//                             in place would
//   e.g. OSTRA_FAULT=write:3:crash:5  cuts the third write after five bytes.
#pragma once

#include "wintypes.h"

// --- clock ---

// From now on GetLocalTime gives exactly *time (standing still) until the
// next call; a null time goes back to the real clock.
void OstraClockSet(const SYSTEMTIME* time);

// Reads OSTRA_CLOCK again now (tests of the variable itself).
void OstraClockFromEnvironment(void);

// --- file faults ---

enum OstraFileOp {
    kOstraOpAny,
    kOstraOpOpen,
    kOstraOpRead,
    kOstraOpWrite,
    kOstraOpSeek,
    kOstraOpSync,
    kOstraOpTruncate,
    kOstraOpClose,
    kOstraOpUnlink,
    kOstraOpDirSync,
    kOstraOpStat,
    kOstraOpLock,
    kOstraOpKinds
};

enum OstraFaultMode {
    kOstraFaultNone,
    kOstraFaultOnce,   // the n-th operation fails with error, later ones run
    kOstraFaultAlways, // the n-th and every later operation of the kind fail
    kOstraFaultShort,  // the n-th write/read moves only `bytes` bytes; with a
                       // non-zero error every later one fails with it
    kOstraFaultCrash,  // the n-th operation writes `bytes` bytes (writes only),
                       // then the process ends at once (_exit)
    kOstraFaultEmpty,  // the n-th write's file is emptied (truncated to 0) just
                       // before the write runs; op is always write
};

enum { kOstraCrashExitCode = 86 };

struct OstraFault {
    OstraFileOp op; // which kind of operation is counted
    long n;         // 1 = the first operation of that kind after setting
    OstraFaultMode mode;
    DWORD error; // platform code: 112 disk full, 29 write fault, 5 denied
    long bytes;  // for short and crash
};

// Arms the fault (counting starts now); a null fault disarms.
void OstraFaultSet(const OstraFault* fault);

// Reads OSTRA_FAULT again now and arms what it names (tests of the variable).
void OstraFaultFromEnvironment(void);

// True once the armed fault has struck (it stays true until the next set).
bool OstraFaultStruck(void);

// Operations of a kind (kOstraOpAny: all) since the last reset, so that a test
// can enumerate every n of a scenario.
long OstraFileOpCount(OstraFileOp op);
void OstraFileOpCountReset(void);

// Called for every file operation as it is counted, before it runs, with its
// kind and, for a read or write, the bytes asked for (else 0); null: none.
// Lets a crash test learn the sequence and sizes of a session's operations.
typedef void (*OstraFileOpLogger)(OstraFileOp op, long bytes);
void OstraFileOpLogSet(OstraFileOpLogger logger);

// --- paths ---

// The platform's path of a host path ('/' becomes '\') and back. Result: the
// length written (without terminator), or -1 when it does not fit.
int OstraHostToPlatformPath(const char* hostPath, WCHAR* out, int outLen);
int OstraPlatformToHostPath(const WCHAR* path, char* out, int outLen);
