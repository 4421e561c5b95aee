// Fuzz target: the text file reader over arbitrary bytes with a few column
// layouts, block sizes and batch sizes. Checks that the counter and the reader
// agree, that every cell's presence, text and offset are those of a
// byte-by-byte model of the line format, that every cell offset lies inside
// the file and points at the cell's first character, that records are filled
// within their size and hold no NUL inside a field (a cell's text ends at its
// NUL), and that WriteCell writes inside the file only.
//
// Input: byte 0 picks the layout, byte 1 the block size and the batch size;
// the rest is the file.
#include "testhooks.h"
#include "textfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Layout {
    std::vector<int> widths;
};
const Layout kLayouts[] = {
    {{25, 50, 50, 50, 10, 5}}, {{1}}, {{2, 1, 1}}, {{300, 3}}, {{0, 4}}, {{}},
};
const int kBlocks[] = {20480, 1, 7, 64};
const int kBatches[] = {-1, 1, 3, 25000};

std::string hostDir;
std::u16string platformDir;

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

// The fixture directory goes when the fuzzer ends.
void RemoveDir() {
    unlink((hostDir + "/f.txt").c_str());
    rmdir(hostDir.c_str());
}

void Setup() {
    if (!hostDir.empty()) return;
    char pattern[] = "/dev/shm/ostra-fuzz-XXXXXX";
    char fallback[] = "/tmp/ostra-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) dir = mkdtemp(fallback);
    Check(dir != nullptr, "temporary directory");
    hostDir = dir;
    atexit(RemoveDir);
    WCHAR path[1024];
    Check(OstraHostToPlatformPath(dir, path, 1024) > 0, "platform path");
    platformDir = path;
}

void PutFile(const uint8_t* data, size_t size) {
    std::string path = hostDir + "/f.txt";
    FILE* f = fopen(path.c_str(), "wb");
    Check(f != nullptr, "fixture file");
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
}

size_t RecordSize(const Layout& layout) {
    size_t size = 0;
    for (int w : layout.widths) size += static_cast<size_t>(w) + 1;
    return size;
}

// A cell as the line format makes it, read byte by byte: present once stored
// (at its separator, or at the line's end when it holds a character).
struct ModelCell {
    bool present;
    std::string text;
    long offset;
};
using ModelRow = std::vector<ModelCell>;

// The rows of the file by the line format alone: a line ends at LF; CR is
// dropped; the 2048th character begins a new line; a last line without LF
// counts when it holds a character; ',' and BEL separate cells; '"' is
// dropped; a NUL ends the cell's text; a cell keeps at most 255 characters;
// a cell's offset is its first character's, column 0's the line's when it
// has none.
std::vector<ModelRow> ModelRows(const uint8_t* data, size_t size, int columns) {
    std::vector<ModelRow> rows;
    size_t i = 0;
    while (i < size) {
        ModelRow row(static_cast<size_t>(columns), ModelCell{false, "", -1});
        if (columns > 0) row[0].offset = static_cast<long>(i);
        int column = 0, taken = 0, room = 255;
        std::string text;
        auto store = [&] {
            if (column < columns) {
                row[static_cast<size_t>(column)].present = true;
                row[static_cast<size_t>(column)].text = text;
            }
        };
        bool lineEnded = false;
        while (i < size) {
            uint8_t c = data[i];
            if (c == '\r') {
                i++;
                continue;
            }
            if (c == '\n') {
                i++;
                lineEnded = true;
                break;
            }
            if (taken == 2047) {
                lineEnded = true;
                break;
            }
            if (c == ',' || c == 7) {
                store();
                column++;
                text.clear();
                room = 255;
            } else if (c == 0) {
                room = 0;
            } else if (c != '"' && column < columns && room > 0) {
                if (text.empty()) row[static_cast<size_t>(column)].offset = static_cast<long>(i);
                text += static_cast<char>(c);
                room--;
            }
            taken++;
            i++;
        }
        if (!text.empty()) store();
        if (!lineEnded && taken == 0) break;
        rows.push_back(row);
    }
    return rows;
}

