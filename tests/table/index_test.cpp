// Index pages, search, traversal and insertion: the page formats and the
// exact tree shapes that insertions produce.
#include "tabletest.h"

#include "bytes.h"
#include "index.h"
#include "keycompare.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// A tree page as the stream holds it: entries are record numbers, and on an
// inner page each also names the child after its separator; every entry ends
// with its prefix.
struct Page {
    int inner, count;
    std::uint32_t parent, prev, next, lead;
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> children; // inner pages only
    int skip;
    std::vector<std::uint32_t> prefixes;
};

// Leaf entries a 4096-byte page keeps.
constexpr int kLeaf = (4096 - 24) / 8;

Page ReadPage(const MemTable* table, std::uint32_t n) {
    std::vector<unsigned char> scratch(table->pageSize);
    const unsigned char* b = PageBytes(table, n, scratch.data());
    Page p{
        GetU16(b), GetU16(b + 14), GetU32(b + 2), GetU32(b + 6), GetU32(b + 10), GetU32(b + 16), {},
        {}, GetU16(b + 20), {}};
    EXPECT_EQ(GetU16(b + 22), 0);
    int size = p.inner ? 12 : 8;
    for (int e = 0; e < p.count; ++e) {
        const unsigned char* at = b + 24 + e * size;
        p.records.push_back(GetU32(at));
        if (p.inner) p.children.push_back(GetU32(at + 4));
        p.prefixes.push_back(GetU32(at + size - 4));
    }
    for (int i = 24 + p.count * size; i < table->pageSize; ++i)
        EXPECT_EQ(b[i], 0) << "page " << n << " tail byte " << i;
    return p;
}

const KeyHeader& Header(const MemTable* table, int key) {
    return table->indexHeader.keys[key - 1];
}

} // namespace

class IndexTest : public TableTest {
  protected:
    // Adds through cursor 0 and returns the new record's number. It returns a value, so it can
    // only use EXPECT macros: the ASSERT ones need a void function, and a failed add therefore
    // does not stop the calling test.
    std::uint32_t AddCode(const std::string& code) {
        std::string r = Slotted(kCodeFields, {code, "v"});
        int status = 0;
        EXPECT_EQ(TableAdd(table, r.data(), 0, &status), 1) << code;
        // nextRecord is the number the next add will get, so the record just stored has the one
        // before it.
        std::uint32_t n = table->recordHeader.nextRecord - 1;
        EXPECT_EQ(IndexCurrent(table, 1, 0), n) << "cursor left the inserted entry";
        return n;
    }
};

// Entries hold record numbers and 4-byte prefixes only: the capacities
// follow the page size, whatever the key's length.
TEST_F(IndexTest, CapacitiesFollowThePageSize) {
    const FieldDef fields[] = {{5, "F5", 'C', 0, 1},     {25, "F25", 'C', 0, 1},
                               {50, "F50", 'C', 0, 1},   {75, "F75", 'C', 0, 1},
                               {150, "F150", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"F5"}}, {{"F25"}}, {{"F50"}}, {{"F75"}}, {{"F150"}}, {{nullptr}}};
    struct Case {
        int pageSize, leaf, inner;
    } const cases[] = {{4096, 509, 339}, {256, 29, 19}, {48, 3, 2}, {56, 4, 2}, {65536, 2557, 1704}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page size " + std::to_string(c.pageSize));
        Create(fields, keys, c.pageSize);
        std::vector<unsigned char> page0(table->pageSize);
        StreamPeek(&table->index, 0, page0.data(), page0.size());
        EXPECT_EQ(GetU32(page0.data() + 4), 1u);
        EXPECT_EQ(GetU16(page0.data() + 10), std::min(c.pageSize, 20480));
        EXPECT_EQ(GetU16(page0.data() + 12), 5);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(Header(table, k + 1).capacity, c.leaf) << "key " << k + 1;
            EXPECT_EQ(Header(table, k + 1).innerCapacity, c.inner) << "key " << k + 1;
            if (c.pageSize < 14 + 16 * 5) continue;
            const unsigned char* kh = page0.data() + 14 + 16 * k;
            EXPECT_EQ(GetU16(kh + 6), c.leaf);
            EXPECT_EQ(GetU16(kh + 4), fields[k].width);
        }
        for (std::size_t i = 14 + 16 * 5; i < page0.size(); ++i) ASSERT_EQ(page0[i], 0) << i;
        TableRelease(table);
        delete table;
        table = nullptr;
    }
}

