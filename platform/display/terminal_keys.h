// The terminal display's key decoder: the bytes a terminal sends, with the
// time each read arrived, turned into keys and clicks.
//
// Promises:
//  1. An escape sequence is taken as a whole: a sequence the decoder does not
//     know (a modified key, Alt with a key, a report) is dropped entirely and
//     never reaches the program as Escape followed by characters.
//  2. Escape followed by a digit within escapeMs is a function key: 1 to 9
//     are F1 to F9, 0 is F10, so every function key has a form that any
//     terminal can send.
//  3. A lone Escape is Escape once escapeMs have passed without a digit, or
//     at once when another key comes later than a sequence would (that key
//     then counts on its own; a second Escape only confirms the first).
//  4. The bytes of one sequence come within sequenceMs of each other (a
//     terminal writes a key's sequence at once); a sequence cut off longer
//     than that is dropped, and a key after Escape that comes later than that
//     is a key of its own.
//  5. Keys come out in the order their bytes arrived; each carries the time
//     of the read that completed it (a lone Escape: the time it was decided).
//
// The sequences known are the common ANSI, VT100/VT220 and xterm forms (CSI
// and SS3 cursor, editing and function keys, the numeric keypad in
// application mode, the Linux console's F1 to F5) and the mouse's button
// reports in the X10 and the SGR form. Nothing is looked up in terminfo: a
// terminal emulator sends these forms whatever TERM says.
#pragma once

#include <string>
#include <vector>

enum TermKeyKind {
    TK_NONE,
    TK_CHAR, // value: the character (a code point)
    TK_TAB,
    TK_BACKTAB,
    TK_ENTER,
    TK_ESCAPE,
    TK_BACKSPACE,
    TK_DELETE,
    TK_LEFT,
    TK_RIGHT,
    TK_UP,
    TK_DOWN,
    TK_HOME,
    TK_END,
    TK_FUNCTION, // value: n of Fn
    TK_CONTROL,  // value: another control character (Ctrl with a letter): no key of ours
};

struct TermKey {
    int kind;
    int value;
};

// What the terminal display reads: a key, a click of the first mouse button
// at row, col (cells from 0), or a scanner's read (see terminal_wedge.h).
// READ_INCOMPLETE: a scanner's read that came in pieces (terminal_wedge.h).
enum TermReadKind { READ_KEY = 1, READ_CLICK, READ_SCAN, READ_INCOMPLETE };

struct TermRead {
    int kind;
    TermKey key;
    int row;
    int col;
    long time;           // milliseconds, as given to the decoder
    std::u16string text; // READ_SCAN: the barcode; READ_INCOMPLETE: its pieces
};

enum TermDecodeState {
    DECODE_GROUND,  // between keys
    DECODE_ESCAPE,  // after Escape
    DECODE_ESCAPE2, // after Escape and a second Escape that came with it
    DECODE_CSI,     // in ESC [ ...
    DECODE_SS3,     // in ESC O ...
    DECODE_CONSOLE, // in ESC [ [, the Linux console's F1 to F5
    DECODE_MOUSE,   // the three bytes of an X10 mouse report
};

struct TermDecoder {
    int escapeMs;
    int sequenceMs;
    int utf8; // 1: characters are UTF-8; 0: one byte each, in the locale's set
    int state;
    int alt;            // the sequence or character came with Escape: dropped
    int confirming;     // this Escape followed an Escape just given: it is dropped
                        // unless a sequence comes with it
    long escapeTime;    // when the Escape of the current sequence came
    long lastTime;      // when the last byte of the current sequence came
    std::string params; // parameter and intermediate bytes (kept up to 32)
    int overlong;       // params was cut: the sequence is not one we know
    unsigned char mouse[3];
    int mouseBytes;
    unsigned codePoint; // a UTF-8 character under way
    int utf8Left;       // its continuation bytes still to come
    int utf8Length;
    long utf8Time;
    long crTime; // when the last carriage return came (-1: not just now)
};

// Starts decoder with the given waits and character set.
void TermDecoderStart(TermDecoder* decoder, int escapeMs, int sequenceMs, int utf8);
// Decodes the bytes of one read that arrived at now (milliseconds, never
// decreasing); what they complete is appended to out.
void TermDecoderFeed(TermDecoder* decoder, const char* bytes, size_t length, long now,
                     std::vector<TermRead>* out);
// Time passed without input: a lone Escape whose wait is over becomes
// Escape, a sequence cut off is dropped.
void TermDecoderIdle(TermDecoder* decoder, long now, std::vector<TermRead>* out);
// Milliseconds from now until TermDecoderIdle has something to do; -1 when
// nothing waits.
int TermDecoderTimeout(const TermDecoder* decoder, long now);
