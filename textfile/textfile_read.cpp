// Delimited text file, reading: the line counter, the block line reader, the
// cell splitter and the rows handed out as slotted records.
//
// Invariants:
//  1. The counter and the reader agree: CountLines counts exactly the lines
//     that repeated reads give (an LF ends a line, also an empty one; a 2048th
//     character begins a new piece; a last line without LF counts when it
//     holds a character), so LoadCells with LineCount rows reaches the end.
//  2. The reader holds the bytes [blockBase, blockBase + validBytes) of the
//     file in lineBuffer, followed by an LF that is not the file's (a
//     sentinel: every line the fast split scans ends); readPos is the next
//     byte to take.
//  3. A cell's offset is the file offset of the first byte that went into its
//     text; column 0 starts with the line's offset.
//  4. Cell texts live in the arena; a load allocates only when the arena or
//     the cell slots must grow beyond what an earlier load left.
//  5. A cell's text ends at its first NUL byte, as the NUL-terminated text
//     given out does: the bytes after it up to the cell's end are dropped, so
//     the record holds exactly that text.
//  6. Within one pass (the count, or one load) the reads follow each other
//     and nothing else moves the handle, so only a pass's first read seeks.
//  7. The load's storage (the cell slots, the arena, the kept offsets) is
//     not cleared when it grows (TextFileNoClear): nothing reads what the load
//     did not write. Only the rows below rowsLoaded are read, and every cell
//     of a row taken is set; the arena is read only up to arenaUsed, but for
//     the bytes the record filler reads past a text in a whole word, which it
//     masks off; kept offsets only below keptRows.
#include "textfile.h"
#include "textfile_io.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

const int kCountBlock = 20480;
const int kLineChars = kTextFileLineLimit - 1; // 2047
const int kCellChars = kTextFileCellLimit - 1; // 255

// Byte classes of the line format.
enum : unsigned char { kPlain, kSeparator, kQuote, kReturn, kNul };

struct ByteClasses {
    unsigned char of[256];
    ByteClasses() : of{} {
        of[static_cast<unsigned char>(',')] = kSeparator;
        of[7] = kSeparator;
        of[static_cast<unsigned char>('"')] = kQuote;
        of[13] = kReturn;
        of[0] = kNul;
    }
};
const ByteClasses kClasses;

// --- block reads ---

// Reads count bytes at offset as TextFileReadBlock does. One pass of reads
// keeps in *at where the handle stands after its last read (-1: unknown), so
// that a read right after the one before needs no seek: within a pass nothing
// else moves the handle.
long ReadInPass(TextFile* file, long* at, long offset, char* dst, long count) {
    if (*at != offset) {
        long read = TextFileReadBlock(file, offset, dst, count);
        *at = read >= 0 ? offset + read : -1;
        return read;
    }
    DWORD read = 0;
    if (!ReadFile(file->handle, dst, static_cast<DWORD>(count), &read, nullptr)) {
        file->readFailed = true;
        *at = -1;
        return -1;
    }
    *at += static_cast<long>(read);
    return static_cast<long>(read);
}

// --- line counter ---

struct LineTally {
    int lines;
    int taken; // characters of the current line piece so far
};

// Exact count over bytes, as the reader takes them.
void TallyBytes(LineTally* t, const char* bytes, long count) {
    for (long i = 0; i < count; i++) {
        char c = bytes[i];
        if (c == '\r') continue;
        if (c == '\n') {
            t->lines++;
            t->taken = 0;
            continue;
        }
        if (t->taken == kLineChars) {
            t->lines++;
            t->taken = 0;
        }
        t->taken++;
    }
}

// LF bytes among count bytes (at most 255), in a loop the compiler makes
// vector code of: a byte-wide sum keeps 16 or more bytes in each step.
int CountLfShort(const char* bytes, long count) {
    unsigned char lfs = 0;
    for (long i = 0; i < count; i++) lfs += bytes[i] == '\n';
    return lfs;
}

// LF bytes among exactly kPiece bytes (a whole number of 16-byte steps, and
// fewer than 256): with the count fixed, the compiler's vector code needs no
// steps before or after its loop.
const long kPiece = 240;
int CountLfPiece(const char* bytes) {
    unsigned char lfs = 0;
    for (long i = 0; i < kPiece; i++) lfs += bytes[i] == '\n';
    return lfs;
}

