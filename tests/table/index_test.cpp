// Index pages, search, traversal and insertion: the page formats and the
// exact tree shapes that insertions produce.
#include "tabletest.h"

#include "bytes.h"
#include "index.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Decoded copy of one index page. In an inner page lead and pointers are child page numbers; in a
// leaf the pointers are record numbers, and a leaf to the right of a separator keeps that
// separator's record in lead. Entry e pairs keys[e] with pointers[e].
struct Page {
    int inner, count;
    std::uint32_t parent, prev, next, lead;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> pointers;
};

// The key number is one-based and must be the key that page n belongs to, because the entry stride
// comes from that key's length. With another key's length the entries would be cut at the wrong
// bytes.
Page ReadPage(const MemTable* table, int key, std::uint32_t n) {
    // PageBytes may hand back a pointer into this buffer, so it has to live until the entries have
    // been copied out.
    std::vector<unsigned char> scratch(table->pageSize);
    const unsigned char* b = PageBytes(table, n, scratch.data());
    Page p{
        GetU16(b), GetU16(b + 14), GetU32(b + 2), GetU32(b + 6), GetU32(b + 10), GetU32(b + 16), {},
        {}};
    int length = table->indexHeader.keys[key - 1].keyLength;
    for (int e = 0; e < p.count; ++e) {
        // Entries start after the 20-byte page header, each a key followed by a 4-byte pointer.
        // With 25-byte keys the stride is 29, so entry 2 starts at byte 78 and its pointer at byte
        // 103.
        const unsigned char* at = b + 20 + e * (length + 4);
        p.keys.emplace_back(reinterpret_cast<const char*>(at), length);
        p.pointers.push_back(GetU32(at + length));
    }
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

TEST_F(IndexTest, CapacitiesFollowTheKeyLength) {
    const FieldDef fields[] = {{5, "F5", 'C', 0, 1},     {25, "F25", 'C', 0, 1},
                               {50, "F50", 'C', 0, 1},   {75, "F75", 'C', 0, 1},
                               {150, "F150", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"F5"}}, {{"F25"}}, {{"F50"}}, {{"F75"}}, {{"F150"}}, {{nullptr}}};
    Create(fields, keys);
    // Capacity is (page size - 20) / (key length + 4), rounded down. For the 25-byte key that is
    // 4076 / 29 = 140, for the 150-byte key 4076 / 154 = 26.
    const int expected[] = {452, 140, 75, 51, 26};
    std::vector<unsigned char> page0(4096);
    StreamPeek(&table->index, 0, page0.data(), page0.size());
    EXPECT_EQ(GetU32(page0.data() + 4), 1u);
    EXPECT_EQ(GetU16(page0.data() + 10), 4096);
    EXPECT_EQ(GetU16(page0.data() + 12), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Header(table, k + 1).capacity, expected[k]) << "key " << k + 1;
        // Key headers are 16 bytes each and start at byte 14 of page 0, with the key length at
        // offset 4 and the capacity at offset 6.
        const unsigned char* kh = page0.data() + 14 + 16 * k;
        EXPECT_EQ(GetU16(kh + 6), expected[k]);
        EXPECT_EQ(GetU16(kh + 4), fields[k].width);
    }
    // Five key headers end at byte 94; from there on the formatted page must be zero.
    for (int i = 14 + 16 * 5; i < 4096; ++i) ASSERT_EQ(page0[i], 0) << i;
}

TEST_F(IndexTest, PageSizeIsCutTo20480) {
    Create(kCodeFields, kCodeKeys, 65536);
    EXPECT_EQ(table->pageSize, 20480);
    EXPECT_EQ(Header(table, 1).capacity, (20480 - 20) / 29);
}

// The 141st key overflows a leaf of 140. The middle key, 71, moves up into a new root and leaves
// 70 entries on either side.
TEST_F(IndexTest, AscendingKeysSplitIntoTwoLeavesAndARoot) {
    Create(kCodeFields, kCodeKeys);
    for (int i = 1; i <= 140; ++i) AddCode(NumberKey(i));
    EXPECT_EQ(ReadPage(table, 1, 1).count, 140);
    EXPECT_EQ(Header(table, 1).root, 1u);
    AddCode(NumberKey(141));
    EXPECT_EQ(Header(table, 1).root, 3u);
    EXPECT_EQ(Header(table, 1).firstLeaf, 1u);
    EXPECT_EQ(Header(table, 1).lastLeaf, 2u);
    Page p1 = ReadPage(table, 1, 1), p2 = ReadPage(table, 1, 2), root = ReadPage(table, 1, 3);
    ASSERT_EQ(p1.count, 70);
    EXPECT_EQ(p1.keys.front(), NumberKey(1));
    EXPECT_EQ(p1.keys.back(), NumberKey(70));
    EXPECT_EQ(p1.next, 2u);
    EXPECT_EQ(p1.parent, 3u);
    ASSERT_EQ(p2.count, 70);
    // Key 71 is no longer among the leaf's entries. Its key text is in the root and its record
    // number is in this leaf's lead, so 70 + 1 + 70 accounts for all 141 keys.
    EXPECT_EQ(p2.lead, 71u); // the record of key 71
    EXPECT_EQ(p2.keys.front(), NumberKey(72));
    EXPECT_EQ(p2.keys.back(), NumberKey(141));
    EXPECT_EQ(p2.prev, 1u);
    EXPECT_EQ(p2.parent, 3u);
    ASSERT_EQ(root.count, 1);
    EXPECT_EQ(root.inner, 1);
    // The root's lead is the child for keys below its first separator; pointers[0] is the child to
    // the right of it.
    EXPECT_EQ(root.lead, 1u);
    EXPECT_EQ(root.keys[0], NumberKey(71));
    EXPECT_EQ(root.pointers[0], 2u);
    // Page 0 keeps its formatted contents; the header copy in memory moves.
    std::vector<unsigned char> page0(30);
    StreamPeek(&table->index, 0, page0.data(), page0.size());
    EXPECT_EQ(GetU32(page0.data() + 14), 0u);
    EXPECT_EQ(table->indexHeader.nextPage, 4u);
}

