// MemTable against std::map<std::string, uint32_t> and SQLite in memory on
// random 25-byte ASCII keys with a 4-byte value: insert all, find each once in
// random order, walk all in key order. Each benchmark reports ns_per_op; the
// MemTable insert also reports its memory against the records plus keys.
#include "memtable.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the same work (fill, find, walk) on MemTable, std::map and SQLite, then a second group of
// MemTable operations on a wider record. Each benchmark takes its input from DataFor or BookFor,
// which build a data set once per size and keep it for the whole run, so generating keys stays
// outside the timed loops and the containers meet identical keys. The benchmark then fills a
// container, repeats its operation over the set, and passes the set's size to PerOp, which turns
// the elapsed time into a cost per operation. Records go to the table as bare pointers without a
// length, so their byte layout has to match the field definitions exactly.
const FieldDef kFields[] = {
    {25, "Code", 'C', 0, 1}, {4, "Value", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
const KeyDef kKeys[] = {{{"Code"}}, {{nullptr}}};

// keys[i] and slotted[i] describe the same record, and probes holds indexes into keys, so the map,
// SQLite and MemTable runs can share one lookup order.
struct Data {
    std::vector<std::string> keys;    // insertion order
    std::vector<std::size_t> probes;  // a random order of all keys
    std::vector<std::string> slotted; // MemTable records
};

// The returned reference stays valid when other sizes are added later, because the cache holds
// pointers and the Data objects don't move.
const Data& DataFor(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Data>> cache;
    std::unique_ptr<Data>& d = cache[n];
    if (d) return *d;
    d = std::make_unique<Data>();
    // Seeding with n gives a size the same keys and probe order in each run, which keeps results
    // comparable between runs.
    std::mt19937_64 rng(n);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < n; ++i) {
        std::string k(25, ' ');
        // 62 is the count of letters and digits; the array's terminating zero at index 62 is never
        // picked.
        for (char& c : k) c = alphabet[rng() % 62];
        d->keys.push_back(k);
        // One zero byte follows each field: key at 0 to 24, zero at 25, value at 26 to 29, zero at
        // 30, 31 bytes in all. The value is then copied in as raw bytes at offset 26.
        std::string r = k + '\0' + "    " + '\0';
        std::uint32_t v = static_cast<std::uint32_t>(i);
        std::memcpy(&r[26], &v, 4);
        d->slotted.push_back(r);
        d->probes.push_back(i);
    }
    std::shuffle(d->probes.begin(), d->probes.end(), rng);
    return *d;
}

// A rate counter divided by time and then inverted gives seconds per operation. With 10 iterations
// over 100,000 keys in 0.05 s, 1,000,000 operations yield 5e-8 s, which the console prints as 50n.
// Call it after the loop, when iterations() is final.
void PerOp(benchmark::State& state, std::size_t n) {
    state.counters["ns_per_op"] = benchmark::Counter(
        double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

MemTable* MemTableFilled(const Data& d) {
    MemTable* t = new MemTable;
    TableCreate(t, kFields, kKeys, 20480, 4096, 1, nullptr);
    for (const std::string& r : d.slotted) TableAdd(t, r.data(), 0, nullptr);
    return t;
}

// Chunks count at their full size even when partly filled, so small tables show a higher ratio to
// their data than large ones.
std::size_t MemTableBytes(const MemTable* t) {
    std::size_t chunks = t->records.chunks.size() + t->index.chunks.size();
    return chunks * std::size_t(t->chunkSize) + 9 * std::size_t(kPageBufferBytes) +
           t->cursors.size() * kCursorRecordBytes;
}

// Creating the table is timed together with the adds, while releasing it is not.
void BM_MemTableInsert(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    double ratio = 0;
    for (auto _ : state) {
        MemTable* t = MemTableFilled(d);
        // Has to be read before TableRelease. The divisor is 29 bytes of record (25 key, 4 value)
        // plus 25 for a second copy of the key, so 10,000 records compare against 540,000 bytes.
        ratio = double(MemTableBytes(t)) / double(d.keys.size() * (29 + 25));
        state.PauseTiming();
        TableRelease(t);
        delete t;
        state.ResumeTiming();
    }
    PerOp(state, d.keys.size());
    state.counters["memory_x"] = ratio;
}

void BM_MemTableFind(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    std::unique_ptr<MemTable> t(MemTableFilled(d));
    char out[31];
    for (auto _ : state) {
        for (std::size_t i : d.probes) {
            TableFind(t.get(), 1, d.keys[i].data(), out, 0, nullptr);
            benchmark::DoNotOptimize(out);
        }
    }
    PerOp(state, d.keys.size());
    // The unique_ptr only deletes the MemTable object, so TableRelease comes first, as in the
    // insert benchmark.
    TableRelease(t.get());
}

// TableFirst restarts the walk in each iteration, and any result but 1 ends it. The count check
// turns a walk that stops early into an error instead of a flatteringly low time.
void BM_MemTableWalk(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    std::unique_ptr<MemTable> t(MemTableFilled(d));
    char out[31];
    for (auto _ : state) {
        std::size_t seen = 0;
        for (int r = TableFirst(t.get(), 1, out, 0, nullptr); r == 1;
             r = TableNext(t.get(), 1, out, 0, nullptr))
            ++seen;
        if (seen != d.keys.size()) state.SkipWithError("walk lost records");
    }
    PerOp(state, d.keys.size());
    TableRelease(t.get());
}

void BM_MapInsert(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    for (auto _ : state) {
        auto m = std::make_unique<std::map<std::string, std::uint32_t>>();
        for (std::size_t i = 0; i < d.keys.size(); ++i) m->emplace(d.keys[i], std::uint32_t(i));
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    PerOp(state, d.keys.size());
}

std::map<std::string, std::uint32_t> MapFilled(const Data& d) {
    std::map<std::string, std::uint32_t> m;
    for (std::size_t i = 0; i < d.keys.size(); ++i) m.emplace(d.keys[i], std::uint32_t(i));
    return m;
}

void BM_MapFind(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    std::map<std::string, std::uint32_t> m = MapFilled(d);
    for (auto _ : state) {
        for (std::size_t i : d.probes) {
            auto it = m.find(d.keys[i]);
            // Dereferenced without a test against end(), which holds because the map was filled
            // from the same keys that probes indexes.
            benchmark::DoNotOptimize(it->second);
        }
    }
    PerOp(state, d.keys.size());
}

void BM_MapWalk(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    std::map<std::string, std::uint32_t> m = MapFilled(d);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // Uses a byte of the key as well as the value, so the walk has to read both; the sum may
        // wrap, as only its use matters.
        for (const auto& [k, v] : m) sum += v + std::uint8_t(k[0]);
        benchmark::DoNotOptimize(sum);
    }
    PerOp(state, d.keys.size());
}

// Owns one in-memory database and its statements. They are prepared once, after the table they
// name exists, so the timed loops run them without parsing SQL again.
struct Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* walk = nullptr;
    Sqlite() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER)", nullptr, nullptr,
                     nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &find, nullptr);
        sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &walk, nullptr);
    }
    ~Sqlite() {
        // Statements are finalized before the close, since sqlite3_close refuses a connection that
        // still has open ones.
        sqlite3_finalize(insert);
        sqlite3_finalize(find);
        sqlite3_finalize(walk);
        sqlite3_close(db);
    }
    void Fill(const Data& d) {
        // One transaction around all the inserts spares SQLite an implicit commit for each row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < d.keys.size(); ++i) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so the key
            // must outlive the binding; the cached Data does.
            sqlite3_bind_text(insert, 1, d.keys[i].data(), 25, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, std::int64_t(i));
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// Opening the database, creating its table and preparing the statements are paused out, so only
// Fill is measured.
void BM_SqliteInsert(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Sqlite>();
        state.ResumeTiming();
        s->Fill(d);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    PerOp(state, d.keys.size());
}

void BM_SqliteFind(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    Sqlite s;
    s.Fill(d);
    for (auto _ : state) {
        for (std::size_t i : d.probes) {
            sqlite3_bind_text(s.find, 1, d.keys[i].data(), 25, SQLITE_STATIC);
            if (sqlite3_step(s.find) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int(s.find, 0));
            // Comes after the column is read, because a reset ends access to the current row.
            sqlite3_reset(s.find);
        }
    }
    PerOp(state, d.keys.size());
}

void BM_SqliteWalk(benchmark::State& state) {
    const Data& d = DataFor(state.range(0));
    Sqlite s;
    s.Fill(d);
    for (auto _ : state) {
        std::size_t seen = 0;
        while (sqlite3_step(s.walk) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s.walk, 0));
            ++seen;
        }
        // Rewinds the statement so that the next iteration walks from the first row again.
        sqlite3_reset(s.walk);
        if (seen != d.keys.size()) state.SkipWithError("walk lost rows");
    }
    PerOp(state, d.keys.size());
}

