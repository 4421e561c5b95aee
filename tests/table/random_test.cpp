// Randomized differential test: long mixed sequences of table operations
// (random and sorted adds, many equal key-2 values, finds, seeks, walks,
// updates) checked against the reference model, with the structural check
// run regularly. Every failure names its seed so that it can be replayed.
#include "tablemodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

struct RandomRun {
    std::uint32_t seed;
    int pageSize;
    long operations;
    long verifyEvery = 4000; // walks and structural check; O(records) each
    int chunkSize = 20480;
};

std::string Text(std::mt19937& rng, int width, int range) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", int(rng() % range));
    std::string s = buf;
    if (rng() % 4 == 0) s = "x" + s; // vary the leading byte as well
    s.resize(width, ' ');
    return s;
}

std::string Group(std::mt19937& rng) {
    std::string g = "G";
    g += char('0' + rng() % 10);
    return g;
}

// A key value for seeks and finds: often one that is stored, sometimes one
// between or beyond the stored values.
std::string Probe(std::mt19937& rng, int key, const TableModel& m) {
    std::string code = Text(rng, 12, 40000), group = Group(rng);
    if (rng() % 8 == 0) code = std::string(12, rng() % 2 ? '\0' : '\xff');
    std::string value = key == 1 ? code : key == 2 ? group : group + code;
    const auto& keys = m.keys[key - 1];
    if (!keys.empty() && rng() % 2 == 0) {
        auto it = keys.lower_bound(value);
        if (it != keys.end()) value = it->first;
    }
    return value;
}

int Cursor(std::mt19937& rng) {
    int r = rng() % 20;
    return r == 0 ? 5 : r == 1 ? -1 : 0; // out-of-range numbers act as cursor 0
}

bool RunOne(ModelRunner* run, std::mt19937& rng, long* sorted) {
    int key = 1 + rng() % kModelKeyCount;
    int op = rng() % 100;
    if (op < 22) return run->Add(Text(rng, 12, 40000), Group(rng), Text(rng, 5, 1000), Cursor(rng));
    if (op < 32) { // a run of ascending codes, as a booking file delivers them
        char code[32];
        // Runs in turn inside the stored codes ('s') and above every one ('z'),
        // where they take the direct append at the last leaf's end.
        long n = (*sorted)++;
        std::snprintf(code, sizeof code, "%c%09ld", n / 64 % 2 ? 'z' : 's', n);
        return run->Add(code, Group(rng), "srt", Cursor(rng));
    }
    if (op < 46) return run->Find(key, Probe(rng, key, run->model), false, Cursor(rng));
    if (op < 56) return run->Find(key, Probe(rng, key, run->model), true, Cursor(rng));
    if (op < 60) return run->First(key, Cursor(rng));
    if (op < 88) return run->Next(key, Cursor(rng));
    if (op < 93) return run->Current(key, Cursor(rng));
    return run->Update(Text(rng, 5, 100000), Cursor(rng), rng() % 8 == 0);
}

// *splitsRebased adds up the splits made in the stream that rebased the
// kept entries (rare: a full last leaf and a value that shrinks its skip).
void RunAgainstModel(const RandomRun& r, std::uint64_t* splitsRebased) {
    std::mt19937 rng(r.seed);
    ModelRunner run(r.pageSize, kModelKeyCount, r.chunkSize);
    long sorted = 0;
    for (long i = 0; i < r.operations; ++i) {
        bool ok = RunOne(&run, rng, &sorted);
        if (ok && i % r.verifyEvery == r.verifyEvery - 1) ok = run.Verify();
        if (!ok) break;
    }
    if (run.failure.empty()) run.Verify();
    EXPECT_GT(run.table->appendsInPlace, 0u) << "no add took the direct append, seed " << r.seed;
    EXPECT_GT(run.table->appendsAfterLastAdd, 0u)
        << "no add took the append after the last add, seed " << r.seed;
    EXPECT_GT(run.table->splitsInPlace, 0u) << "no last leaf split in the stream, seed " << r.seed;
    EXPECT_GT(run.table->skipsShrunkInPlace, 0u)
        << "no insertion in the stream shrank a page's skip, seed " << r.seed;
    *splitsRebased += run.table->splitsRebased;
    EXPECT_EQ(run.failure, "") << "seed " << r.seed << " page size " << r.pageSize << " chunk size "
                               << r.chunkSize << " (replay with this seed)";
}

} // namespace

// 4 x 60,000 + 2 x 40,000 + 20,000 operations.
TEST(RandomTableTest, AgreesWithTheModel) {
    const RandomRun runs[] = {{1, 256, 60000},
                              {2, 512, 60000},
                              {3, 4096, 60000},
                              {20261222, 256, 60000},
                              {5, 1000, 40000}, // 1000-byte pages: some lie across two chunks
                              {6, 512, 40000, 4000, 700}, // records often across chunk ends
                              {7, 48, 20000}}; // three leaf and two inner entries: deep trees
    std::uint64_t splitsRebased = 0;
    for (const RandomRun& r : runs) RunAgainstModel(r, &splitsRebased);
    EXPECT_GT(splitsRebased, 0u) << "no split in the stream rebased its kept entries";
}

#ifdef OSTRA_SOAK
TEST(RandomTableTest, SoakAgreesWithTheModel) {
    std::uint64_t splitsRebased = 0;
    for (std::uint32_t seed = 100; seed < 108; ++seed)
        RunAgainstModel({seed, seed % 2 ? 256 : 4096, 1000000, 100000}, &splitsRebased);
}
#endif
