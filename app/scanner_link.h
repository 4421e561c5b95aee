// The scanner link: loads the vendor's scanner libraries by name, registers
// the main window with the driver, turns the driver's notification into the
// barcode's text for the open form's scan receiver, and gives the feedback
// after a scan (indicators, vibrator, good-read).
//
// State lives in AppContext (scanLibrary .. indicator3State). Everything runs
// on the program's one thread; the driver's notification arrives as a message
// in that thread's queue. A driver entry point that is not bound is never
// called.
#pragma once

#include "app/appcontext.h"

// The driver's notifications to the registered window. Only the first carries
// a read; the other two are absorbed.
enum {
    SCANNER_MESSAGE_READ = 32769,
    SCANNER_MESSAGE_SECOND = 32770,
    SCANNER_MESSAGE_LAST = 32771,
    // The scanner's device was lost (wParam 0) or is back (1); the driver
    // keeps opening it meanwhile. Journaled.
    SCANNER_MESSAGE_DEVICE = 32772,
    // The display refused scans before they came here (TakeRefusedScan):
    // each is journaled and gets the refuse signal. Posted by the platform,
    // not the driver.
    SCANNER_MESSAGE_REFUSED = 32773,
};

// The longest scan text kept; longer texts are cut there.
enum { SCAN_TEXT_MAX = 1023 };

// Loads SCANAPIAX.dll with SYSAPIAX.DLL (or DECODER.DLL with DEVICEAPI.DLL),
// registers mainWindow and binds the entry points. 1 when loading finished
// (also when no scanner library exists); 0 when an entry point is missing
// (after the notice for a missing API_Register, silently otherwise).
int LoadScannerLink(AppContext* context);
// Takes every scan the display refused (SCANNER_MESSAGE_REFUSED): each is
// journaled with why, and given the refuse signal (2), which the display
// left to the program. Returns 1.
int HandleRefusedScans(AppContext* context);
// Ends the registration (API_Unregister or decDisconnect) and frees the scan
// library; the system library stays loaded. Returns 1.
int UnloadScannerLink(AppContext* context);
// Handles messages 32769 to 32771: a read is fetched, its text extracted into
// scanText and handed to the receiver (the empty text too) through
// RunScanHandler. A read that arrives while a scan is being handled (a notice
// or question of it open, whose message loop delivers the read) is fetched
// and dropped with the refuse signal (2): scanText keeps the earlier scan and
// the open box stays. Returns 1.
int HandleScannerMessage(AppContext* context, UINT message);
// Runs handler(form, text, type) as the handling of one scan: until it
// returns, further reads are refused (see HandleScannerMessage). The scan
// receiver runs through it, and so does every key of a form's field that
// leads into a scan handler or may show a notice. Returns the handler's
// result.
int RunScanHandler(AppContext* context, ScanForm* form, ScanReceiver handler, const char* text,
                   int type);
// Scans go to receiver(form, text, type) from now on; a null receiver drops
// them. Returns 1.
int SetScanReceiver(AppContext* context, ScanForm* form, ScanReceiver receiver);
// Sends indicator command `number` (2 or 3) with "0" or "1" when value
// differs from the one sent last. Returns 1.
int SetIndicator(AppContext* context, int number, int value);
// Feedback after a scan: 3 after an accepted scan, 2 after a refused one.
// Bit 0 drives indicator 2, bit 1 indicator 3; then vibrator on, good-read,
// vibrator off. Returns 1.
int SignalScanResult(AppContext* context, unsigned flags);

// The text of a read: the bytes after the first ")" up to a carriage return
// or the end of the data, cut at textSize - 1 and NUL-terminated. Returns its
// length.
int ExtractScanText(const BYTE* data, size_t length, char* text, size_t textSize);
