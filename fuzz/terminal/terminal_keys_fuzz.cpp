// Fuzz target: the key decoder and the keyboard-wedge reader over arbitrary
// bytes arriving in arbitrary pieces at arbitrary times. Checks that every
// key is well formed, that times never go back, that once the waits are
// over nothing is left waiting, and that the wedge reader loses and adds
// nothing: every key it took comes out, as itself or inside a scan (a read
// refused as split by a pause takes back the characters typed just before
// it with one Backspace each, and carries them in its text).
//
// Input: one byte of settings (prefix, gap), then pieces: a byte of delay
// (in 4 ms steps), a byte of length, that many bytes.
#include "display/terminal_keys.h"
#include "display/terminal_wedge.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

void CheckDecoded(const std::vector<TermRead>& reads, long* last) {
    for (const TermRead& read : reads) {
        Check(read.time >= *last, "times never go back");
        *last = read.time;
        if (read.kind == READ_CLICK) {
            Check(read.row >= 0 && read.col >= 0, "a click on the screen");
            continue;
        }
        Check(read.kind == READ_KEY, "the decoder gives keys and clicks only");
        int kind = read.key.kind, value = read.key.value;
        Check(kind > TK_NONE && kind <= TK_CONTROL, "a known kind of key");
        if (kind == TK_CHAR)
            Check(value >= 32 && value != 127 && value <= 0x10FFFF &&
                      (value < 0xD800 || value > 0xDFFF),
                  "a character is a code point, not a control");
        if (kind == TK_FUNCTION) Check(value >= 1 && value <= 12, "F1 to F12");
        if (kind == TK_CONTROL)
            Check(value < 32 && value != 8 && value != 9 && value != 13 && value != 27 && value != 10,
                  "a control that is no key of ours");
    }
}

// How many decoded reads an output read stands for (a prefixed scan: one
// more, its prefix).
size_t Weight(const TermRead& read) {
    return read.kind == READ_SCAN ? read.text.size() + 1 : 1; // its code and the Enter or Tab
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1000) return 0; // no scan reaches the length limit
    TermDecoder decoder;
    TermDecoderStart(&decoder, 1000, 50, data[0] & 1);
    TermWedgeSettings settings = TermWedgeDefaults();
    settings.prefix = (data[0] & 2) ? '~' : 0;
    settings.gapMs = (data[0] & 4) ? 0 : 30;
    TermWedge wedge;
    TermWedgeStart(&wedge, &settings);
    long now = 0, lastDecoded = 0, lastSettled = 0;
    size_t taken = 0, given = 0, scans = 0;
    std::vector<TermRead> decoded, settled;
    auto settle = [&]() {
        CheckDecoded(decoded, &lastDecoded);
        for (const TermRead& read : decoded) TermWedgeFeed(&wedge, read, &settled);
        taken += decoded.size();
        decoded.clear();
    };
    auto count = [&]() {
        size_t backspaces = 0; // the run of Backspaces just before the read at hand
        for (const TermRead& read : settled) {
            Check(read.time >= lastSettled, "settled reads in time order");
            lastSettled = read.time;
            if (read.kind == READ_INCOMPLETE) {
                // Its Backspaces came out with it and take back typed
                // characters that came out before: neither was taken now.
                Check(backspaces <= read.text.size(), "an incomplete read holds what it takes back");
                given += read.text.size() + 1 - 2 * backspaces;
                ++scans; // it too may have lost its prefix
                backspaces = 0;
                continue;
            }
            given += Weight(read);
            backspaces = read.kind == READ_KEY && read.key.kind == TK_BACKSPACE ? backspaces + 1 : 0;
            if (read.kind != READ_SCAN) continue;
            Check(!read.text.empty(), "a scan has a code");
            ++scans;
        }
        settled.clear();
    };
    size_t at = 1;
    while (at + 2 <= size) {
        now += data[at] * 4;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        TermDecoderIdle(&decoder, now, &decoded);
        TermDecoderFeed(&decoder, reinterpret_cast<const char*>(data + at), length, now, &decoded);
        settle();
        TermWedgeIdle(&wedge, now, &settled);
        count();
        int wait = TermDecoderTimeout(&decoder, now);
        Check(wait >= -1 && wait <= 1000, "the decoder's wait");
        wait = TermWedgeTimeout(&wedge, now);
        Check(wait >= -1 && wait <= 1000, "the wedge's wait");
        at += length;
    }
    // Long after, nothing waits and everything taken has come out.
    now += 100000;
    TermDecoderIdle(&decoder, now, &decoded);
    settle();
    TermWedgeIdle(&wedge, now, &settled);
    count();
    Check(TermDecoderTimeout(&decoder, now) == -1, "the decoder waits for nothing");
    Check(TermWedgeTimeout(&wedge, now) == -1, "the wedge waits for nothing");
    if (settings.prefix)
        Check(given <= taken && taken - given <= scans, "the wedge loses nothing but prefixes");
    else
        Check(given == taken, "the wedge loses and adds nothing");
    return 0;
}