// The loaded rows (numbered from first in the model) are the model's.
void CheckAgainstModel(TextFile* file, const std::vector<ModelRow>& model, int first) {
    for (int row = 0; row < file->rowsLoaded; row++) {
        Check(static_cast<size_t>(first + row) < model.size(), "no more rows than the model");
        const ModelRow& expected = model[static_cast<size_t>(first + row)];
        for (size_t c = 0; c < expected.size(); c++) {
            const char* text = TextFileCellText(file, row, static_cast<int>(c));
            Check((text != nullptr) == expected[c].present, "a cell present as the model's");
            if (text) Check(expected[c].text == text, "a cell's text as the model's");
            Check(TextFileCellOffset(file, row, static_cast<int>(c)) == expected[c].offset,
                  "a cell's offset as the model's");
        }
    }
}

// Checks the loaded rows against the file's bytes; gives how many rows came.
int WalkBatch(TextFile* file, const Layout& layout, const uint8_t* data, size_t size) {
    size_t recordSize = RecordSize(layout);
    std::vector<char> record(recordSize > 0 ? recordSize : 1);
    int rows = 0;
    for (int r = FirstRow(file, record.data()); r == 1; r = NextRow(file, record.data())) {
        rows++;
        size_t at = 0;
        for (int w : layout.widths) {
            size_t width = static_cast<size_t>(w);
            Check(memchr(record.data() + at, 0, width) == nullptr,
                  "a field holds no NUL: a text ends at its NUL");
            at += width + 1;
        }
    }
    for (int row = 0; row < file->rowsLoaded; row++) {
        for (int c = 0; c < static_cast<int>(layout.widths.size()); c++) {
            long offset = TextFileCellOffset(file, row, c);
            const char* text = TextFileCellText(file, row, c);
            Check(offset >= -1 && offset <= static_cast<long>(size), "offset inside the file");
            if (text) Check(strlen(text) <= 255, "cell at most 255 characters");
            if (text && text[0] && offset >= 0) {
                Check(offset < static_cast<long>(size) && data[offset] == (uint8_t)text[0],
                      "offset points at the cell's first character");
            }
        }
    }
    return file->rowsLoaded > 0 ? file->rowsLoaded : 0;
}

// Writes "Y" over the first loaded cell that has an offset; the file keeps its size.
void TryWriteCell(TextFile* file, const Layout& layout, size_t size) {
    for (int row = 0; row < file->rowsLoaded; row++) {
        for (int c = 0; c < static_cast<int>(layout.widths.size()); c++) {
            if (TextFileCellOffset(file, row, c) < 0) continue;
            int result = WriteCell(file, row, c, "Y");
            Check(result == 1 || result == 0, "WriteCell on a loaded cell");
            Check(GetFileSize(file->handle, nullptr) == size, "WriteCell keeps the size");
            return;
        }
    }
    Check(WriteCell(file, file->LineCount, 0, "Y") == 0, "row beyond the count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Setup();
    const Layout& layout = kLayouts[data[0] % (sizeof kLayouts / sizeof kLayouts[0])];
    int block = kBlocks[data[1] % 4];
    int batch = kBatches[(data[1] / 4) % 4];
    data += 2;
    size -= 2;
    PutFile(data, size);

    TextFile file(platformDir.c_str(), u"f.txt", block);
    int error = 0;
    Check(OpenExisting(&file, &error, false) == 1, "open");
    PrepareColumns(&file);
    for (size_t i = 0; i < layout.widths.size(); i++) {
        DefineColumn(&file, static_cast<int>(i), 'C', layout.widths[i], 0);
    }
    const std::vector<ModelRow> model =
        ModelRows(data, size, static_cast<int>(layout.widths.size()));
    Check(model.size() == static_cast<size_t>(file.LineCount), "counter and model agree");
    int total = 0;
    long offset = 0;
    for (;;) {
        long next = LoadCells(&file, offset, batch);
        Check(next >= offset && next <= static_cast<long>(size), "next offset inside the file");
        CheckAgainstModel(&file, model, total);
        int rows = WalkBatch(&file, layout, data, size);
        total += rows;
        offset = next;
        if (batch == -1 || rows < batch) break;
        ResetCells(&file);
    }
    Check(total == file.LineCount, "counter and reader agree");
    // Only dropped CRs may follow the last line taken.
    for (size_t i = static_cast<size_t>(offset); i < size; i++) {
        Check(data[i] == '\r', "the last load ends at the file's end");
    }
    if (batch == -1) TryWriteCell(&file, layout, size);
    return 0;
}
