// Delimited text files: the only way the program touches its data files.
//
// One TextFile stands for one comma-delimited file in the program's directory
// (or a given folder). It opens or creates the file, counts its lines, reads it
// through a block buffer, splits each line into cells by a column list, keeps
// for every cell the file offset where its text begins, hands rows out as
// slotted records, appends a record as a line and overwrites one cell in place.
//
// Line format shared by every data file:
//  - 8-bit bytes as they are; a line ends at LF; CR is dropped wherever it
//    stands; the last line may lack its LF; lines written end with CR LF;
//  - ',' and BEL (7) separate cells; '"' is dropped and protects nothing;
//  - a line keeps at most 2047 characters; a longer one comes back in pieces of
//    2047, each piece a line of its own (the line counter counts them alike);
//  - a cell keeps at most 255 characters; the rest of it is dropped.
//
// Record layout (slotted): for each column in order, exactly `width`
// characters then one NUL; text left-aligned and filled with blanks.
//
//   | field 0: width0 chars | NUL | field 1: width1 chars | NUL | ...
//
// Results: 1 success, -1 failure unless a function says otherwise. Nothing here
// shows a message or stops the program. The owner creates a TextFile with new
// and destroys it with delete; the TextFile owns its buffers and cell texts.
#pragma once

#include "windows.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

enum {
    kTextFileMaxColumns = 256,
    kTextFileLineLimit = 2048, // a line keeps at most 2047 characters
    kTextFileCellLimit = 256,  // a cell keeps at most 255 characters
    kTextFilePathLimit = 256,  // 255 characters and the terminator
};

enum TextFileState { kTextFileNotOpened, kTextFileOpen, kTextFileClosed };

struct TextColumn {
    int index;
    char type;    // stored only; every caller gives 'C'
    int width;    // characters in the record's field
    int decimals; // stored only
};

// One cell of the cell index: its text in the load's arena (-1: absent) and the
// file offset of its first character (-1: none).
struct TextCell {
    long offset;
    int text;
    int length;
};

// Where a column's field lies in the record; inWords: a text of any length
// up to the width, an empty one too, may be put into it in whole words (one
// at least) without passing the record's end.
struct TextField {
    int start;
    int width;
    bool inWords;
};