// The table operations alone on a five-field record shaped as the dispatch
// booking's (PackNo 25 keyed, SrNo 5, Weight 10, Status 1, Location 2), the
// packs added in key order as a booking file lists them: per operation, add,
// find, find plus update (as a scan marking a pack), and a find of a value
// the table does not hold (the blank answer).
const FieldDef kBookFields[] = {{25, "PackNo", 'C', 0, 1},  {5, "SrNo", 'C', 0, 1},
                                {10, "Weight", 'N', 3, 1},  {1, "Status", 'C', 1, 1},
                                {2, "Location", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
const KeyDef kBookKeys[] = {{{"PackNo"}}, {{nullptr}}};
// 43 bytes of fields plus one zero byte after each of the five: 48. Status therefore sits at
// offset 43, after 25+1, 5+1 and 10+1 bytes.
constexpr int kBookSlotted = 25 + 5 + 10 + 1 + 2 + 5;

struct Book {
    std::vector<std::string> keys, slotted;
};

// Zero padding makes text order equal to number order, so the keys come out sorted, and they stay
// distinct up to 100,000,000 records. Record 302 gets the key PK00000302 and the serial 2, each
// padded with blanks to its field's width.
const Book& BookFor(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Book>> cache;
    std::unique_ptr<Book>& b = cache[n];
    if (b) return *b;
    b = std::make_unique<Book>();
    for (std::size_t i = 0; i < n; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%08u", unsigned(i % 100000000));
        std::string key = "PK" + std::string(number);
        key.resize(25, ' ');
        std::string serial = std::to_string(i % 300);
        serial.resize(5, ' ');
        std::string r = key + '\0' + serial + '\0' + "      12.5" + '\0' + "N" + '\0' + "  " + '\0';
        b->keys.push_back(key);
        b->slotted.push_back(r);
    }
    return *b;
}

MemTable* BookFilled(const Book& b) {
    MemTable* t = new MemTable;
    TableCreate(t, kBookFields, kBookKeys, 20480, 4096, 1, nullptr);
    for (const std::string& r : b.slotted) TableAdd(t, r.data(), 0, nullptr);
    return t;
}

void BM_BookAdd(benchmark::State& state) {
    const Book& b = BookFor(state.range(0));
    for (auto _ : state) {
        MemTable* t = BookFilled(b);
        state.PauseTiming();
        TableRelease(t);
        delete t;
        state.ResumeTiming();
    }
    PerOp(state, b.keys.size());
}

void BM_BookFind(benchmark::State& state) {
    const Book& b = BookFor(state.range(0));
    std::unique_ptr<MemTable> t(BookFilled(b));
    char out[kBookSlotted];
    for (auto _ : state)
        for (const std::string& k : b.keys) {
            TableFind(t.get(), 1, k.data(), out, 0, nullptr);
            benchmark::DoNotOptimize(out);
        }
    PerOp(state, b.keys.size());
    TableRelease(t.get());
}

void BM_BookFindUpdate(benchmark::State& state) {
    const Book& b = BookFor(state.range(0));
    std::unique_ptr<MemTable> t(BookFilled(b));
    char out[kBookSlotted];
    for (auto _ : state)
        for (const std::string& k : b.keys) {
            TableFind(t.get(), 1, k.data(), out, 0, nullptr);
            // Offset 43 is the Status byte. Flipping it between N and L means each pass changes
            // the record, also when later iterations meet the packs again; the key is left alone.
            out[43] = out[43] == 'N' ? 'L' : 'N';
            TableUpdate(t.get(), out, 0, nullptr);
        }
    PerOp(state, b.keys.size());
    TableRelease(t.get());
}

void BM_BookFindAbsent(benchmark::State& state) {
    const Book& b = BookFor(state.range(0));
    std::unique_ptr<MemTable> t(BookFilled(b));
    char out[kBookSlotted];
    std::string absent = b.keys[0];
    // Every stored key starts with P, so QK00000000 matches none and sorts after them all. The
    // change is made on a copy, leaving the cached Book as it was.
    absent[0] = 'Q';
    for (auto _ : state)
        for (std::size_t i = 0; i < b.keys.size(); ++i) {
            TableFind(t.get(), 1, absent.data(), out, 0, nullptr);
            benchmark::DoNotOptimize(out);
        }
    PerOp(state, b.keys.size());
    TableRelease(t.get());
}

// Shared by the MemTable, map and SQLite benchmarks so that their figures line up size by size;
// each Arg arrives as state.range(0).
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_MemTableInsert)->Apply(Sizes);
BENCHMARK(BM_MapInsert)->Apply(Sizes);
BENCHMARK(BM_SqliteInsert)->Apply(Sizes);
BENCHMARK(BM_MemTableFind)->Apply(Sizes);
BENCHMARK(BM_MapFind)->Apply(Sizes);
BENCHMARK(BM_SqliteFind)->Apply(Sizes);
BENCHMARK(BM_MemTableWalk)->Apply(Sizes);
BENCHMARK(BM_MapWalk)->Apply(Sizes);
BENCHMARK(BM_SqliteWalk)->Apply(Sizes);

BENCHMARK(BM_BookAdd)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookFind)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookFindUpdate)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookFindAbsent)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
