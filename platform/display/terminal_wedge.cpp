// The keyboard-wedge reader (see terminal_wedge.h). Every character is held
// while it may still begin or continue a scan; the hold ends as a scan (the
// promised Enter or Tab came in time) or by passing the characters on as
// typed (a gap too long, another key, too few characters).
#include "display/terminal_wedge.h"

namespace {

bool IsChar(const TermRead& read) {
    return read.kind == READ_KEY && read.key.kind == TK_CHAR;
}

bool EndsRead(const TermRead& read) {
    return read.kind == READ_KEY && (read.key.kind == TK_ENTER || read.key.kind == TK_TAB);
}

bool IsPrefix(const TermWedge* wedge, const TermRead& read) {
    const TermKey& key = read.key;
    int prefix = wedge->settings.prefix;
    return prefix && read.kind == READ_KEY &&
           ((key.kind == TK_CHAR || key.kind == TK_CONTROL) && key.value == prefix);
}

int WaitOf(const TermWedge* wedge) {
    return wedge->prefixed ? wedge->settings.prefixWaitMs : wedge->settings.gapMs;
}

void Release(TermWedge* wedge, std::vector<TermRead>* out) {
    out->insert(out->end(), wedge->held.begin(), wedge->held.end());
    wedge->held.clear();
    wedge->prefixed = 0;
}

void EmitScan(TermWedge* wedge, long time, std::vector<TermRead>* out) {
    TermRead scan{};
    scan.kind = READ_SCAN;
    scan.time = time;
    for (size_t i = wedge->prefixed ? 1 : 0; i < wedge->held.size(); ++i) {
        int ch = wedge->held[i].key.value;
        scan.text.push_back(ch > 0xFFFF ? u'\uFFFD' : (char16_t)ch);
    }
    wedge->held.clear();
    wedge->prefixed = 0;
    out->push_back(scan);
}

// Whether the held characters and the Enter or Tab now make a read.
bool IsScan(const TermWedge* wedge) {
    size_t count = wedge->held.size() - (wedge->prefixed ? 1 : 0);
    return wedge->prefixed ? count > 0 : (int)count >= wedge->settings.minLength;
}

void Hold(TermWedge* wedge, const TermRead& read) {
    // Past the longest read the text no longer grows: it is refused as a whole.
    if (wedge->held.size() <= (size_t)kWedgeMaxLength + (wedge->prefixed ? 1 : 0))
        wedge->held.push_back(read);
    wedge->lastTime = read.time;
}

// A read with nothing held: a character may start a scan.
void Fresh(TermWedge* wedge, const TermRead& read, std::vector<TermRead>* out) {
    if (IsPrefix(wedge, read)) {
        wedge->prefixed = 1;
        Hold(wedge, read);
    } else if (IsChar(read) && wedge->settings.gapMs > 0) {
        Hold(wedge, read);
    } else {
        out->push_back(read);
    }
}

} // namespace

TermWedgeSettings TermWedgeDefaults(void) {
    return TermWedgeSettings{30, 4, 0, 1000};
}

void TermWedgeStart(TermWedge* wedge, const TermWedgeSettings* settings) {
    *wedge = TermWedge{};
    wedge->settings = *settings;
}

void TermWedgeFeed(TermWedge* wedge, const TermRead& read, std::vector<TermRead>* out) {
    TermWedgeIdle(wedge, read.time, out);
    if (wedge->held.empty()) return Fresh(wedge, read, out);
    if (IsChar(read)) return Hold(wedge, read);
    if (EndsRead(read) && IsScan(wedge)) return EmitScan(wedge, read.time, out);
    Release(wedge, out);
    Fresh(wedge, read, out);
}

void TermWedgeIdle(TermWedge* wedge, long now, std::vector<TermRead>* out) {
    if (!wedge->held.empty() && now - wedge->lastTime >= WaitOf(wedge)) Release(wedge, out);
}

int TermWedgeTimeout(const TermWedge* wedge, long now) {
    if (wedge->held.empty()) return -1;
    long due = wedge->lastTime + WaitOf(wedge);
    return due > now ? (int)(due - now) : 0;
}
