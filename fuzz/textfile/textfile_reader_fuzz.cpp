// Fuzz target: the text file reader over arbitrary bytes with a few column
// layouts, block sizes and batch sizes. Checks that the counter and the reader
// agree, that every cell offset lies inside the file and points at the cell's
// first character, that records are filled within their size and hold no
// NUL inside a field (a cell's text ends at its NUL), and that
// WriteCell writes inside the file only.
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
    int total = 0;
    long offset = 0;
    for (;;) {
        long next = LoadCells(&file, offset, batch);
        Check(next >= offset && next <= static_cast<long>(size), "next offset inside the file");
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
