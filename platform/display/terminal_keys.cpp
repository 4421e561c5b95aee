// The terminal display's key decoder (see terminal_keys.h): a small state
// machine over the bytes, one state per kind of sequence under way; the
// waits of promises 3 and 4 are checked before every byte and when idle.
#include "display/terminal_keys.h"

#include <cwchar>

namespace {

const size_t kMaxParams = 32;

void Emit(std::vector<TermRead>* out, int kind, int value, long time) {
    TermRead read{};
    read.kind = READ_KEY;
    read.key = {kind, value};
    read.time = time;
    out->push_back(read);
}

void EmitClick(std::vector<TermRead>* out, int row, int col, long time) {
    TermRead read{};
    read.kind = READ_CLICK;
    read.row = row;
    read.col = col;
    read.time = time;
    out->push_back(read);
}

void Reset(TermDecoder* d) {
    d->state = DECODE_GROUND;
    d->alt = 0;
    d->confirming = 0;
    d->params.clear();
    d->overlong = 0;
    d->mouseBytes = 0;
}

// --- what a complete sequence means --------------------------------------

// The parameters of a key without modifiers: none, or the default 1.
bool Plain(const std::string& params) {
    return params.empty() || params == "1";
}

int Number(const std::string& params) {
    if (params.empty() || params.size() > 3) return -1;
    int n = 0;
    for (char c : params) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Cursor keys and F1 to F4, alike in the CSI and the SS3 form.
TermKey CommonFinal(int final) {
    static const struct {
        char final;
        TermKey key;
    } keys[] = {
        {'A', {TK_UP, 0}},       {'B', {TK_DOWN, 0}},     {'C', {TK_RIGHT, 0}},
        {'D', {TK_LEFT, 0}},     {'H', {TK_HOME, 0}},     {'F', {TK_END, 0}},
        {'P', {TK_FUNCTION, 1}}, {'Q', {TK_FUNCTION, 2}}, {'R', {TK_FUNCTION, 3}},
        {'S', {TK_FUNCTION, 4}},
    };
    for (const auto& entry : keys)
        if (entry.final == final) return entry.key;
    return {TK_NONE, 0};
}

// ESC [ n ~: the VT220 editing and function keys.
TermKey TildeKey(int n) {
    static const struct {
        int number;
        TermKey key;
    } keys[] = {
        {1, {TK_HOME, 0}},       {7, {TK_HOME, 0}},       {4, {TK_END, 0}},
        {8, {TK_END, 0}},        {3, {TK_DELETE, 0}},     {11, {TK_FUNCTION, 1}},
        {12, {TK_FUNCTION, 2}},  {13, {TK_FUNCTION, 3}},  {14, {TK_FUNCTION, 4}},
        {15, {TK_FUNCTION, 5}},  {17, {TK_FUNCTION, 6}},  {18, {TK_FUNCTION, 7}},
        {19, {TK_FUNCTION, 8}},  {20, {TK_FUNCTION, 9}},  {21, {TK_FUNCTION, 10}},
        {23, {TK_FUNCTION, 11}}, {24, {TK_FUNCTION, 12}},
    };
    for (const auto& entry : keys)
        if (entry.number == n) return entry.key;
    return {TK_NONE, 0};
}

// ESC [ < b ; x ; y M: a button pressed at column x, row y (from 1).
void SgrMouse(TermDecoder* d, int final, long now, std::vector<TermRead>* out) {
    int numbers[3] = {0, 0, 0};
    int at = 0;
    for (size_t i = 1; i < d->params.size(); ++i) {
        char c = d->params[i];
        if (c == ';' && at < 2) {
            ++at;
        } else if (c >= '0' && c <= '9' && numbers[at] < 100000) {
            numbers[at] = numbers[at] * 10 + (c - '0');
        } else {
            return;
        }
    }
    if (at == 2 && final == 'M' && numbers[0] == 0 && numbers[1] > 0 && numbers[2] > 0)
        EmitClick(out, numbers[2] - 1, numbers[1] - 1, now);
}

void CsiFinal(TermDecoder* d, int final, long now, std::vector<TermRead>* out) {
    if (d->overlong || d->alt) return;
    const std::string& p = d->params;
    if (!p.empty() && p[0] == '<') {
        if (final == 'M' || final == 'm') SgrMouse(d, final, now, out);
        return;
    }
    TermKey key = {TK_NONE, 0};
    if (final == '~')
        key = TildeKey(Number(p));
    else if (final == 'Z' && p.empty())
        key = {TK_BACKTAB, 0};
    else if (Plain(p))
        key = CommonFinal(final);
    if (key.kind != TK_NONE) Emit(out, key.kind, key.value, now);
}

// ESC O x: SS3 keys, and the numeric keypad in application mode.
void Ss3Final(TermDecoder* d, int final, long now, std::vector<TermRead>* out) {
    if (d->overlong || d->alt || !d->params.empty()) return;
    if (final >= 'p' && final <= 'y') return Emit(out, TK_CHAR, '0' + (final - 'p'), now);
    static const char keypad[] = "j*k+l,m-n.o/X=";
    for (int i = 0; keypad[i]; i += 2)
        if (keypad[i] == final) return Emit(out, TK_CHAR, keypad[i + 1], now);
    if (final == 'M') return Emit(out, TK_ENTER, 0, now);
    TermKey key = CommonFinal(final);
    if (key.kind != TK_NONE) Emit(out, key.kind, key.value, now);
}

// ESC [ M b x y: a button pressed (b's low bits 0) at column x - 33, row y - 33.
void X10Mouse(TermDecoder* d, long now, std::vector<TermRead>* out) {
    int button = d->mouse[0] - 32;
    int col = d->mouse[1] - 33, row = d->mouse[2] - 33;
    if (!d->alt && button >= 0 && (button & 0x63) == 0 && col >= 0 && row >= 0)
        EmitClick(out, row, col, now);
}

// --- characters --------------------------------------------------------------

void EmitCharacter(TermDecoder* d, unsigned ch, long now, std::vector<TermRead>* out) {
    int alt = d->alt;
    d->alt = 0;
    if (alt) return; // Alt with a key: no key of ours
    Emit(out, TK_CHAR, (int)ch, now);
}

void Control(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    int alt = d->alt;
    d->alt = 0;
    long cr = d->crTime;
    d->crTime = byte == 13 && !alt ? now : -1;
    if (alt) return;
    switch (byte) {
    case 9:
        return Emit(out, TK_TAB, 0, now);
    case 13:
        return Emit(out, TK_ENTER, 0, now);
    case 10:
        // A scanner that ends its reads with CR LF makes one Enter of them.
        if (cr >= 0 && now - cr < d->sequenceMs) return;
        return Emit(out, TK_ENTER, 0, now);
    case 8:
    case 127:
        return Emit(out, TK_BACKSPACE, 0, now);
    default:
        return Emit(out, TK_CONTROL, byte, now);
    }
}

// A byte ending or continuing a UTF-8 character. Malformed ones are dropped.
void Utf8Byte(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    if (d->utf8Left > 0 && (byte & 0xC0) == 0x80) {
        d->codePoint = (d->codePoint << 6) | (byte & 0x3F);
        if (--d->utf8Left > 0) return;
        static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        unsigned ch = d->codePoint;
        bool valid = ch >= kLeast[d->utf8Length] && ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
        if (valid) EmitCharacter(d, ch, now, out);
        d->alt = 0;
        return;
    }
    d->utf8Left = 0;
    int length = (byte & 0xE0) == 0xC0   ? 2
                 : (byte & 0xF0) == 0xE0 ? 3
                 : (byte & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (!length) {
        d->alt = 0;
        return;
    }
    d->utf8Length = length;
    d->utf8Left = length - 1;
    d->codePoint = byte & (0x7F >> length);
    d->utf8Time = now;
}

void Ground(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    if (byte != 10 && byte != 13) d->crTime = -1;
    if (byte == 27) {
        d->utf8Left = 0;
        d->state = DECODE_ESCAPE;
        d->escapeTime = d->lastTime = now;
        return;
    }
    if (byte >= 0x80 && d->utf8) return Utf8Byte(d, byte, now, out);
    d->utf8Left = 0; // a character cut off by another byte
    if (byte < 32 || byte == 127) return Control(d, byte, now, out);
    if (byte < 0x80) return EmitCharacter(d, byte, now, out);
    wint_t wide = btowc(byte);
    if (wide != WEOF && wide >= 0xA0) return EmitCharacter(d, (unsigned)wide, now, out);
    d->alt = 0;
}

// --- the states after Escape ----------------------------------------------

void AfterEscape(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    bool together = now - d->escapeTime < d->sequenceMs;
    if (byte >= '0' && byte <= '9') {
        Reset(d);
        return Emit(out, TK_FUNCTION, byte == '0' ? 10 : byte - '0', now);
    }
    if (!together) {
        // A key of its own after a lone Escape, which is Escape now. A second
        // Escape is the press that confirms it, unless a sequence comes with it.
        Reset(d);
        Emit(out, TK_ESCAPE, 0, now);
        Ground(d, byte, now, out);
        d->confirming = byte == 27;
        return;
    }
    d->lastTime = now;
    if (byte == '[') {
        d->state = DECODE_CSI;
    } else if (byte == 'O') {
        d->state = DECODE_SS3;
    } else if (byte == 27) {
        d->state = DECODE_ESCAPE2;
    } else {
        Reset(d);
        d->alt = 1; // Alt with a key: the character is read and dropped
        Ground(d, byte, now, out);
    }
}

// Escape Escape: Escape, unless a sequence follows at once (Alt with a key).
void AfterEscape2(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    if (byte == '[' || byte == 'O') {
        d->state = byte == '[' ? DECODE_CSI : DECODE_SS3;
        d->alt = 1;
        d->lastTime = now;
        return;
    }
    Reset(d);
    Emit(out, TK_ESCAPE, 0, now);
    Ground(d, byte, now, out);
}

void InSequence(TermDecoder* d, unsigned char byte, long now, std::vector<TermRead>* out) {
    d->lastTime = now;
    if (d->state == DECODE_MOUSE) {
        d->mouse[d->mouseBytes++] = byte;
        if (d->mouseBytes == 3) {
            X10Mouse(d, now, out);
            Reset(d);
        }
        return;
    }
    if (d->state == DECODE_CONSOLE) {
        bool known = byte >= 'A' && byte <= 'E' && !d->alt;
        Reset(d);
        if (known) Emit(out, TK_FUNCTION, byte - 'A' + 1, now);
        return;
    }
    if (d->state == DECODE_CSI && d->params.empty() && !d->overlong) {
        if (byte == 'M') {
            d->state = DECODE_MOUSE;
            return;
        }
        if (byte == '[') {
            d->state = DECODE_CONSOLE;
            return;
        }
    }
    if (byte >= 0x20 && byte <= 0x3F) {
        if (d->params.size() < kMaxParams)
            d->params.push_back((char)byte);
        else
            d->overlong = 1;
        return;
    }
    int state = d->state;
    if (byte >= 0x40 && byte <= 0x7E) {
        if (state == DECODE_CSI)
            CsiFinal(d, byte, now, out);
        else
            Ss3Final(d, byte, now, out);
        Reset(d);
        return;
    }
    // A control character or a byte beyond ASCII cuts the sequence off.
    Reset(d);
    Ground(d, byte, now, out);
}

} // namespace

void TermDecoderStart(TermDecoder* decoder, int escapeMs, int sequenceMs, int utf8) {
    *decoder = TermDecoder{};
    decoder->escapeMs = escapeMs;
    decoder->sequenceMs = sequenceMs;
    decoder->utf8 = utf8;
    decoder->crTime = -1;
    Reset(decoder);
}

void TermDecoderIdle(TermDecoder* d, long now, std::vector<TermRead>* out) {
    if (d->utf8Left > 0 && now - d->utf8Time >= d->sequenceMs) {
        d->utf8Left = 0;
        d->alt = 0;
    }
    if (d->state == DECODE_ESCAPE && d->confirming) {
        if (now - d->escapeTime >= d->sequenceMs) Reset(d); // the confirming press
    } else if (d->state == DECODE_ESCAPE && now - d->escapeTime >= d->escapeMs) {
        Reset(d);
        Emit(out, TK_ESCAPE, 0, d->escapeTime + d->escapeMs);
    } else if (d->state == DECODE_ESCAPE2 && now - d->lastTime >= d->sequenceMs) {
        Reset(d);
        Emit(out, TK_ESCAPE, 0, d->lastTime + d->sequenceMs);
    } else if (d->state != DECODE_GROUND && d->state != DECODE_ESCAPE &&
               now - d->lastTime >= d->sequenceMs) {
        Reset(d); // cut off: dropped as a whole
    }
}

int TermDecoderTimeout(const TermDecoder* d, long now) {
    long due = -1;
    if (d->state == DECODE_ESCAPE)
        due = d->escapeTime + (d->confirming ? d->sequenceMs : d->escapeMs);
    else if (d->state != DECODE_GROUND)
        due = d->lastTime + d->sequenceMs;
    if (d->utf8Left > 0 && (due < 0 || d->utf8Time + d->sequenceMs < due))
        due = d->utf8Time + d->sequenceMs;
    if (due < 0) return -1;
    return due > now ? (int)(due - now) : 0;
}

void TermDecoderFeed(TermDecoder* d, const char* bytes, size_t length, long now,
                     std::vector<TermRead>* out) {
    for (size_t i = 0; i < length; ++i) {
        TermDecoderIdle(d, now, out);
        unsigned char byte = (unsigned char)bytes[i];
        switch (d->state) {
        case DECODE_GROUND:
            Ground(d, byte, now, out);
            break;
        case DECODE_ESCAPE:
            AfterEscape(d, byte, now, out);
            break;
        case DECODE_ESCAPE2:
            AfterEscape2(d, byte, now, out);
            break;
        default:
            InSequence(d, byte, now, out);
            break;
        }
    }
}