// LF bytes among count bytes, in pieces that a byte-wide sum cannot overflow.
int CountLf(const char* bytes, long count) {
    int lfs = 0;
    long pos = 0;
    for (; pos + kPiece <= count; pos += kPiece) lfs += CountLfPiece(bytes + pos);
    return lfs + CountLfShort(bytes + pos, count - pos);
}

// Lines of bytes that begin just after an LF and end with one, when every
// line among them is one piece: true when each stretch of 4 pieces (960
// bytes) holds an LF, since a line of more than 2047 characters would hold
// such a stretch of none.
bool TallyShortLines(LineTally* t, const char* bytes, long count) {
    const long kStretch = 4 * kPiece;
    int lines = 0;
    for (long pos = 0; pos < count; pos += kStretch) {
        long n = count - pos < kStretch ? count - pos : kStretch;
        int lfs = CountLf(bytes + pos, n);
        if (lfs == 0) return false;
        lines += lfs;
    }
    t->lines += lines;
    return true;
}

// The bytes up to the block's first LF and after its last one are counted byte
// by byte (they join lines of the blocks around); the lines between are
// counted by their LFs when they are all short, as nearly always.
void TallyBlock(LineTally* t, const char* bytes, long count) {
    const char* lf = static_cast<const char*>(memchr(bytes, '\n', static_cast<size_t>(count)));
    if (!lf) {
        TallyBytes(t, bytes, count);
        return;
    }
    long first = lf - bytes;
    long last = count - 1;
    while (bytes[last] != '\n') last--;
    TallyBytes(t, bytes, first + 1);
    if (!TallyShortLines(t, bytes + first + 1, last - first)) {
        TallyBytes(t, bytes + first + 1, last - first);
    }
    TallyBytes(t, bytes + last + 1, count - last - 1);
}

// The lines of the file; *end receives the bytes counted.
int CountLines(TextFile* file, long* end) {
    std::vector<char> block(kCountBlock);
    LineTally tally = {0, 0};
    long at = -1;
    long offset = 0;
    for (;;) {
        long read = ReadInPass(file, &at, offset, block.data(), kCountBlock);
        if (read <= 0) break;
        TallyBlock(&tally, block.data(), read);
        offset += read;
    }
    *end = offset;
    return tally.lines + (tally.taken > 0 ? 1 : 0);
}

// --- line reader ---

// The next block at the tracked position; false at the end or on failure.
bool Refill(TextFile* file, long* at) {
    file->blockBase = file->filePos;
    file->readPos = 0;
    long read = ReadInPass(file, at, file->filePos, file->lineBuffer, file->blockSize);
    file->validBytes = read > 0 ? static_cast<int>(read) : 0;
    file->filePos += file->validBytes;
    // An LF past the block's bytes stops the fast split there.
    file->lineBuffer[file->validBytes] = '\n';
    return file->validBytes > 0;
}

// --- cell splitter ---

// Splits one line into the cells of one row. Characters of columns at or
// beyond the column count are dropped; a cell keeps at most 255 characters,
// and none after a NUL.
struct Splitter {
    TextCell* row;
    int columns;
    char* arena;
    size_t used;
    int column;
    int cellLength;
    size_t cellStart;
    int room; // characters the current cell may still take
};

// Ends a cell text in the arena with its NUL.
size_t EndText(char* arena, size_t used) {
    arena[used] = 0;
    return used + 1;
}

// No NUL reaches a cell's text (SplitByte stops the cell at one), so the
// record gets exactly the bytes before it.
void StoreCell(Splitter* s) {
    s->row[s->column].text = static_cast<int>(s->cellStart);
    s->row[s->column].length = s->cellLength;
    s->used = EndText(s->arena, s->used);
}

inline void SplitByte(Splitter* s, unsigned char c, long offset) {
    unsigned char kind = kClasses.of[c];
    if (kind == kPlain) {
        if (s->column >= s->columns || s->room == 0) return;
        if (s->cellLength == 0) {
            s->row[s->column].offset = offset;
            s->cellStart = s->used;
        }
        s->arena[s->used++] = static_cast<char>(c);
        s->cellLength++;
        s->room--;
    } else if (kind == kSeparator) {
        if (s->column < s->columns) {
            if (s->cellLength == 0) s->cellStart = s->used;
            StoreCell(s);
        }
        s->column++;
        s->cellLength = 0;
        s->room = kCellChars;
    } else if (kind == kNul) {
        s->room = 0;
    }
}

