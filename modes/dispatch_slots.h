// Field access for the slotted records of the two dock modes (Packs For
// Dispatch and Loading Report), and the check that a text may be written as
// one cell of a data file line.
//
// A slotted record holds, for each field in order, exactly `width`
// characters and one NUL; the modes name each field by its byte offset.
// Nothing here allocates or reports an error.
#pragma once

#include <cstddef>
#include <cstring>

// Copies text, cut or blank-filled to width, into the field at record + offset
// (the field's NUL included).
void SlotPut(char* record, int offset, int width, const char* text);

// Copies a field of width characters (a field of another slotted record, or
// of a row as a text file gives it: exactly width characters, none of them a
// NUL) into the field at record + offset, with its NUL: what SlotPut does for
// such a field, without measuring it.
// Inline: with a constant width the copy is a few moves.
inline void SlotCopy(char* record, int offset, int width, const char* field) {
    std::memcpy(record + offset, field, static_cast<size_t>(width));
    record[offset + width] = 0;
}

// The decimal text of value, zero-filled on the left to width, into the field
// at record + offset. A value with more digits than the field holds is cut to
// the field so that the record stays intact.
void SlotPutNumber(char* record, int offset, int width, int value);

// The integer value of the digits at the start of the field (0 when none).
int SlotNumber(const char* record, int offset);

// True when text can stand as one cell of a line: it holds none of the
// characters that the line format gives a meaning (',', BEL, '"', CR, LF).
// A text holding one would be written as a broken or extra line.
bool CellTextWritable(const char* text);
