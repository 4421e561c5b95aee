// The terminal display's screen model (see terminal_grid.h): cell writes with
// clipping, and the conversions between UTF-16, UTF-8 and code points that
// drawing needs. Data never passes through here on its way to a file.
#include "display/terminal_grid.h"

void GridReset(TermGrid* grid, int width, int height) {
    grid->width = width < 0 ? 0 : width;
    grid->height = height < 0 ? 0 : height;
    // The whole vector is refilled, so pointers got from GridAt must not be kept across a reset.
    grid->cells.assign((size_t)grid->width * (size_t)grid->height,
                       TermCell{U' ', ROLE_CLIENT, 0, TERM_NO_COLOUR});
    grid->cursorRow = -1;
    grid->cursorCol = -1;
}

TermCell* GridAt(TermGrid* grid, int row, int col) {
    // Cells are stored row by row, so a column equal to width would otherwise land on the next
    // row's first cell.
    if (row < 0 || col < 0 || row >= grid->height || col >= grid->width) return nullptr;
    return &grid->cells[(size_t)row * (size_t)grid->width + (size_t)col];
}

const TermCell* GridAt(const TermGrid* grid, int row, int col) {
    return GridAt(const_cast<TermGrid*>(grid), row, col);
}

void GridFill(TermGrid* grid, int row, int col, int count, int role, COLORREF ground) {
    for (int i = 0; i < count; ++i) {
        // Each cell is clipped by itself, so a run that starts left of the grid still fills its
        // visible part: column -2 with count 5 fills columns 0 to 2.
        TermCell* cell = GridAt(grid, row, col + i);
        if (cell) *cell = TermCell{U' ', (unsigned char)role, 0, ground};
    }
}

static int PutCodePoints(TermGrid* grid, int row, int col, const std::u32string& text, int role,
                         int limit, int bold) {
    int written = 0;
    for (char32_t ch : text) {
        if (limit >= 0 && written >= limit) break;
        TermCell* cell = GridAt(grid, row, col + written);
        // Unlike GridFill, text stops at the first cell outside the grid, so text that starts left
        // of it writes nothing.
        if (!cell) break;
        // Control characters would move the terminal's cursor: show them as blanks.
        cell->ch = (ch < 32 || ch == 127) ? U' ' : ch;
        // The ground is left alone, so a GridFill that sets it must come before the text, as it
        // also blanks the characters.
        cell->role = (unsigned char)role;
        cell->bold = (unsigned char)(bold ? 1 : 0);
        ++written;
    }
    return written;
}

int GridText(TermGrid* grid, int row, int col, const std::u16string& text, int role, int limit,
             int bold) {
    // Conversion comes first, so limit and the result count code points: a surrogate pair takes
    // one cell.
    return PutCodePoints(grid, row, col, TermFromUtf16(text), role, limit, bold);
}

int GridWrite(TermGrid* grid, int row, int col, const char* utf8, int role, int limit, int bold) {
    return PutCodePoints(grid, row, col, TermFromUtf8(utf8), role, limit, bold);
}

std::string GridRowText(const TermGrid* grid, int row) {
    std::u32string line;
    // The row must lie inside the grid, as in GridToText, because the pointer is used without a
    // test.
    for (int col = 0; col < grid->width; ++col) line.push_back(GridAt(grid, row, col)->ch);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    return TermToUtf8(line);
}

std::string GridToText(const TermGrid* grid) {
    std::string text;
    for (int row = 0; row < grid->height; ++row) text += GridRowText(grid, row) + "\n";
    return text;
}

std::u32string TermFromUtf16(const std::u16string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (char32_t)(text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// Length of the UTF-8 sequence that starts with lead, 0 for a byte that cannot
// start one.
static int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they count
    // as invalid, like stray continuation bytes.
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

std::u32string TermFromUtf8(const char* text) {
    std::u32string out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        int length = Utf8Length(*p);
        // The shift leaves the lead byte's own value bits: 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4.
        char32_t ch = length == 1 ? *p : (char32_t)(*p & (0x7F >> length));
        int i = 1;
        // The closing zero is no continuation byte, so a sequence cut off by the end of the text
        // stops there and is not read past. E2 82 AC builds 0x2, 0x82, then 0x20AC.
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i) ch = (ch << 6) | (p[i] & 0x3F);
        if (length == 0 || i < length) {
            out.push_back(0xFFFD);
            // The lead and the continuation bytes already read become one U+FFFD, and the byte
            // that broke the sequence is decoded afresh: E2 82 41 gives U+FFFD and "A".
            p += i > 1 ? i : 1;
            continue;
        }
        out.push_back(ch);
        p += length;
    }
    return out;
}

std::string TermToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t ch : text) {
        // TermFromUtf8 lets an encoded surrogate through (ED A0 80 gives U+D800), so values that
        // UTF-8 cannot carry are replaced here, before the length is chosen.
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) ch = 0xFFFD;
        if (ch < 0x80) {
            out.push_back((char)ch);
        } else if (ch < 0x800) {
            out.push_back((char)(0xC0 | (ch >> 6)));
            out.push_back((char)(0x80 | (ch & 0x3F)));
        } else if (ch < 0x10000) {
            // Three bytes hold 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out.push_back((char)(0xE0 | (ch >> 12)));
            out.push_back((char)(0x80 | ((ch >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (ch & 0x3F)));
        } else {
            out.push_back((char)(0xF0 | (ch >> 18)));
            out.push_back((char)(0x80 | ((ch >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((ch >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (ch & 0x3F)));
        }
    }
    return out;
}