// The fast path: a line that ends inside the block, within 2047 characters,
// with no quote, no NUL, no CR but the one before its LF and no cell over 255
// characters (nearly every line of a data file). The line is copied into the
// arena as it is, 8 bytes at a time, and each separator in the copy becomes the
// NUL that ends a cell's text: the texts need no copy of their own.

// A word read from memory with its first byte lowest, whatever the
// processor's order.
uint64_t Little(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (int i = 0; i < 8; i++) swapped |= ((word >> (8 * i)) & 0xFF) << (56 - 8 * i);
        word = swapped;
    }
    return word;
}

// What a byte the fast path marks means to it.
enum : unsigned char { kMarkPlain, kMarkSeparator, kMarkLineEnd, kMarkReturn, kMarkRefused };

struct MarkClasses {
    unsigned char of[256];
    constexpr MarkClasses() : of{} {
        of[static_cast<unsigned char>(',')] = kMarkSeparator;
        of[7] = kMarkSeparator;
        of[static_cast<unsigned char>('\n')] = kMarkLineEnd;
        of[13] = kMarkReturn;
        of[static_cast<unsigned char>('"')] = kMarkRefused;
        of[0] = kMarkRefused;
    }
};
constexpr MarkClasses kMarks;

// Bit 8i+7 set for byte i of a word (first byte lowest) when the byte XOR
// 0x0A is below 0x29: the bytes 0x00-0x1F and " ( ) * + , - . / are marked
// (every separator, quote, CR, LF and NUL among them), and a '#' right above
// a marked or an 8-bit byte through the borrow; the caller passes over the
// plain ones. Blanks and the other bytes from '!' to '\'' are not marked:
// names hold many blanks, and each mark costs a look.
constexpr uint64_t CandidateBytes(uint64_t word) {
    const uint64_t ones = 0x0101010101010101ull;
    // The XOR also flips each byte's top bit, so that the bytes below 0x80
    // are those with it set: the marked ones fold to 0x80-0xA8.
    const uint64_t folded = word ^ (ones * 0x8A);
    return (folded - ones * 0xA9) & folded & (ones * 0x80);
}

// Every byte the marks table does not take as plain is marked, in any place
// of a word, whatever the other bytes are: a byte missed would be a cell
// split wrongly without a sign.
constexpr bool MarksEveryKind() {
    for (int c = 0; c < 256; c++) {
        if (kMarks.of[c] == kMarkPlain) continue;
        for (int place = 0; place < 8; place++) {
            for (int other = 0; other < 256; other++) {
                uint64_t word = 0x0101010101010101ull * static_cast<uint64_t>(other);
                word &= ~(0xFFull << (8 * place));
                word |= static_cast<uint64_t>(c) << (8 * place);
                if (!(CandidateBytes(word) >> (8 * place + 7) & 1)) return false;
            }
        }
    }
    return true;
}
static_assert(MarksEveryKind(), "the fast path marks every byte that is not plain text");

// Ends the cell text [start, end) of the line copy in place; false when it
// is too long for the fast path. An empty cell has no offset (the line's
// first cell gets the line's offset when the line is taken).
inline bool EndCell(TextCell* cell, char* out, size_t used, long start, long end, long base) {
    long length = end - start;
    if (length > kCellChars) return false;
    out[end] = 0;
    cell->text = static_cast<int>(used + static_cast<size_t>(start));
    cell->length = static_cast<int>(length);
    cell->offset = length > 0 ? base + start : -1;
    return true;
}

// The cells from column on that the line did not reach: absent, and without
// an offset.
void AbsentCells(TextCell* row, int column, int columns) {
    for (int c = column; c < columns; c++) row[c] = TextCell{-1, -1, 0};
}

