// Instructions per insertion and per find of the key index, for callgrind:
//   valgrind --tool=callgrind index_cost [sorted|shuffled] [count]
//   callgrind_annotate --inclusive=yes callgrind.out.N | grep -E "AddAll|FindAll|FindInOrder"
// AddAll adds every record (in key order or shuffled), FindAll finds each in
// shuffled order, FindInOrder in key order; each figure divided by the count
// is the cost of one operation, record transfer included.
// The table is a booked pack's (PackNo 25 bytes, the key, and 21 more), the
// PackNo values as a booking file names them.
#include "memtable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const FieldDef kFields[] = {
    {25, "PackNo", 'C', 0, 1}, {21, "Rest", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
const KeyDef kKeys[] = {{{"PackNo"}}, {{nullptr}}};

std::string Slotted(int n) {
    char pack[32];
    std::snprintf(pack, sizeof pack, "PK%08d", n);
    std::string r = pack;
    r.resize(25, ' ');
    r += '\0';
    r += std::string(21, 'r');
    r += '\0';
    return r;
}

__attribute__((noinline)) long AddAll(MemTable* table, const std::vector<std::string>& records) {
    long added = 0;
    for (const std::string& r : records) added += TableAdd(table, r.data(), 0, nullptr) == 1;
    return added;
}

inline __attribute__((always_inline)) long FindEach(MemTable* table,
                                                   const std::vector<std::string>& records) {
    long found = 0;
    std::string out(table->schema.slottedLength, ' ');
    for (const std::string& r : records)
        found += TableFind(table, 1, r.data(), out.data(), 0, nullptr) == 1;
    return found;
}

__attribute__((noinline)) long FindAll(MemTable* table, const std::vector<std::string>& records) {
    return FindEach(table, records);
}

// The same finds in key order, as a file sorted by the key asks them.
__attribute__((noinline)) long FindInOrder(MemTable* table,
                                           const std::vector<std::string>& records) {
    return FindEach(table, records);
}

} // namespace

int main(int argc, char** argv) {
    bool sorted = argc < 2 || std::strcmp(argv[1], "shuffled") != 0;
    int count = argc > 2 ? std::atoi(argv[2]) : 200000;
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) records.push_back(Slotted(i));
    std::vector<std::string> shuffled = records;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    MemTable* table = new MemTable;
    TableCreate(table, kFields, kKeys, 20480, 4096, 1, nullptr);
    long added = AddAll(table, sorted ? records : shuffled);
    long found = FindAll(table, shuffled);
    found = std::min(found, FindInOrder(table, records));
    std::printf("%ld added, %ld found\n", added, found);
    TableRelease(table);
    delete table;
    return added == count && found == count ? 0 : 1;
}