// The allocator of the load's storage: a vector grown by it leaves its new
// elements uninitialised instead of clearing them, for the storage the load
// writes before anything reads it (the cell slots, the arena, the kept
// offsets). Elements given a value are made as usual.
template <class T>
struct TextFileNoClear : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TextFileNoClear<U>;
    };
    TextFileNoClear() noexcept = default;
    template <class U>
    TextFileNoClear(const TextFileNoClear<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

struct TextFile {
    // Builds the path (folder " " means the program's directory) and opens nothing.
    TextFile(const WCHAR* folder, const WCHAR* name, int blockSize);
    // Closes the file if open and frees everything it owns.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    WCHAR path[kTextFilePathLimit]; // empty when folder and name did not fit
    HANDLE handle;
    TextFileState state;
    bool columnsPrepared;

    // Line reader: one block of the file, starting at file offset blockBase.
    int blockSize;
    char* lineBuffer; // blockSize + 1 bytes
    long blockBase;
    int readPos;
    int validBytes;
    long filePos; // where the next block read continues

    int LineCount; // lines as the reader gives them, set by PrepareColumns
    long countedEnd = 0; // the bytes PrepareColumns counted them in

    TextColumn columns[kTextFileMaxColumns];
    int columnCount;

    // Cell index of the last LoadCells: rowSlots x cellColumns cells, their
    // texts NUL-terminated in one arena whose storage is kept from load to load
    // (no allocation per cell; only one load's cells are held at a time).
    int rowsLoaded; // -1 when no index
    int rowSlots;
    int cellColumns; // the column count when the index was built
    std::vector<TextCell, TextFileNoClear<TextCell>> cells;
    std::vector<char, TextFileNoClear<char>> arena;
    size_t arenaUsed;

    int cursor; // row cursor of FirstRow / NextRow

    // The offsets kept across loads (TextFileKeepOffsets): for each row
    // loaded since the last load from offset 0, one per kept column (-1:
    // none), the rows numbered on from that load's first.
    std::vector<int> keptColumns;
    std::vector<std::int32_t, TextFileNoClear<std::int32_t>> keptOffsets;
    int keptRows = 0;

    // Set once a read (or the seek before it) failed: the line count and the
    // rows then stop short of the file's end, so the owner must not take
    // them as the whole file. Never cleared.
    bool readFailed;

    // A result file only ever gains lines: when its path no longer names the
    // open file (the host moved or deleted it to collect it), the next line
    // goes into a file made anew at the path. Any other file is refused then.
    bool resultFile;
    // Set when the last write was refused because another program moved,
    // deleted or replaced the file; every write clears it first.
    bool changedElsewhere;
    // The owner flushes its writes in batches itself (TextFileFlush).
    bool deferFlush;
    // Writes made in one go (TextFileBeginBatch): the path is checked at the
    // first of them (batchChecked) and again at TextFileEndBatch.
    bool batch;
    bool batchChecked;

    // What the writer knows of the open file without asking again (reset
    // whenever a handle is taken): its identity, once asked; how its last
    // line ends (kEndUnknown until read once, then kept up by each append);
    // its length as this program made it (-1: not asked yet; another
    // program emptying it is not seen here).
    bool identityKnown = false;
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
    signed char lastLineEnd = -1;
    long knownEnd = -1;
    // The bytes of the last small read at an offset (TextFileReadAt), until
    // the next write: an in-place write that follows the read of its line
    // (the check that the line still holds its pack) keeps what it overwrites
    // from here instead of reading it again. seenOffset -1: none.
    long seenOffset = -1;
    int seenLength = 0;
    char seen[2 * kTextFileLineLimit];
    // The incomplete last line TextFileCutIncompleteLine took out (its first
    // kTextFileLineLimit bytes), empty when there was none.
    std::vector<char> cutFragment;

    // The record layout of the column list, made when a row is handed out
    // after the list changed: the all-blank record (each field's NUL in place)
    // and where each field starts in it.
    bool layoutStale;
    std::vector<char> blankRecord;
    std::vector<TextField> fields; // one per column
    int wordFields = 0; // the leading fields that take whole words (inWords)
    int recordSize;
};

// Opens the existing file for reading and writing; exclusive: no sharing,
// otherwise shared for reading and writing. error receives 0 on success, else
// the platform's code (2 missing, 3 path missing, 32 held by another process).
int OpenExisting(TextFile* file, int* error, bool exclusive);

// Opens the existing file for reading only, shared for reading and writing:
// for the files the program never writes, which it can then read also from
// read-only storage. Appending or writing a cell then fails. error as for
// OpenExisting (5 when the file is there but may not be read).
int OpenForReading(TextFile* file, int* error);

// Creates the file or empties it, shared for reading and writing. With
// closeAfter the file is closed at once (an empty file stays). On failure the
// error out receives 0.
int CreateOrTruncate(TextFile* file, int* error, bool closeAfter);

// Opens the file for reading and writing with no sharing, creating it empty
// when it is not there. While it stays open every other open of it fails with
// 32, from this process or another; the system lets go of it when the process
// ends, however it ends. error as for OpenExisting.
int OpenHeldAlone(TextFile* file, int* error);

// Closes the file; state closed. Always 1.
int Close(TextFile* file);

// Closes the file if it is open, then deletes it. The platform's result
// (nonzero when deleted).
int Remove(TextFile* file);

// Starts an empty column list and counts the lines into LineCount. The file
// must be open. Always 1.
int PrepareColumns(TextFile* file);

// Stores a column at position index (callers define 0, 1, 2, ... in order) and
// adds one to the column count. 1, or -1 when index is outside 0..255.
int DefineColumn(TextFile* file, int index, char type, int width, int decimals);

// Reads up to rowLimit lines (-1: LineCount lines) from startOffset, splits
// them into cells and builds the cell index. A non-zero startOffset is valid
// right after ResetCells with the offset the previous call returned. Returns
// the file offset just after the last line read.
long LoadCells(TextFile* file, long startOffset, int rowLimit);

// Frees the cell index and clears the reader's block state; keeps the column
// list, LineCount, the tracked position and the open file. Always 1.
int ResetCells(TextFile* file);

// As ResetCells, and the storage of the cell index and its texts is given
// back: for an owner that has taken every row it needs and writes no cell
// later. Always 1.
int TextFileFreeCells(TextFile* file);

// From the next load from offset 0 on, the file offsets of these columns are
// kept for every row loaded, also across loads made a batch at a time (the
// rows then numbered on from the first load's, as the file's lines are). The
// cell index may be let go after each batch (ResetCells, TextFileFreeCells):
// TextFileCellOffset, WriteCell and TextFileReadCell find the kept cells by
// their row in the file. Only the kept columns have offsets then, at 4 bytes
// a cell; an offset past 2^31 - 1 is not kept (the cell has none, so it
// cannot be written). 1, or -1 (nothing kept) when a column is outside
// 0..255.
int TextFileKeepOffsets(TextFile* file, const int* columns, int count);

// Reads the cells (row, columns[i]) as the file holds them now, from their
// kept offsets, and splits them as the load does (quotes and CR dropped; a
// cell ends at a separator or LF, its text at a NUL; at most 255 characters)
// into texts[i], in one read. A cell without an offset gives the empty text.
// (A cell that the load cut where a line of more than 2047 characters was
// split into pieces reads on past that point.) 1, or -1 when a read fails.
int TextFileReadLoadedCells(TextFile* file, int row, const int* columns, int count,
                            char (*texts)[kTextFileCellLimit]);

// Cursor to row 0 and the record filled from it; -1 when there is no row.
int FirstRow(TextFile* file, char* record);

// The record filled from the row at the cursor, cursor advanced. With no row
// left the record becomes all blanks and the result is -1; -1 at once (record
// untouched) when no column list was prepared.
int NextRow(TextFile* file, char* record);

// Both writes first check that the open file is still the one its path names
// (same volume and file index, not deleted). When it is not, a result file
// (TextFileMarkResult) is made anew at its path, empty, and the write goes
// there; any other file is not written: the result is -1 and
// TextFileChangedElsewhere tells it. A file emptied in place is still the
// same file: an append continues at its new end.
//
// Every write that reports 1 is flushed to stable storage (FlushFileBuffers).
// A write or flush that fails is undone (the overwritten bytes and the length
// put back) and the undo flushed before -1 is reported.

// Writes the record as one line (trailing blanks of each field dropped, one
// character kept; commas; CR LF) at the end of the file. A last line without
// its line end is first ended with CR LF. 1 when the whole line is on disk;
// -1 when it was not written completely, and then the file is as it was.
int AppendRecord(TextFile* file, const char* record);

// Overwrites the file from the remembered offset of (row, column) with the
// bytes of text (no terminator). 0 when row is not below LineCount or column
// not below the column count; -1 when the row was not loaded, the cell has no
// offset, or the write fails; 1 when written. The cell index is not changed.
int WriteCell(TextFile* file, int row, int column, const char* text);

// Reads the cell (row, column) as the file holds it now, from the offset the
// load remembered, by the line format (quotes and CR dropped, ending at a
// separator, LF or NUL as the load ends it, at most size - 1 characters
// kept) into text. 1, or -1 when
// the cell has no offset or the read fails. An offset at or past the file's
// end gives the empty text.
int TextFileReadCell(TextFile* file, int row, int column, char* text, int size);

// Takes an incomplete last line (the bytes after the file's last LF: what a
// write cut by a power cut or a kill leaves) out of the file, as a result
// file is opened: the file is cut where that line begins and the cut is
// flushed, so that no later append turns the fragment into a line that was
// never signalled. Its bytes are kept in cutFragment for the journal. 1 when
// there was none or it was taken out; -1 when the file could not be read, cut
// or flushed (then it is as it was, or cut and not yet durable).
int TextFileCutIncompleteLine(TextFile* file);

// From now on the writes of this file are not flushed one by one: the owner
// makes a batch of them durable with TextFileFlush, and nothing written since
// the last flush is promised to outlive a power cut. A failed write is still
// undone.
inline void TextFileDeferFlush(TextFile* file) {
    file->deferFlush = true;
}

// Flushes every write of the file so far to stable storage. 1, or -1 when the
// file is not open or the flush failed.
int TextFileFlush(TextFile* file);

// Many writes made in one go, as when a form opens: until TextFileEndBatch no
// write is flushed, and the path is checked once, at the first write, instead
// of before each. TextFileEndBatch checks the path again (-1, with
// TextFileChangedElsewhere, when another program moved or replaced the file
// meanwhile) and flushes every write of the batch: 1 only when all of them are
// on stable storage.
void TextFileBeginBatch(TextFile* file);
int TextFileEndBatch(TextFile* file);

// Marks the file as a result file (see above).
inline void TextFileMarkResult(TextFile* file) {
    file->resultFile = true;
}

// True when the last refused write was refused because another program
// moved, deleted or replaced the file.
inline bool TextFileChangedElsewhere(const TextFile* file) {
    return file->changedElsewhere;
}

// True when a read of the file failed since construction (see readFailed).
inline bool TextFileReadFailed(const TextFile* file) {
    return file->readFailed;
}

// The file's length as far as this program's writes made it (its length
// asked once, then each append added): nothing asks the file system again,
// so another program emptying the file is not seen. -1 when it cannot be had.
long TextFileKnownEnd(TextFile* file);

// Lines of the file as counted by PrepareColumns.
inline int TextFileLineCount(const TextFile* file) {
    return file->LineCount;
}

// The rows the last LoadCells holds, as FirstRow and NextRow hand them out
// (0 when none).
inline int TextFileLoadedRows(const TextFile* file) {
    int rows = file->rowsLoaded < file->LineCount ? file->rowsLoaded : file->LineCount;
    return rows > 0 ? rows : 0;
}

// The loaded cell's text (NUL-terminated, at most 255 characters), or null when
// the cell is absent or (row, column) is outside the index.
const char* TextFileCellText(const TextFile* file, int row, int column);

// TextFileCellText with the text's length in *length (0 when null). Inline:
// a load that takes a few cells of every line asks for them without a call.
inline const char* TextFileCell(const TextFile* file, int row, int column, int* length) {
    *length = 0;
    if (row < 0 || row >= file->rowsLoaded || column < 0 || column >= file->cellColumns) {
        return nullptr;
    }
    const TextCell& cell = file->cells[static_cast<size_t>(row) * file->cellColumns + column];
    if (cell.text < 0) return nullptr;
    *length = cell.length;
    return file->arena.data() + cell.text;
}

// The loaded cell's file offset, -1 when it has none or is outside the index.
long TextFileCellOffset(const TextFile* file, int row, int column);

// The file's name: its path after the last backslash.
const WCHAR* TextFileName(const TextFile* file);

// What the last successful AppendRecord or WriteCell of any file wrote, for
// the journal (one thread): the file's name (TextFileName, copied: the file
// may be gone since; empty before the first write), the row of a cell write
// (-1 for an appended line), the bytes written without their line ends, and a
// serial that counts such writes.
struct TextFileWriteNote {
    WCHAR name[kTextFilePathLimit];
    int row;
    int length;
    unsigned serial;
    char bytes[kTextFileLineLimit];
};
const TextFileWriteNote* TextFileLastWrite();