TEST_F(IndexTest, AFullPageFirstPassesEntriesToItsNeighbour) {
    Create(kCodeFields, kCodeKeys);
    int n = 1;
    // After the split at 141, page 2 holds keys 72 to 141. Seventy more ascending keys, up to 211,
    // fill it to 140 while page 1 stays at 70.
    for (; n <= 211; ++n) AddCode(NumberKey(n));
    EXPECT_EQ(ReadPage(table, 1, 2).count, 140);
    AddCode(NumberKey(n++)); // page 2 overflows, page 1 takes entries
    // Of the 212 keys one is the separator, and the other 211 are shared out as 105 and 106. No
    // page is allocated, so nextPage stays 4.
    EXPECT_EQ(ReadPage(table, 1, 1).count, 105);
    EXPECT_EQ(ReadPage(table, 1, 2).count, 106);
    EXPECT_EQ(table->indexHeader.nextPage, 4u);
    std::string problem;
    ASSERT_TRUE(TableCheck(table, &problem)) << problem;
    // Only when both are full does page 2 split.
    while (table->indexHeader.nextPage == 4u) {
        // The counts are taken before each add because the split itself changes them. Only the add
        // that allocates a page shows whether both leaves were full.
        int before1 = ReadPage(table, 1, 1).count, before2 = ReadPage(table, 1, 2).count;
        AddCode(NumberKey(n++));
        if (table->indexHeader.nextPage != 4u) {
            EXPECT_EQ(before1, 140);
            EXPECT_EQ(before2, 140);
        }
    }
    EXPECT_EQ(Header(table, 1).lastLeaf, 4u);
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
    // 307 is prime, so i * 7 % 307 gives 300 different nonzero values in a scattered order. The
    // duplicate below, 150 * 7 % 307, is key 129.
    for (int i = 1; i <= 300; ++i) AddCode(NumberKey(i * 7 % 307)); // all distinct
    std::vector<unsigned char> before(table->index.length), after(table->index.length);
    StreamPeek(&table->index, 0, before.data(), before.size());
    IndexHeader header = table->indexHeader;
    // Adds move this position to the new entry, so a refused one has to leave it where the last
    // successful add put it.
    KeyPosition at = table->cursors[0].keys[0];
    std::string dup = Slotted(kCodeFields, {NumberKey(150 * 7 % 307), "dup"});
    int status = 0;
    EXPECT_EQ(TableAdd(table, dup.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusDuplicate);
    ASSERT_EQ(table->index.length, before.size());
    StreamPeek(&table->index, 0, after.data(), after.size());
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::memcmp(&header, &table->indexHeader, sizeof header), 0);
    EXPECT_EQ(table->cursors[0].keys[0].page, at.page);
    EXPECT_EQ(table->cursors[0].keys[0].index, at.index);
    EXPECT_EQ(table->recordHeader.liveCount, 300u);
    // The refused add used up record number 301 although liveCount stayed at 300, so the next
    // record is 302.
    EXPECT_EQ(AddCode(NumberKey(5000)), 302u); // 301 stays used
}