// Splits the line at bytes (avail bytes of the block from there on, then the
// block's LF: the scan stops) into the splitter's row. Returns the index of
// the line's LF, or -1 when the line needs the general path: it crosses the
// block's end or passes 2047 characters (the row may then be half filled:
// RestartLine).
// Every cell of the row is set when the line is taken, and column 0 (or the
// spare slot of a row of no columns) gets the line's offset; a mark is sorted
// by a table of its byte, so that the plain ones cost one look.
long SplitLineInPlace(Splitter* s, const unsigned char* bytes, long avail, long base) {
    TextCell* const row = s->row;
    TextCell* const rowEnd = row + s->columns;
    TextCell* cell = row; // the current column's, or rowEnd past the columns
    const size_t used = s->used;
    char* const out = s->arena + used;
    long cellStart = 0;
    // The word's index goes on at the top, so that a word without a mark
    // takes one branch back.
    for (long j = -8;;) {
        j += 8;
        uint64_t raw;
        memcpy(&raw, bytes + j, 8); // the buffers keep kTextFileSlack bytes beyond
        memcpy(out + j, &raw, 8);
        // Marks past the block's bytes or past 2047 characters are visited
        // too: a line end there (the block's sentinel at the latest) is
        // refused, and cells set from them are set again by the general path.
        for (uint64_t marks = CandidateBytes(Little(raw)); marks; marks &= marks - 1) {
            long p = j + static_cast<long>(static_cast<unsigned>(std::countr_zero(marks)) >> 3);
            // The plain marks are passed over first.
            unsigned char mark = kMarks.of[bytes[p]];
            if (mark == kMarkPlain) continue;
            if (mark == kMarkSeparator) {
                if (cell < rowEnd) {
                    if (!EndCell(cell, out, used, cellStart, p, base)) return -1;
                    cell++;
                }
                cellStart = p + 1;
            } else if (mark != kMarkRefused) {
                // A CR ends the line only right before its LF.
                long lf = mark == kMarkReturn ? p + 1 : p;
                if (lf >= avail || lf > kLineChars || bytes[lf] != '\n') return -1;
                if (cell < rowEnd && p > cellStart) {
                    if (!EndCell(cell, out, used, cellStart, p, base)) return -1;
                    cell++;
                }
                if (cell < rowEnd) AbsentCells(row, static_cast<int>(cell - row), s->columns);
                row->offset = base;
                s->used = used + static_cast<size_t>(lf) + 1;
                return lf;
            } else {
                return -1; // a quote or a NUL
            }
        }
    }
}

// Puts the splitter back to the start of its line.
void RestartLine(Splitter* s, size_t used, long lineOffset) {
    for (int c = 0; c < s->columns; c++) s->row[c] = TextCell{-1, -1, 0};
    s->row[0].offset = lineOffset;
    s->used = used;
    s->column = 0;
    s->cellLength = 0;
    s->room = kCellChars;
}

void EndLine(Splitter* s) {
    if (s->column < s->columns && s->cellLength > 0) StoreCell(s);
}

// Reads one line from the read position (inside the block) into the splitter
// byte by byte, across blocks (the general path, for the lines the fast path
// refuses): 1 a line ended by LF, 2 a piece of 2047 characters, a positive
// length for a last line without LF, 0 at the end.
int ReadLineInto(TextFile* file, Splitter* s, long* at) {
    RestartLine(s, s->used, file->blockBase + file->readPos);

    int taken = 0;
    for (;;) {
        if (file->readPos >= file->validBytes && !Refill(file, at)) {
            EndLine(s);
            return taken;
        }
        unsigned char c = static_cast<unsigned char>(file->lineBuffer[file->readPos]);
        if (c == '\r') {
            file->readPos++;
            continue;
        }
        if (c == '\n') {
            file->readPos++;
            EndLine(s);
            return 1;
        }
        if (taken == kLineChars) {
            EndLine(s);
            return 2;
        }
        SplitByte(s, c, file->blockBase + file->readPos);
        taken++;
        file->readPos++;
    }
}

// At least need bytes of arena, twice as many as before when it grows; only
// the used part is copied over.
void GrowArena(TextFile* file, size_t need) {
    if (need <= file->arena.size()) return;
    size_t grown = file->arena.size() * 2;
    decltype(file->arena) larger(grown > need ? grown : need);
    if (file->arenaUsed > 0) memcpy(larger.data(), file->arena.data(), file->arenaUsed);
    file->arena.swap(larger);
}

// Room in the arena for one more line of texts (its characters and NULs).
void ReserveLine(TextFile* file) {
    GrowArena(file, file->arenaUsed + kTextFileLineLimit +
                        8 * static_cast<size_t>(file->cellColumns) + kTextFileSlack);
}

void PrepareIndex(TextFile* file, int rows) {
    file->rowSlots = rows;
    file->cellColumns = file->columnCount;
    // The slots are kept from load to load and made empty row by row as the
    // rows are read (see LoadCells).
    size_t slots = static_cast<size_t>(rows) * static_cast<size_t>(file->cellColumns);
    if (file->cells.size() < slots) {
        // The slots of the load before are not needed: none is copied over.
        decltype(file->cells)().swap(file->cells);
        file->cells.resize(slots);
    }
    file->arenaUsed = 0;
    file->rowsLoaded = 0;
}

