// The terminal display's keyboard-wedge reader: tells the characters a
// scanner types (a burst, faster than a person types, ended by Enter or Tab)
// from a person's typing, and turns a burst into one scanner read.
//
// Promises:
//  1. Characters whose gaps are all under gapMs, at least minLength of them,
//     followed within gapMs by Enter or Tab, are one READ_SCAN with their
//     text; the Enter or Tab is part of the read and goes nowhere else.
//  2. With a prefix character set, that character followed by characters and
//     Enter or Tab is one READ_SCAN however slowly they come, as long as no
//     gap reaches prefixWaitMs; the prefix is not part of the text.
//  3. Anything else is passed on unchanged and in order: a character is held
//     back only until it is clear that it is not part of a scan (gapMs after
//     it, or at once when a key that cannot be part of one comes).
//  4. A burst longer than kWedgeMaxLength characters is still one read (its
//     text cut at that length plus one), so that whoever sends it can refuse
//     it as too long; nothing is held without bound.
//  5. A read split by a pause (a scanner on a weak link): a read that comes
//     less than quietMs after characters passed on as typed (with no other
//     key between), or characters and Enter or Tab too few for a read that
//     come that soon after a fast run of typed characters, are no read. They
//     become one Backspace for each of those typed characters (so that none
//     is kept in the field), then one READ_INCOMPLETE with the whole text;
//     the Enter or Tab goes nowhere else.
#pragma once

#include "display/terminal_keys.h"

#include <vector>

const int kWedgeMaxLength = 1024;

struct TermWedgeSettings {
    int gapMs;        // characters closer than this are a scanner's; 0: no bursts
    int minLength;    // the fewest characters a burst read has
    int prefix;       // the character a scanner sends before each read; 0: none
    int prefixWaitMs; // the longest gap inside a read that starts with the prefix
    int quietMs;      // a read needs this long without typed characters before it; 0: no check
};

struct TermWedge {
    TermWedgeSettings settings;
    std::vector<TermRead> held; // characters that may be a scan, oldest first
    long lastTime;              // when the last of them came
    int prefixed;               // held starts with the prefix
    // The characters passed on as typed since the last other key: what a read
    // that follows them too soon takes back (promise 5).
    std::u16string typed;
    long typedTime; // when the last of them came
    int typedFast;  // they came as a run at a scanner's pace
};

// The defaults: a 30 ms gap, 4 characters, no prefix, a second's wait, half a
// second's quiet before a read.
TermWedgeSettings TermWedgeDefaults(void);
void TermWedgeStart(TermWedge* wedge, const TermWedgeSettings* settings);
// Takes one decoded read (its time never before the last one's); what is
// settled is appended to out.
void TermWedgeFeed(TermWedge* wedge, const TermRead& read, std::vector<TermRead>* out);
// The characters passed on as typed went elsewhere than into a field (a box's
// button, a menu): a read that follows has nothing to take back.
void TermWedgeForgetTyped(TermWedge* wedge);
// Time passed: characters that can no longer be part of a scan are passed on.
void TermWedgeIdle(TermWedge* wedge, long now, std::vector<TermRead>* out);
// Milliseconds from now until TermWedgeIdle has something to do; -1 for none.
int TermWedgeTimeout(const TermWedge* wedge, long now);