// Key 2 has 1020-byte values, so a page keeps three entries.
class SmallPageTest : public IndexTest {
  protected:
    static constexpr FieldDef kFields[] = {
        {1020, "Code", 'C', 0, 1}, {4, "Seq", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    // Seq is key 1 and differs on every add, so repeated codes are never refused. Code is key 2,
    // the index these tests look at.
    static constexpr KeyDef kKeys[] = {{{"Seq"}}, {{"Code"}}, {{nullptr}}};
    int seq = 0;

    void SetUp() override {
        Create(kFields, kKeys);
        // (4096 - 20) / 1024 gives 3, so four adds are enough to force a split.
        ASSERT_EQ(Header(table, 2).capacity, 3);
    }
    // Seq counts up from 1 together with the record numbers, so as long as every add succeeds the
    // two are equal and the tests can name an entry by either.
    void Add(const std::string& code) {
        std::string r = Slotted(kFields, {code, std::to_string(++seq)});
        ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
        ASSERT_EQ(IndexCurrent(table, 2, 0), std::uint32_t(seq));
    }
    // Collects Seq in key 2 order. stoi stops at the blanks that pad the field.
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
    // A(1) B(6) | B(5) | B(4) B(3) C(2): B in two leaves and the separator.
    Page root = ReadPage(table, 2, Header(table, 2).root);
    ASSERT_EQ(root.count, 1);
    EXPECT_EQ(root.keys[0], Code("B"));
    EXPECT_EQ(ReadPage(table, 2, root.lead).count, 2);
    // The separator's own record, B(5), sits in the right leaf's lead and is not counted among its
    // three entries.
    EXPECT_EQ(ReadPage(table, 2, root.pointers[0]).lead, 5u);
    EXPECT_EQ(ReadPage(table, 2, root.pointers[0]).count, 3);
    EXPECT_EQ(Walk(), (std::vector<int>{1, 6, 5, 4, 3, 2}));
    std::string out(table->schema.slottedLength, 'x');
    std::string b = Code("B");
    // B equals the separator, yet the search must still look into the left leaf, where B(6) comes
    // earlier in the walk.
    ASSERT_EQ(TableFind(table, 2, b.data(), out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("6", 4));
}

TEST_F(SmallPageTest, ASeparatorThatIsTheFirstEqualTakesNewValuesAfterIt) {
    for (const char* c : {"A", "AB", "B", "C"}) Add(c);
    // A AB | B | C
    ASSERT_EQ(ReadPage(table, 2, Header(table, 2).root).keys[0], Code("B"));
    std::string out(table->schema.slottedLength, 'x');
    std::string b = Code("B");
    ASSERT_EQ(TableFind(table, 2, b.data(), out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("3", 4));
    ASSERT_EQ(TableNext(table, 2, out.data(), 0, nullptr), 1);
    EXPECT_EQ(SlotText(kFields, out, 1), Fit("4", 4));
    // The left leaf holds no B, so the first equal value is the separator itself. The new entry
    // goes behind it to the head of the right leaf, which makes the order 3, 5, 4 and not newest
    // first.
    Add("B");
    EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 3, 5, 4}));
}

TEST_F(SmallPageTest, SeeksBetweenALeafAndItsSeparatorAndBeyondTheLast) {
    for (const char* c : {"A", "AB", "B", "C"}) Add(c);
    std::uint32_t right = ReadPage(table, 2, Header(table, 2).root).pointers[0];
    std::string az = Code("AZ");
    // Zero means that no equal value was found. The cursor still moves, to the next greater value.
    EXPECT_EQ(IndexSeek(table, 2, reinterpret_cast<const unsigned char*>(az.data()), 0), 0u);
    // AZ sorts after AB, the last entry on the left, and before the separator B. Index 0 in the
    // right leaf stands for the separator's record.
    EXPECT_EQ(table->cursors[0].keys[1].page, right);
    EXPECT_EQ(table->cursors[0].keys[1].index, 0);
    EXPECT_EQ(IndexCurrent(table, 2, 0), 3u); // the separator's record
    std::string d = Code("D");
    EXPECT_EQ(IndexSeek(table, 2, reinterpret_cast<const unsigned char*>(d.data()), 0), 0u);
    // Page 0 holds the index header and never a tree page, so here it marks a position past the
    // last value, from which IndexNext finds nothing.
    EXPECT_EQ(table->cursors[0].keys[1].page, 0u);
    EXPECT_EQ(IndexCurrent(table, 2, 0), 0u);
    EXPECT_EQ(IndexNext(table, 2, 0), 0u);
}

TEST_F(SmallPageTest, StepsAcrossSeparatorsBothWays) {
    for (const char* c : {"A", "AB", "B", "C", "D", "E", "F", "G"}) Add(c);
    std::uint32_t page = Header(table, 2).firstLeaf;
    int entry = 0;
    // The first leaf has no separator before it, so its entry 0 gives the record of the smallest
    // key.
    std::vector<std::uint32_t> forward{EntryRecord(table, 2, page, 0, 0)};
    for (std::uint32_t r; (r = IndexSuccessor(table, 2, &page, &entry, 0)) != 0;)
        forward.push_back(r);
    EXPECT_EQ(forward, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // page and entry are reused as the forward loop left them. The failed last step must keep them
    // on record 8, or the walk back would not start with 7.
    std::vector<std::uint32_t> backward{forward.back()};
    for (std::uint32_t r; (r = IndexPredecessor(table, 2, &page, &entry, 0)) != 0;)
        backward.push_back(r);
    EXPECT_EQ(backward, (std::vector<std::uint32_t>{8, 7, 6, 5, 4, 3, 2, 1}));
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