// Keys 1 to 510 in ascending order: the 510th overflows page 1 at its end,
// which is split just before it, so page 1 stays full.
TEST_F(IndexTest, AscendingKeysLeaveTheLeftPageFull) {
    Create(kCodeFields, kCodeKeys);
    for (int i = 1; i <= kLeaf; ++i) AddCode(NumberKey(i));
    EXPECT_EQ(ReadPage(table, 1).count, kLeaf);
    EXPECT_EQ(Header(table, 1).root, 1u);
    AddCode(NumberKey(kLeaf + 1));
    EXPECT_EQ(Header(table, 1).root, 3u);
    EXPECT_EQ(Header(table, 1).firstLeaf, 1u);
    EXPECT_EQ(Header(table, 1).lastLeaf, 2u);
    Page p1 = ReadPage(table, 1), p2 = ReadPage(table, 2), root = ReadPage(table, 3);
    ASSERT_EQ(p1.count, kLeaf - 1);
    for (int e = 0; e < p1.count; ++e) ASSERT_EQ(p1.records[e], std::uint32_t(e + 1));
    EXPECT_EQ(p1.next, 2u);
    EXPECT_EQ(p1.parent, 3u);
    EXPECT_EQ(p2.lead, std::uint32_t(kLeaf)); // the separator's record
    EXPECT_EQ(p2.records, (std::vector<std::uint32_t>{kLeaf + 1}));
    EXPECT_EQ(p2.prev, 1u);
    EXPECT_EQ(p2.parent, 3u);
    EXPECT_EQ(root.inner, 1);
    EXPECT_EQ(root.lead, 1u);
    EXPECT_EQ(root.records, (std::vector<std::uint32_t>{std::uint32_t(kLeaf)}));
    EXPECT_EQ(root.children, (std::vector<std::uint32_t>{2}));
    // Page 0 keeps its formatted contents; the header copy in memory moves.
    std::vector<unsigned char> page0(30);
    StreamPeek(&table->index, 0, page0.data(), page0.size());
    EXPECT_EQ(GetU32(page0.data() + 14), 0u);
    EXPECT_EQ(table->indexHeader.nextPage, 4u);
}

// A sorted load appends each entry straight into the last leaf from the
// first leaf's second entry on (a page written from a copy leaves its buffer
// a view) while the value shares the leaf's skip; at most the adds around
// the splits and those that shrink a skip go the general way, and every
// split is made in the stream. The
// append compares with the record the add before packed in place, except
// after a record that lies across a chunk end.
TEST_F(IndexTest, ASortedLoadAppendsInPlaceButAtTheSplits) {
    Create(kCodeFields, kCodeKeys);
    const int adds = 3000; // kLeaf entries a leaf: several splits
    // The general way takes the first add, each split, and each add whose
    // value shrinks its leaf's skip (the bytes the leaf's values share: the
    // first leaf's lone entry's whole key, a new last leaf's what its value
    // shares with the first of the leaf it is split from, then at most what
    // the leaf's first value shares with the newest); the add after a split
    // may go the general way too.
    int splits = 0, general = 0, count = 0, skip = 0;
    std::string first;
    for (int i = 1; i <= adds; ++i) {
        const std::string v = NumberKey(i);
        AddCode(v);
        int same = 0;
        while (count > 0 && first[same] == v[same]) ++same;
        if (count == 0 || count == kLeaf) {
            splits += count == kLeaf;
            general += 1;
            skip = count == 0 ? int(v.size()) : same;
            count = 1;
            first = v;
            continue;
        }
        if (same < skip) general += 1, skip = same;
        count += 1;
    }
    EXPECT_GT(splits, 2);
    EXPECT_GE(table->appendsInPlace, std::uint64_t(adds - general - splits));
    EXPECT_EQ(table->splitsInPlace, std::uint64_t(splits));
    const RecordHeader& r = table->recordHeader;
    std::uint64_t across = 0; // records not packed in place
    for (std::uint32_t n = 1; n <= std::uint32_t(adds); ++n) {
        std::size_t at = r.headerLength + std::size_t(n - 1) * r.recordLength;
        across += at % table->chunkSize + r.recordLength >= std::size_t(table->chunkSize);
    }
    EXPECT_GT(across, 0u);
    EXPECT_GE(table->appendsAfterLastAdd, table->appendsInPlace - across);
    EXPECT_LE(table->appendsAfterLastAdd, table->appendsInPlace);
    std::string problem;
    EXPECT_TRUE(TableCheck(table, &problem)) << problem;
}

