// Benchmark: the text file layer against a plain block reader, on a
// book.txt-like file of 1,000,000 lines (six columns, most cells short, every
// 40th line a requirement line with a blank pack number).
//
//  (a) Plain: read the file in 20480-byte blocks, count LFs with memchr.
//  (b) Layer: PrepareColumns (which counts the lines), six DefineColumn,
//      LoadCells in batches of 25000 with ResetCells between, every row through
//      FirstRow / NextRow.
// LayerVsPlain runs both in each iteration and reports lines per second for
// each and the ratio (b)/(a) of their times; index_MB is the most the cell
// index held (one batch), against file_MB.
#include "testhooks.h"
#include "textfile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kLines = 1000000;
const int kBatch = 25000;
const int kWidths[6] = {25, 50, 50, 50, 10, 5};

std::string DataPath() {
    return std::string(OSTRA_BENCH_DATA_DIR) + "/book-bench.txt";
}

// Writes the file once; later runs reuse it.
void MakeFile() {
    std::string path = DataPath();
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    for (int i = 0; i < kLines; i++) {
        int req = i / 40;
        if (i % 40 == 0) {
            fprintf(f, " ,MAT%04d,B%06d,G%d,%d.5,%d\r\n", req % 500, req, req % 7, 1000 + req % 900,
                    req % 100);
        } else {
            fprintf(f, "PK%010d,MAT%04d,B%06d,G%d,%d.%d,%d\r\n", i, req % 500, req, req % 7,
                    10 + i % 90, i % 10, i % 100);
        }
    }
    fclose(f);
}

long PlainLines() {
    int fd = open(DataPath().c_str(), O_RDONLY);
    std::vector<char> block(20480);
    long lines = 0;
    for (;;) {
        ssize_t n = read(fd, block.data(), block.size());
        if (n <= 0) break;
        const char* p = block.data();
        const char* end = p + n;
        while ((p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p))))) {
            lines++;
            p++;
        }
    }
    close(fd);
    return lines;
}

struct LayerResult {
    long rows;
    size_t indexBytes;
};

LayerResult LayerRows() {
    WCHAR dir[1024];
    OstraHostToPlatformPath(OSTRA_BENCH_DATA_DIR, dir, 1024);
    TextFile file(dir, u"book-bench.txt", 20480);
    int error = 0;
    LayerResult result = {0, 0};
    if (OpenExisting(&file, &error, false) != 1) return result;
    PrepareColumns(&file);
    for (int i = 0; i < 6; i++) DefineColumn(&file, i, 'C', kWidths[i], 0);
    char record[25 + 50 + 50 + 50 + 10 + 5 + 6];
    long offset = 0;
    for (;;) {
        offset = LoadCells(&file, offset, kBatch);
        long batch = 0;
        for (int r = FirstRow(&file, record); r == 1; r = NextRow(&file, record)) batch++;
        benchmark::DoNotOptimize(record);
        size_t bytes = file.cells.capacity() * sizeof(TextCell) + file.arena.capacity();
        if (bytes > result.indexBytes) result.indexBytes = bytes;
        result.rows += batch;
        ResetCells(&file);
        if (batch < kBatch) break;
    }
    return result;
}

void Plain(benchmark::State& state) {
    MakeFile();
    long lines = 0;
    for (auto _ : state) lines = PlainLines();
    state.SetItemsProcessed(state.iterations() * lines);
}

void Layer(benchmark::State& state) {
    MakeFile();
    long rows = 0;
    for (auto _ : state) rows = LayerRows().rows;
    state.SetItemsProcessed(state.iterations() * rows);
    if (rows != kLines) state.SkipWithError("the layer did not hand out every line");
}

void LayerVsPlain(benchmark::State& state) {
    MakeFile();
    using Clock = std::chrono::steady_clock;
    double plainSeconds = 0, layerSeconds = 0;
    size_t indexBytes = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        long lines = PlainLines();
        Clock::time_point t1 = Clock::now();
        LayerResult layer = LayerRows();
        Clock::time_point t2 = Clock::now();
        if (lines != kLines || layer.rows != kLines) state.SkipWithError("line counts differ");
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        layerSeconds += std::chrono::duration<double>(t2 - t1).count();
        indexBytes = layer.indexBytes;
    }
    double n = static_cast<double>(state.iterations());
    struct stat st;
    stat(DataPath().c_str(), &st);
    state.counters["plain_lines_per_s"] = kLines * n / plainSeconds;
    state.counters["layer_lines_per_s"] = kLines * n / layerSeconds;
    state.counters["ratio"] = layerSeconds / plainSeconds;
    state.counters["index_MB"] = static_cast<double>(indexBytes) / 1e6;
    state.counters["file_MB"] = static_cast<double>(st.st_size) / 1e6;
}

BENCHMARK(Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(LayerVsPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
