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

char16_t Unit(int ch) {
    return ch > 0xFFFF ? u'\uFFFD' : (char16_t)ch;
}

// Passes a read on; a character is remembered as typed, any other key ends
// what a later read could take back.
void PassOn(TermWedge* wedge, const TermRead& read, std::vector<TermRead>* out, int fast) {
    if (IsChar(read)) {
        if (wedge->typed.empty()) wedge->typedFast = fast;
        wedge->typed.push_back(Unit(read.key.value));
        wedge->typedTime = read.time;
    } else {
        wedge->typed.clear();
    }
    out->push_back(read);
}

void Release(TermWedge* wedge, std::vector<TermRead>* out) {
    int fast = wedge->held.size() > 1; // held together: each within the gap
    for (const TermRead& read : wedge->held) PassOn(wedge, read, out, fast);
    wedge->held.clear();
    wedge->prefixed = 0;
}

std::u16string HeldText(const TermWedge* wedge) {
    std::u16string text;
    for (size_t i = wedge->prefixed ? 1 : 0; i < wedge->held.size(); ++i)
        text.push_back(Unit(wedge->held[i].key.value));
    return text;
}

void EmitScan(TermWedge* wedge, long time, std::vector<TermRead>* out) {
    TermRead scan{};
    scan.kind = READ_SCAN;
    scan.time = time;
    scan.text = HeldText(wedge);
    wedge->held.clear();
    wedge->prefixed = 0;
    wedge->typed.clear();
    out->push_back(scan);
}

// Whether the held characters came too soon after typed ones to be a read
// of their own (promise 5); for too few of them, only after a fast run.
bool FollowsTyping(const TermWedge* wedge, bool enough) {
    if (wedge->typed.empty() || wedge->settings.quietMs <= 0) return false;
    if (!enough && !wedge->typedFast) return false;
    return wedge->held.front().time - wedge->typedTime < wedge->settings.quietMs;
}

// The typed characters are taken back, and the pieces refused as one.
void EmitIncomplete(TermWedge* wedge, long time, std::vector<TermRead>* out) {
    TermRead back{};
    back.kind = READ_KEY;
    back.key.kind = TK_BACKSPACE;
    back.time = time;
    out->insert(out->end(), wedge->typed.size(), back);
    TermRead incomplete{};
    incomplete.kind = READ_INCOMPLETE;
    incomplete.time = time;
    incomplete.text = wedge->typed + HeldText(wedge);
    wedge->held.clear();
    wedge->prefixed = 0;
    wedge->typed.clear();
    out->push_back(incomplete);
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
        PassOn(wedge, read, out, 0);
    }
}

} // namespace

TermWedgeSettings TermWedgeDefaults(void) {
    return TermWedgeSettings{30, 4, 0, 1000, 500};
}

void TermWedgeStart(TermWedge* wedge, const TermWedgeSettings* settings) {
    *wedge = TermWedge{};
    wedge->settings = *settings;
}

void TermWedgeFeed(TermWedge* wedge, const TermRead& read, std::vector<TermRead>* out) {
    TermWedgeIdle(wedge, read.time, out);
    if (wedge->held.empty()) return Fresh(wedge, read, out);
    if (IsChar(read)) return Hold(wedge, read);
    if (EndsRead(read)) {
        bool enough = IsScan(wedge);
        if (FollowsTyping(wedge, enough)) return EmitIncomplete(wedge, read.time, out);
        if (enough) return EmitScan(wedge, read.time, out);
    }
    Release(wedge, out);
    Fresh(wedge, read, out);
}

void TermWedgeForgetTyped(TermWedge* wedge) {
    wedge->typed.clear();
}

void TermWedgeIdle(TermWedge* wedge, long now, std::vector<TermRead>* out) {
    if (!wedge->held.empty() && now - wedge->lastTime >= WaitOf(wedge)) Release(wedge, out);
}

int TermWedgeTimeout(const TermWedge* wedge, long now) {
    if (wedge->held.empty()) return -1;
    long due = wedge->lastTime + WaitOf(wedge);
    return due > now ? (int)(due - now) : 0;
}