// Anywhere else an overflowing page splits in the middle.
TEST_F(IndexTest, DescendingKeysSplitInTheMiddle) {
    Create(kCodeFields, kCodeKeys);
    for (int i = kLeaf + 1; i >= 1; --i) AddCode(NumberKey(i));
    Page p1 = ReadPage(table, 1), p2 = ReadPage(table, 2), root = ReadPage(table, 3);
    const int half = (kLeaf + 1) / 2;
    ASSERT_EQ(p1.count, half); // keys 1 to 255, added last
    EXPECT_EQ(p1.records.front(), std::uint32_t(kLeaf + 1));
    EXPECT_EQ(root.records, (std::vector<std::uint32_t>{std::uint32_t(kLeaf + 1 - half)})); // key 256
    EXPECT_EQ(p2.lead, root.records[0]);
    EXPECT_EQ(p2.count, kLeaf - half);
}

TEST_F(IndexTest, AFullPageFirstPassesEntriesToItsNeighbour) {
    Create(kCodeFields, kCodeKeys);
    // Even keys 2 to 1020: page 1 holds 2 to 1016, separator 1018, page 2 1020.
    for (int i = 1; i <= kLeaf + 1; ++i) AddCode(NumberKey(2 * i));
    ASSERT_EQ(ReadPage(table, 1).count, kLeaf - 1);
    ASSERT_EQ(ReadPage(table, 2).count, 1);
    AddCode(NumberKey(1));
    AddCode(NumberKey(3)); // page 1 overflows, page 2 takes entries
    EXPECT_EQ(ReadPage(table, 1).count, (kLeaf + 2) / 2);
    EXPECT_EQ(ReadPage(table, 2).count, kLeaf + 2 - (kLeaf + 2) / 2);
    EXPECT_EQ(table->indexHeader.nextPage, 4u);
    std::string problem;
    ASSERT_TRUE(TableCheck(table, &problem)) << problem;
    // Only when both are full does one split.
    int odd = 5;
    while (table->indexHeader.nextPage == 4u) {
        ASSERT_LT(odd, 2 * kLeaf + 2);
        int before1 = ReadPage(table, 1).count, before2 = ReadPage(table, 2).count;
        AddCode(NumberKey(odd));
        odd += 2;
        if (table->indexHeader.nextPage != 4u) {
            EXPECT_EQ(before1, kLeaf);
            EXPECT_EQ(before2, kLeaf);
        }
    }
}

// Key 2 accepts equal values. A new one goes in front of those already in the leaf, so a find
// lands on the newest and the walk goes back to the oldest.
TEST_F(IndexTest, EqualKeyTwoValuesInOneLeafAreNewestFirst) {
    Create(kBinPackFields, kBinPackKeys);
    const char* bins[] = {"BIN-A", "BIN-B", "BIN-C"};
    for (const char* bin : bins) {
        std::string r = Slotted(kBinPackFields, {bin, "PACK-1"});
        ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
    }
    std::string out = Out();
    std::string key = Fit("PACK-1", 25);
    ASSERT_EQ(TableFind(table, 2, key.data(), out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kBinPackFields, out, 0), Fit("BIN-C", 50));
    ASSERT_EQ(TableNext(table, 2, out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kBinPackFields, out, 0), Fit("BIN-B", 50));
    ASSERT_EQ(TableNext(table, 2, out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kBinPackFields, out, 0), Fit("BIN-A", 50));
}