// The cell slots of a row; a row of no columns still takes its line, through
// one spare slot (column 0 keeps the line's offset).
TextCell* RowCells(TextFile* file, int row, TextCell* spare) {
    if (file->cellColumns == 0) return spare;
    return file->cells.data() + static_cast<size_t>(row) * file->cellColumns;
}

// Takes the lines that lie whole in the block from the read position on by
// the fast path, from row on and below rows, with the reader's state in
// locals (the stores into the cells and the arena may alias the file's
// fields). Stops at the block's end or at a line the fast path refuses;
// returns the next row.
int LoadBlockLines(TextFile* file, int row, int rows, TextCell* spare) {
    int pos = file->readPos;
    const int valid = file->validBytes;
    if (pos >= valid) return row;
    // Room for the block's lines at once, as ReserveLine gives for one.
    const size_t margin =
        kTextFileLineLimit + 8 * static_cast<size_t>(file->cellColumns) + kTextFileSlack;
    size_t need = file->arenaUsed + static_cast<size_t>(valid - pos) + margin;
    if (need > file->arena.size() && row > 0 && row < rows) {
        // Room at once for the rows still to come, at the bytes a row took so
        // far and a sixteenth more, but for no more than the file has left (a
        // row takes at most its bytes and a NUL), and for a block besides (the
        // room each block asks for): the arena is not grown and copied block
        // after block.
        const size_t left = static_cast<size_t>(rows - row);
        const long at = file->blockBase + pos;
        const size_t bytesLeft =
            file->countedEnd > at ? static_cast<size_t>(file->countedEnd - at) + left : 0;
        size_t likely = (file->arenaUsed / static_cast<size_t>(row) + 1) * left;
        likely += likely / 16;
        const size_t rest = (likely < bytesLeft ? likely : bytesLeft) +
                            static_cast<size_t>(file->blockSize) + margin;
        if (file->arenaUsed + rest > need) need = file->arenaUsed + rest;
    }
    GrowArena(file, need);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file->lineBuffer);
    const long base = file->blockBase;
    const int columns = file->cellColumns;
    Splitter s = {nullptr, columns, file->arena.data(), file->arenaUsed, 0, 0, 0, kCellChars};
    // The splitter sets every cell of a row it takes (the line's offset in
    // column 0 among them).
    TextCell* cells = RowCells(file, row, spare);
    while (row < rows && pos < valid) {
        s.row = cells;
        long lf = SplitLineInPlace(&s, bytes + pos, valid - pos, base + pos);
        if (lf < 0) break;
        pos += static_cast<int>(lf) + 1;
        row++;
        cells += columns; // a row of no columns keeps the spare slot
    }
    file->readPos = pos;
    file->arenaUsed = s.used;
    if (row > 0) file->rowsLoaded = row;
    return row;
}

// --- rows ---

// The record layout of the column list: every field blank with its NUL, and
// for each field where it starts, its width (a negative one counts as 0) and
// whether a text of any length fits in it in whole words without passing the
// record's end.
void BuildLayout(TextFile* file) {
    const int count = file->columnCount;
    file->fields.resize(static_cast<size_t>(count));
    int at = 0;
    for (int i = 0; i < count; i++) {
        int width = file->columns[i].width > 0 ? file->columns[i].width : 0;
        file->fields[static_cast<size_t>(i)] = TextField{at, width, false};
        at += width + 1;
    }
    file->recordSize = at;
    file->blankRecord.assign(static_cast<size_t>(at), ' ');
    file->wordFields = 0;
    for (TextField& f : file->fields) {
        // A text of no characters takes one word too.
        int words = f.width > 8 ? (f.width + 7) / 8 : 1;
        f.inWords = f.start + 8 * words <= at;
        // Once a field is too near the end for whole words, so is every
        // field after it: the ones that take words lead.
        if (f.inWords && file->wordFields == &f - file->fields.data()) file->wordFields++;
        file->blankRecord[static_cast<size_t>(f.start + f.width)] = 0;
    }
    file->layoutStale = false;
}