TEST_F(IndexTest, AUniqueKeyRefusesADuplicateAndLeavesTheTreeAlone) {
    Create(kCodeFields, kCodeKeys);
    for (int i = 1; i <= 300; ++i) AddCode(NumberKey(i * 7 % 307)); // all distinct
    std::vector<unsigned char> before(table->index.length), after(table->index.length);
    StreamPeek(&table->index, 0, before.data(), before.size());
    IndexHeader header = table->indexHeader;
    KeyPosition at = table->cursors[0].keys[0];
    std::string dup = Slotted(kCodeFields, {NumberKey(150 * 7 % 307), "dup"});
    int status = 0;
    EXPECT_EQ(TableAdd(table, dup.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusDuplicate);
    ASSERT_EQ(table->index.length, before.size());
    StreamPeek(&table->index, 0, after.data(), after.size());
    EXPECT_EQ(before, after);
    EXPECT_EQ(header.nextPage, table->indexHeader.nextPage);
    EXPECT_EQ(header.keys[0].root, Header(table, 1).root); // the search hint may move
    EXPECT_EQ(header.keys[0].firstLeaf, Header(table, 1).firstLeaf);
    EXPECT_EQ(header.keys[0].lastLeaf, Header(table, 1).lastLeaf);
    EXPECT_EQ(table->cursors[0].keys[0].page, at.page);
    EXPECT_EQ(table->cursors[0].keys[0].index, at.index);
    EXPECT_EQ(table->recordHeader.liveCount, 300u);
    EXPECT_EQ(AddCode(NumberKey(5000)), 302u); // 301 stays used
}

// Key 2 has 1020-byte values and 56-byte pages keep four leaf entries and
// two inner entries, so a few values make every kind of tree shape. Records
// of 1024 bytes lie across chunk boundaries every twentieth record.
class SmallPageTest : public IndexTest {
  protected:
    static constexpr FieldDef kFields[] = {
        {1020, "Code", 'C', 0, 1}, {4, "Seq", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    // Seq is key 1 and differs on every add, so repeated codes are never refused. Code is key 2,
    // the index these tests look at.
    static constexpr KeyDef kKeys[] = {{{"Seq"}}, {{"Code"}}, {{nullptr}}};
    int seq = 0;

    void SetUp() override {
        Create(kFields, kKeys, 56);
        ASSERT_EQ(Header(table, 2).capacity, 4);
        ASSERT_EQ(Header(table, 2).innerCapacity, 2);
    }
    void Add(const std::string& code) {
        std::string r = Slotted(kFields, {code, std::to_string(++seq)});
        ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
        ASSERT_EQ(IndexCurrent(table, 2, 0), std::uint32_t(seq));
    }
    std::vector<int> Walk() {
        std::vector<int> order;
        std::string out(table->schema.slottedLength, 'x');
        for (int r = TableFirst(table, 2, out.data(), 0, nullptr); r == 1;
             r = TableNext(table, 2, out.data(), 0, nullptr))
            order.push_back(std::stoi(SlotText(kFields, out, 1)));
        return order;
    }
    std::string Code(const char* text) const { return Fit(text, 1020); }
};

TEST_F(SmallPageTest, ASearchLandsOnTheFirstEqualAcrossLeavesAndSeparator) {
    for (const char* c : {"A", "C", "B", "B", "B", "B"}) Add(c);
    // A(1) B(6) B(5) | B(4) | B(3) C(2): B in two leaves and the separator.
    Page root = ReadPage(table, Header(table, 2).root);
    ASSERT_EQ(root.count, 1);
    EXPECT_EQ(root.records[0], 4u);
    EXPECT_EQ(ReadPage(table, root.lead).records, (std::vector<std::uint32_t>{1, 6, 5}));
    EXPECT_EQ(ReadPage(table, root.children[0]).lead, 4u);
    EXPECT_EQ(ReadPage(table, root.children[0]).records, (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(Walk(), (std::vector<int>{1, 6, 5, 4, 3, 2}));
    std::string out(table->schema.slottedLength, 'x');
    std::string b = Code("B");
    ASSERT_EQ(TableFind(table, 2, b.data(), out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("6", 4));
}

TEST_F(SmallPageTest, ASeparatorThatIsTheFirstEqualTakesNewValuesAfterIt) {
    for (const char* c : {"A", "B", "C", "D", "AB"}) Add(c);
    // A AB | B | C D
    ASSERT_EQ(ReadPage(table, Header(table, 2).root).records, (std::vector<std::uint32_t>{2}));
    std::string out(table->schema.slottedLength, 'x');
    std::string b = Code("B");
    ASSERT_EQ(TableFind(table, 2, b.data(), out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("2", 4));
    ASSERT_EQ(TableNext(table, 2, out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("3", 4));
    Add("B");
    EXPECT_EQ(Walk(), (std::vector<int>{1, 5, 2, 6, 3, 4}));
}

TEST_F(SmallPageTest, SeeksBetweenALeafAndItsSeparatorAndBeyondTheLast) {
    for (const char* c : {"A", "B", "C", "D", "AB"}) Add(c);
    std::uint32_t right = ReadPage(table, Header(table, 2).root).children[0];
    std::string az = Code("AZ");
    EXPECT_EQ(IndexSeek(table, 2, reinterpret_cast<const unsigned char*>(az.data()), 0), 0u);
    EXPECT_EQ(table->cursors[0].keys[1].page, right);
    EXPECT_EQ(table->cursors[0].keys[1].index, 0);
    EXPECT_EQ(IndexCurrent(table, 2, 0), 2u); // the separator's record
    std::string e = Code("E");
    EXPECT_EQ(IndexSeek(table, 2, reinterpret_cast<const unsigned char*>(e.data()), 0), 0u);
    EXPECT_EQ(table->cursors[0].keys[1].page, 0u);
    EXPECT_EQ(IndexCurrent(table, 2, 0), 0u);
    EXPECT_EQ(IndexNext(table, 2, 0), 0u);
}

// Sixteen ascending values make a tree of three levels: the inner pages
// split at their ends too.
TEST_F(SmallPageTest, StepsAcrossSeparatorsBothWays) {
    for (const char* c : {"A", "AB", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                          "N", "O"})
        Add(c);
    Page root = ReadPage(table, Header(table, 2).root);
    ASSERT_EQ(root.inner, 1);
    ASSERT_EQ(ReadPage(table, root.lead).inner, 1);
    std::uint32_t page = Header(table, 2).firstLeaf;
    int entry = 0;
    std::vector<std::uint32_t> forward{EntryRecord(table, 2, page, 0, 0)};
    for (std::uint32_t r; (r = IndexSuccessor(table, 2, &page, &entry, 0)) != 0;)
        forward.push_back(r);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t r = 1; r <= 16; ++r) expected.push_back(r);
    EXPECT_EQ(forward, expected);
    std::vector<std::uint32_t> backward{forward.back()};
    for (std::uint32_t r; (r = IndexPredecessor(table, 2, &page, &entry, 0)) != 0;)
        backward.push_back(r);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backward, expected);
}

TEST_F(IndexTest, AnEmptyIndexFindsNothingAndKeepsTheCursor) {
    Create(kCodeFields, kCodeKeys);
    // A made-up position, so that any change by the failed seek would show.
    table->cursors[0].keys[0] = KeyPosition{7, 3};
    std::string k = NumberKey(1);
    EXPECT_EQ(IndexSeek(table, 1, reinterpret_cast<const unsigned char*>(k.data()), 0), 0u);
    EXPECT_EQ(table->cursors[0].keys[0].page, 7u);
    EXPECT_EQ(IndexFirst(table, 1, 0), 0u);
    table->cursors[0].keys[0] = KeyPosition{0, 0};
}

// Every insertion order and page size keeps the cursor on the new entry and
// leaves a sound tree whose walk is the sorted keys.
TEST_F(IndexTest, InsertionOrdersKeepTheTreeSound) {
    struct Case {
        const char* order;
        int pageSize;
        int count;
    } const cases[] = {{"ascending", 4096, 25000}, {"descending", 4096, 25000},
                       {"random", 4096, 25000},    {"ascending", 512, 5000},
                       {"descending", 512, 5000},  {"random", 512, 5000},
                       {"random", 256, 3000},      {"random", 3000, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " page " + std::to_string(c.pageSize));
        Create(kCodeFields, kCodeKeys, c.pageSize);
        std::vector<int> keys(c.count);
        for (int i = 0; i < c.count; ++i) keys[i] = i;
        if (c.order[0] == 'd') std::reverse(keys.begin(), keys.end());
        // The fixed seed gives the same order on every run with the same library, so a failure can
        // be repeated.
        if (c.order[0] == 'r') std::shuffle(keys.begin(), keys.end(), std::mt19937(17));
        for (int k : keys) AddCode(NumberKey(k));
        std::string problem;
        EXPECT_TRUE(TableCheck(table, &problem)) << problem;
        std::string out = Out();
        int expected = 0;
        for (int r = TableFirst(table, 1, out.data(), 0, nullptr); r == 1;
             r = TableNext(table, 1, out.data(), 0, nullptr))
            ASSERT_EQ(SlotText(kCodeFields, out, 0), NumberKey(expected++));
        EXPECT_EQ(expected, c.count);
        // Each round creates its own table, so this one is released and deleted first. The null
        // keeps the fixture from holding a pointer to freed memory.
        TableRelease(table);
        delete table;
        table = nullptr;
    }
}

// Finds and seeks in key order start in the leaf the previous one ended in;
// they must answer exactly as a search from the root: the first of equal
// values in walk order (which may sit in an earlier leaf or in a separator),
// and for a missing value the next greater one.
TEST_F(IndexTest, FindsInKeyOrderAnswerAsFromTheRoot) {
    for (int pageSize : {48, 56, 256, 4096}) {
        SCOPED_TRACE("page size " + std::to_string(pageSize));
        Create(kBinPackFields, kBinPackKeys, pageSize);
        std::mt19937 rng(pageSize);
        for (int i = 0; i < 6000; ++i) { // key 2: 600 values, ten records each
            std::string r = Slotted(kBinPackFields,
                                    {"BIN" + std::to_string(i), NumberKey(int(rng() % 600) * 2)});
            ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
        }
        // The walk of key 2 gives, for every value, its first record.
        std::vector<std::pair<std::string, std::string>> firsts; // value, bin
        std::string out = Out();
        for (int r = TableFirst(table, 2, out.data(), 0, nullptr); r == 1;
             r = TableNext(table, 2, out.data(), 0, nullptr)) {
            std::string value = SlotText(kBinPackFields, out, 1);
            if (firsts.empty() || firsts.back().first != value)
                firsts.emplace_back(value, SlotText(kBinPackFields, out, 0));
        }
        ASSERT_EQ(firsts.size(), 600u);
        for (int round = 0; round < 2; ++round) { // ascending, then descending
            for (std::size_t j = 0; j < firsts.size(); ++j) {
                std::size_t i = round == 0 ? j : firsts.size() - 1 - j;
                ASSERT_EQ(TableFind(table, 2, firsts[i].first.data(), out.data(), 0, nullptr), 1);
                ASSERT_EQ(SlotText(kBinPackFields, out, 0), firsts[i].second) << i;
                std::string missing = NumberKey(int(i) * 2 + 1); // between two stored values
                int status = 0;
                int r = TableSeek(table, 2, missing.data(), out.data(), 0, &status);
                if (i + 1 == firsts.size()) {
                    EXPECT_EQ(r, -1);
                    continue;
                }
                ASSERT_EQ(r, 1) << i;
                ASSERT_EQ(SlotText(kBinPackFields, out, 0), firsts[i + 1].second) << i;
            }
        }
        std::string problem;
        EXPECT_TRUE(TableCheck(table, &problem)) << problem;
        TableRelease(table);
        delete table;
        table = nullptr;
    }
}

namespace {

// The same operations on two tables, one of them with the direct append of
// sorted loads turned off, compared after every operation.
struct TwoWays {
    MemTable fast, general;
    std::string failure;

    TwoWays(int pageSize, int chunkSize) {
        int status = 0;
        TableCreate(&fast, kBinPackFields, kBinPackKeys, chunkSize, pageSize, 2, &status);
        TableCreate(&general, kBinPackFields, kBinPackKeys, chunkSize, pageSize, 2, &status);
        general.appendInPlace = false;
    }
    ~TwoWays() {
        TableRelease(&fast);
        TableRelease(&general);
    }

    static std::vector<unsigned char> Bytes(const ChunkStream* s) {
        std::vector<unsigned char> out(s->length);
        if (!out.empty()) StreamPeek(s, 0, out.data(), out.size());
        return out;
    }

    // Runs op on both tables; -> false at the first difference.
    template <typename Op> bool Both(const std::string& what, Op op) {
        std::string a(fast.schema.slottedLength, 'x'), b = a;
        int sa = 0, sb = 0;
        int ra = op(&fast, a.data(), &sa), rb = op(&general, b.data(), &sb);
        if (ra != rb || sa != sb || a != b) failure = what + ": results differ";
        for (int c = 0; c < 2 && failure.empty(); ++c) {
            if (fast.cursors[c].current != general.cursors[c].current)
                failure = what + ": current records differ";
            for (int k = 0; k < 2; ++k) {
                const KeyPosition &pa = fast.cursors[c].keys[k], &pb = general.cursors[c].keys[k];
                if (pa.page != pb.page || pa.index != pb.index)
                    failure = what + ": positions differ on key " + std::to_string(k + 1);
            }
        }
        if (failure.empty() && Bytes(&fast.index) != Bytes(&general.index))
            failure = what + ": index streams differ";
        if (failure.empty() && Bytes(&fast.records) != Bytes(&general.records))
            failure = what + ": record streams differ";
        return failure.empty();
    }
};

} // namespace

// A sorted load takes the direct append at the last leaf's end; the tables
// must come out as the general path builds them, byte for byte, with the same
// results and cursor positions, through full pages, duplicates, values below
// the last, searches that move the key's page elsewhere, walks, and pages and
// records across chunk ends.
TEST(AppendInPlaceTest, BuildsTheTableTheGeneralPathBuilds) {
    struct Case {
        int pageSize, chunkSize, adds;
    } const cases[] = {{4096, 20480, 3000}, {256, 20480, 2000}, {48, 20480, 600},
                       {256, 1000, 1500},   {512, 700, 1500}};
    // Insertions and splits in the stream that shrank a page's skip: a value
    // sharing less with the last leaf's values than they share (rare in one
    // case, but taken in some).
    std::uint64_t skipsShrunk = 0, splitsRebased = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("page size " + std::to_string(c.pageSize) + " chunk size " +
                     std::to_string(c.chunkSize));
        TwoWays t(c.pageSize, c.chunkSize);
        std::mt19937 rng(c.pageSize + c.chunkSize);
        int location = 0, pack = 0;
        std::string last;
        auto add = [&](const std::string& record) {
            last = record;
            return t.Both("add", [&](MemTable* m, char*, int* s) {
                return TableAdd(m, record.data(), 0, s);
            });
        };
        bool ok = true;
        for (int i = 0; ok && i < c.adds; ++i) {
            char loc[16], no[16];
            int op = rng() % 100;
            if (op < 70) { // in key-1 order; PackNo in key-2 order half the time
                if (rng() % 4 == 0) ++location;
                std::snprintf(loc, sizeof loc, "B%06d", location);
                std::snprintf(no, sizeof no, "P%07d", rng() % 2 ? ++pack : int(rng() % 100000));
                ok = add(Slotted(kBinPackFields, {loc, no}));
            } else if (op < 78 && !last.empty()) { // the last again: refused
                ok = add(std::string(last));
            } else if (op < 86) { // below the last
                std::snprintf(loc, sizeof loc, "A%06d", int(rng() % 1000));
                std::snprintf(no, sizeof no, "P%07d", int(rng() % 100000));
                ok = add(Slotted(kBinPackFields, {loc, no}));
            } else if (op < 93) { // a search elsewhere through the other cursor
                int key = 1 + rng() % 2;
                std::string value = key == 1 ? Fit("B000000", 50) + Fit("P0000001", 25)
                                             : Fit("P" + std::to_string(rng() % 1000), 25);
                ok = t.Both("find", [&](MemTable* m, char* out, int* s) {
                    return TableFind(m, key, value.data(), out, 1, s);
                });
            } else {
                int key = 1 + rng() % 2;
                ok = t.Both("next", [&](MemTable* m, char* out, int* s) {
                    return TableNext(m, key, out, 0, s);
                });
            }
        }
        EXPECT_EQ(t.failure, "");
        // An append whose value shrinks the last leaf's skip goes the general
        // way: at 48 bytes (three leaf entries) that is one sorted add in two.
        EXPECT_GT(t.fast.appendsInPlace, std::uint64_t(c.adds) / 40);
        EXPECT_GT(t.fast.appendsAfterLastAdd, 0u);
        EXPECT_GT(t.fast.splitsInPlace, 0u);
        skipsShrunk += t.fast.skipsShrunkInPlace;
        splitsRebased += t.fast.splitsRebased;
        EXPECT_EQ(t.general.appendsInPlace, 0u);
        std::string problem;
        EXPECT_TRUE(TableCheck(&t.fast, &problem)) << problem;
    }
    EXPECT_GT(skipsShrunk, 0u);
    EXPECT_GT(splitsRebased, 0u);
}

// The word-by-word comparison orders as memcmp does for every length, with
// the first difference at every place (inside a word, in the overlapping last
// one) and none.
TEST(KeyCompareTest, OrdersAsMemcmpDoes) {
    std::mt19937 rng(5);
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at <= length; ++at) {
            for (int round = 0; round < 4; ++round) {
                std::vector<unsigned char> a(length), b;
                for (unsigned char& c : a) c = static_cast<unsigned char>(rng());
                b = a;
                if (at < length) b[at] = static_cast<unsigned char>(a[at] + 1 + rng() % 255);
                int want = std::memcmp(a.data(), b.data(), length);
                int same = -1;
                int got = KeyCompare(a.data(), b.data(), 0, length, &same);
                ASSERT_EQ(got < 0, want < 0) << length << " " << at;
                ASSERT_EQ(got > 0, want > 0) << length << " " << at;
                ASSERT_EQ(same, at) << length << " " << at;
                ASSERT_EQ(KeyAbove(a.data(), b.data(), length), want > 0) << length << " " << at;
                ASSERT_EQ(KeyAbove(b.data(), a.data(), length), want < 0) << length << " " << at;
            }
        }
    }
}

// Prefixes: 1020-byte values that share long runs of bytes and differ only
// near their ends or past the page's shared bytes, whose prefixes tie and
// whose pages' skips shrink as values come in, in random order. Every stored
// value is found and every value between two of them seeks the greater one.
TEST_F(IndexTest, LongValuesThatTieInTheirPrefixesAreFoundExactly) {
    static constexpr FieldDef kFields[] = {
        {1020, "Code", 'C', 0, 1}, {6, "Seq", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    static constexpr KeyDef kKeys[] = {{{"Code"}}, {{nullptr}}};
    struct Case {
        int pageSize;
        int lead;  // bytes of 'a' before the varying digits
        int count;
    } const cases[] = {{48, 1010, 300}, {56, 3, 300}, {256, 1000, 600}, {4096, 1014, 1500},
                       {4096, 0, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE("page size " + std::to_string(c.pageSize) + " lead " + std::to_string(c.lead));
        Create(kFields, kKeys, c.pageSize);
        std::mt19937 rng(c.pageSize + c.lead);
        std::map<std::string, std::string> stored; // value -> seq
        for (int i = 0; i < c.count; ++i) {
            // Even numbers only, so that odd ones fall between; a few values
            // start with another byte, so that upper pages share nothing.
            std::string digits = std::to_string(rng() % 100000 * 2);
            std::string value = std::string(c.lead, rng() % 16 ? 'a' : 'b') + digits;
            std::string seq = std::to_string(i);
            if (!stored.emplace(Fit(value, 1020), Fit(seq, 6)).second) continue;
            std::string r = Slotted(kFields, {value, seq});
            ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
        }
        std::string problem;
        ASSERT_TRUE(TableCheck(table, &problem)) << problem;
        std::string out = Out();
        for (const auto& [value, seq] : stored) {
            ASSERT_EQ(TableFind(table, 1, value.data(), out.data(), 0, nullptr), 1);
            ASSERT_EQ(SlotText(kFields, out, 1), seq);
            std::string between = value;
            between[between.find_last_not_of(' ')] += 1; // an odd last digit, or past '9'
            auto next = stored.upper_bound(between);
            int r = TableSeek(table, 1, between.data(), out.data(), 0, nullptr);
            ASSERT_EQ(r, next == stored.end() ? -1 : 1);
            if (next != stored.end()) {
                ASSERT_EQ(SlotText(kFields, out, 1), next->second);
            }
        }
        TableRelease(table);
        delete table;
        table = nullptr;
    }
}