// Masks that keep the first n bytes (0 to 8) of a word as it lies in memory.
struct KeepMasks {
    uint64_t of[9];
    KeepMasks() : of{} {
        for (int n = 1; n <= 8; n++) {
            if constexpr (std::endian::native == std::endian::little)
                of[n] = n == 8 ? ~0ull : (1ull << (8 * n)) - 1;
            else
                of[n] = ~0ull << (8 * (8 - n));
        }
    }
};
const KeepMasks kKeep;

// Puts length characters of text into a field that takes whole words
// (TextField::inWords) of a record filled from the blank record (blank): a
// text of 8 characters or more in whole words, the last one ending with the
// text (nothing past it is written); a shorter one in one word that keeps the
// blank record's own bytes past the text, so that it may run over the
// field's end (rewriting its NUL and the blanks after it as they are) but
// never past the record. Texts live in the arena, which keeps kTextFileSlack
// bytes beyond them.
inline void PutWords(char* record, const char* blank, const TextField& field, const char* text,
                     int length) {
    char* to = record + field.start;
    uint64_t word;
    if (length >= 8) {
        // Whole words, the last one ending with the text (overlapping the one
        // before): nothing past the text is written.
        for (int k = 0; k + 8 < length; k += 8) {
            memcpy(&word, text + k, 8);
            memcpy(to + k, &word, 8);
        }
        memcpy(&word, text + length - 8, 8);
        memcpy(to + length - 8, &word, 8);
        return;
    }
    uint64_t base;
    memcpy(&word, text, 8);
    memcpy(&base, blank + field.start, 8);
    uint64_t keep = kKeep.of[length];
    word = (word & keep) | (base & ~keep);
    memcpy(to, &word, 8);
}

// Puts the length characters of text at to and nothing past them, for a field
// too near the record's end for whole words: in two pieces of 8 (or of 4)
// that overlap where length is not a multiple, byte by byte below 4.
inline void PutExactly(char* to, const char* text, int length) {
    if (length >= 8) {
        uint64_t word;
        for (int k = 0; k + 8 < length; k += 8) {
            memcpy(&word, text + k, 8);
            memcpy(to + k, &word, 8);
        }
        memcpy(&word, text + length - 8, 8);
        memcpy(to + length - 8, &word, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        memcpy(&head, text, 4);
        memcpy(&tail, text + length - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + length - 4, &tail, 4);
    } else {
        for (int k = 0; k < length; k++) to[k] = text[k];
    }
}

// Fills the record from a loaded row: the blank record in one copy, then each
// cell's text cut to its field, left to right (a text's last word may cover
// the start of the next field, which comes after it). An absent cell puts no
// characters (its length is 0) from the arena's start. The fields that take
// whole words come first (BuildLayout), those near the record's end after
// (PutExactly).
inline void FillRecord(TextFile* file, const TextCell* row, char* record) {
    if (file->layoutStale) BuildLayout(file);
    // Locals, since stores into the record may alias anything.
    const TextField* fields = file->fields.data();
    const char* blank = file->blankRecord.data();
    const int size = file->recordSize;
    if (size > 0) memcpy(record, blank, static_cast<size_t>(size));
    const char* arena = file->arena.data();
    const int count = file->columnCount;
    const int columns = count < file->cellColumns ? count : file->cellColumns;
    const int inWords = columns < file->wordFields ? columns : file->wordFields;
    int i = 0;
    for (; i < inWords; i++) {
        const TextCell cell = row[i];
        const TextField field = fields[i];
        int length = cell.length < field.width ? cell.length : field.width;
        PutWords(record, blank, field, arena + (cell.text < 0 ? 0 : cell.text), length);
    }
    for (; i < columns; i++) {
        const TextCell cell = row[i];
        int length = cell.length < fields[i].width ? cell.length : fields[i].width;
        PutExactly(record + fields[i].start, arena + (cell.text < 0 ? 0 : cell.text), length);
    }
}

// The record all blanks.
void BlankRecord(TextFile* file, char* record) {
    if (file->layoutStale) BuildLayout(file);
    if (file->recordSize > 0) {
        memcpy(record, file->blankRecord.data(), static_cast<size_t>(file->recordSize));
    }
}

// The kept columns' offsets of the rows just loaded, after those of the
// loads before; every offset of the load lies before end.
void KeepLoadedOffsets(TextFile* file, int rows, long end) {
    if (file->keptColumns.empty()) return;
    const size_t kept = file->keptColumns.size();
    const int* columns = file->keptColumns.data();
    const int cellColumns = file->cellColumns;
    // Room for the load's rows at once, then filled in place.
    file->keptOffsets.resize(static_cast<size_t>(file->keptRows + rows) * kept);
    std::int32_t* to = file->keptOffsets.data() + static_cast<size_t>(file->keptRows) * kept;
    file->keptRows += rows;
    bool inIndex = true;
    for (size_t k = 0; k < kept; k++) inIndex = inIndex && columns[k] < cellColumns;
    const TextCell* cells = file->cells.data();
    if (inIndex && end - 1 <= INT32_MAX) {
        // Every kept column is in the index and every offset fits as it is
        // (-1 among them): a copy per cell.
        for (int row = 0; row < rows; row++, cells += cellColumns) {
            for (size_t k = 0; k < kept; k++) *to++ = static_cast<std::int32_t>(cells[columns[k]].offset);
        }
        return;
    }
    for (int row = 0; row < rows; row++, cells += cellColumns) {
        for (size_t k = 0; k < kept; k++) {
            long offset = columns[k] < cellColumns ? cells[columns[k]].offset : -1;
            bool fits = offset >= 0 && offset <= INT32_MAX;
            *to++ = fits ? static_cast<std::int32_t>(offset) : -1;
        }
    }
}

// The kept offset of (row, column), -1 when none.
long KeptOffset(const TextFile* file, int row, int column) {
    if (row < 0 || row >= file->keptRows) return -1;
    const size_t kept = file->keptColumns.size();
    for (size_t k = 0; k < kept; k++) {
        if (file->keptColumns[k] == column) {
            return file->keptOffsets[static_cast<size_t>(row) * kept + k];
        }
    }
    return -1;
}

int GetRow(TextFile* file, int row, char* record) {
    if (row < 0 || row >= file->LineCount || row >= file->rowsLoaded) return -1;
    FillRecord(file, file->cells.data() + static_cast<size_t>(row) * file->cellColumns, record);
    return 1;
}

} // namespace

int PrepareColumns(TextFile* file) {
    for (TextColumn& c : file->columns) c = TextColumn{-1, static_cast<char>(-1), -1, -1};
    file->columnCount = 0;
    file->columnsPrepared = true;
    file->layoutStale = true;
    file->LineCount = CountLines(file, &file->countedEnd);
    return 1;
}

int DefineColumn(TextFile* file, int index, char type, int width, int decimals) {
    if (index < 0 || index >= kTextFileMaxColumns || file->columnCount >= kTextFileMaxColumns) {
        return -1;
    }
    file->columns[index] = TextColumn{index, type, width, decimals};
    file->columnCount++;
    file->layoutStale = true;
    return 1;
}

long LoadCells(TextFile* file, long startOffset, int rowLimit) {
    int rows = rowLimit == -1 ? file->LineCount : (rowLimit > 0 ? rowLimit : 0);
    if (startOffset == 0) {
        file->keptOffsets.clear();
        file->keptRows = 0;
        // The owner loads every line, nearly always: room for their offsets
        // at once, not grown (and copied) from batch to batch.
        file->keptOffsets.reserve(file->keptColumns.size() *
                                  static_cast<size_t>(file->LineCount > 0 ? file->LineCount : 0));
    }
    file->filePos = startOffset;
    file->blockBase = startOffset;
    file->readPos = 0;
    file->validBytes = 0; // the empty buffer refills from startOffset
    PrepareIndex(file, rows);
    // Every row needs column 0 for its line offset; a row of no columns still
    // takes its line, through one spare slot. The reader sets every cell of
    // the row it takes.
    TextCell spare;
    long at = -1; // the reads of one load follow each other
    int row = 0;
    while (row < rows) {
        row = LoadBlockLines(file, row, rows, &spare);
        if (row == rows) break;
        if (file->readPos >= file->validBytes) {
            if (!Refill(file, &at)) break;
            continue;
        }
        ReserveLine(file);
        Splitter s = {RowCells(file, row, &spare), file->cellColumns, file->arena.data(),
                      file->arenaUsed, 0, 0, 0, kCellChars};
        if (ReadLineInto(file, &s, &at) == 0) break;
        file->arenaUsed = s.used;
        file->rowsLoaded = ++row;
    }
    const long end = file->blockBase + file->readPos;
    KeepLoadedOffsets(file, row, end);
    return end;
}

int ResetCells(TextFile* file) {
    // The index is emptied; its storage stays for the next load.
    file->arenaUsed = 0;
    file->rowSlots = 0;
    file->readPos = 0;
    file->validBytes = 0;
    file->rowsLoaded = -1;
    return 1;
}

int TextFileFreeCells(TextFile* file) {
    ResetCells(file);
    decltype(file->cells)().swap(file->cells);
    decltype(file->arena)().swap(file->arena);
    return 1;
}

int FirstRow(TextFile* file, char* record) {
    file->cursor = 0;
    if (file->LineCount == 0 || file->rowsLoaded <= 0) return -1;
    file->cursor = 1;
    return GetRow(file, 0, record);
}

int NextRow(TextFile* file, char* record) {
    if (!file->columnsPrepared) return -1;
    if (file->cursor < file->rowsLoaded) return GetRow(file, file->cursor++, record);
    BlankRecord(file, record);
    return -1;
}

const char* TextFileCellText(const TextFile* file, int row, int column) {
    int length = 0;
    return TextFileCell(file, row, column, &length);
}

long TextFileCellOffset(const TextFile* file, int row, int column) {
    if (!file->keptColumns.empty()) return KeptOffset(file, row, column);
    if (row < 0 || row >= file->rowsLoaded || column < 0 || column >= file->cellColumns) return -1;
    return file->cells[static_cast<size_t>(row) * file->cellColumns + column].offset;
}

int TextFileReadCell(TextFile* file, int row, int column, char* text, int size) {
    long offset = TextFileCellOffset(file, row, column);
    if (offset < 0 || size < 1 || file->state != kTextFileOpen) return -1;
    int length = 0;
    char block[kTextFileCellLimit];
    for (bool more = true; more;) {
        long got = TextFileReadAt(file, offset, block, sizeof block);
        if (got < 0) return -1;
        more = got == static_cast<long>(sizeof block);
        for (long i = 0; i < got; i++) {
            unsigned char kind = kClasses.of[static_cast<unsigned char>(block[i])];
            // A NUL ends the cell's text as it ends it for the load (SplitByte).
            if (block[i] == '\n' || kind == kSeparator || kind == kNul) {
                more = false;
                break;
            }
            if (kind == kPlain && length < size - 1) text[length++] = block[i];
            if (length == size - 1) more = false;
        }
        offset += got;
    }
    text[length] = 0;
    return 1;
}

int TextFileKeepOffsets(TextFile* file, const int* columns, int count) {
    for (int i = 0; i < count; i++) {
        if (columns[i] < 0 || columns[i] >= kTextFileMaxColumns) return -1;
    }
    file->keptColumns.assign(columns, columns + count);
    file->keptOffsets.clear();
    file->keptRows = 0;
    return 1;
}

namespace {

// One cell from bytes [0, count) as the load splits it (SplitByte): the text
// ends at a NUL, the cell at a separator or LF.
void SplitLoadedCell(const char* bytes, long count, char* text) {
    int length = 0;
    int room = kCellChars;
    for (long i = 0; i < count; i++) {
        unsigned char kind = kClasses.of[static_cast<unsigned char>(bytes[i])];
        if (bytes[i] == '\n' || kind == kSeparator) break;
        if (kind == kNul) room = 0;
        if (kind == kPlain && room > 0) {
            text[length++] = bytes[i];
            room--;
        }
    }
    text[length] = 0;
}

} // namespace

int TextFileReadLoadedCells(TextFile* file, int row, const int* columns, int count,
                            char (*texts)[kTextFileCellLimit]) {
    // Each cell gets a line's worth of bytes after its offset: the load takes
    // no cell from further.
    const long kCellBytes = kTextFileLineLimit;
    long first = -1, last = -1;
    for (int i = 0; i < count; i++) {
        long offset = TextFileCellOffset(file, row, columns[i]);
        texts[i][0] = 0;
        if (offset < 0) continue;
        if (first < 0 || offset < first) first = offset;
        if (offset > last) last = offset;
    }
    if (first < 0) return 1;
    if (file->state != kTextFileOpen) return -1;
    std::vector<char> block(static_cast<size_t>(last - first + kCellBytes));
    long got = TextFileReadAt(file, first, block.data(), static_cast<long>(block.size()));
    if (got < 0) return -1;
    for (int i = 0; i < count; i++) {
        long offset = TextFileCellOffset(file, row, columns[i]);
        if (offset < 0 || offset - first >= got) continue;
        SplitLoadedCell(block.data() + (offset - first), got - (offset - first), texts[i]);
    }
    return 1;
}
