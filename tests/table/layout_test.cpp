// Record layouts at the edges: one-byte records, records of nearly the whole
// 20480-byte limit, 256 fields of width 1, repeated occurrences, keys whose
// parts lie apart, and records that end exactly at a chunk's end or lie
// across two chunks. Each table is filled with random bytes (NUL, 0xff and
// blanks included) and checked against a plain map: every record found back
// byte for byte, rewritten in place (a rewrite changing a key field
// refused), walked in key order on both keys, and the blank answer. Buffers
// are exactly a record long, so the sanitizer build catches any copy that
// strays past a record.
#include "tabletest.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

struct LayoutCase {
    const char* what;
    std::vector<FieldDef> fields; // without the end entry
    std::vector<std::vector<const char*>> keys;
    int records;
};

// The slotted offset and width of a field's first occurrence, by name.
struct Slot {
    std::size_t at;
    int width;
};

Slot SlotOf(const std::vector<FieldDef>& fields, const char* name) {
    std::size_t at = 0;
    for (const FieldDef& f : fields) {
        if (std::string(f.name) == name) return Slot{at, f.width};
        at += std::size_t(f.width + 1) * f.occurs;
    }
    ADD_FAILURE() << "no field " << name;
    return Slot{0, 0};
}

class Layout {
  public:
    explicit Layout(const LayoutCase& c) : c_(c) {
        defs_ = c.fields;
        defs_.push_back({0, nullptr, 0, 0, 0});
        for (const auto& names : c.keys) {
            KeyDef k = {};
            for (std::size_t i = 0; i < names.size(); ++i) k.names[i] = names[i];
            keyDefs_.push_back(k);
        }
        keyDefs_.push_back(KeyDef{});
        for (const FieldDef& f : c.fields) slotted_ += std::size_t(f.width + 1) * f.occurs;
    }

    const FieldDef* Fields() const { return defs_.data(); }
    const KeyDef* Keys() const { return keyDefs_.data(); }
    std::size_t SlottedLength() const { return slotted_; }

    // Random slot bytes; every slot's terminator is '#', which the table
    // must not store and must give back as NUL.
    std::vector<char> Random(std::mt19937& rng) const {
        static const char bytes[] = {' ', '\0', '\xff', 'a', 'b', 'Z', '0', '9', '\x7f', '\x80'};
        std::vector<char> r;
        for (const FieldDef& f : c_.fields)
            for (int o = 0; o < f.occurs; ++o) {
                for (int i = 0; i < f.width; ++i) r.push_back(bytes[rng() % sizeof bytes]);
                r.push_back('#');
            }
        return r;
    }

    std::vector<char> Terminated(std::vector<char> r) const {
        std::size_t at = 0;
        for (const FieldDef& f : c_.fields)
            for (int o = 0; o < f.occurs; ++o) {
                at += f.width;
                r[at++] = '\0';
            }
        return r;
    }

    std::vector<char> Blank() const {
        std::vector<char> r(slotted_, ' ');
        return Terminated(r);
    }

    std::string KeyValue(const std::vector<char>& r, int key) const {
        std::string v;
        for (const char* name : c_.keys[key - 1]) {
            Slot s = SlotOf(c_.fields, name);
            v.append(r.data() + s.at, s.width);
        }
        return v;
    }

  private:
    const LayoutCase& c_;
    std::vector<FieldDef> defs_;
    std::vector<KeyDef> keyDefs_;
    std::size_t slotted_ = 0;
};

// A field list whose records, after the header, end exactly at the first
// chunk's end: the pad field's width makes header + k x length = 20480.
std::vector<FieldDef> EndingAtTheChunkEnd() {
    std::vector<FieldDef> f = {{25, "Code", 'C', 0, 1},    {1, "Flag", 'C', 0, 1},
                               {16, "Sixteen", 'C', 0, 1}, {17, "Group", 'C', 0, 1},
                               {33, "Long", 'C', 0, 1},    {15, "Short", 'C', 0, 1}};
    const int header = kRecordHeaderBytes + kFieldDescriptorBytes * 7, base = 107;
    for (int pad = 1; pad < 200; ++pad)
        if ((20480 - header) % (base + pad) == 0) {
            f.push_back({pad, "Pad", 'C', 0, 1});
            return f;
        }
    ADD_FAILURE() << "no pad width found";
    return f;
}

std::vector<FieldDef> WidthOneFields() {
    static std::vector<std::string> names; // the FieldDef list points at them
    for (int i = int(names.size()); i < kMaxFields; ++i) names.push_back("F" + std::to_string(i));
    std::vector<FieldDef> f;
    for (const std::string& n : names) f.push_back({1, n.c_str(), 'C', 0, 1});
    return f;
}

std::vector<LayoutCase> Cases() {
    std::vector<const char*> first24;
    static std::vector<FieldDef> ones = WidthOneFields();
    for (int i = 0; i < 24; ++i) first24.push_back(ones[i].name);
    return {
        {"a one-byte record", {{1, "K", 'C', 0, 1}}, {{"K"}}, 400},
        {"records of the whole limit, each across two chunks",
         {{1000, "Key", 'C', 0, 1}, {19470, "Body", 'C', 0, 1}, {10, "Tail", 'C', 0, 1}},
         {{"Key"}, {"Tail"}},
         24},
        {"records of half a chunk",
         {{20, "Key", 'C', 0, 1}, {9981, "Body", 'C', 0, 1}, {3, "Tail", 'C', 0, 1}},
         {{"Key"}, {"Tail", "Key"}},
         40},
        {"256 fields of width 1", ones, {first24, {"F200", "F7", "F255"}}, 600},
        {"repeated occurrences",
         {{3, "A", 'N', 2, 4}, {7, "B", 'C', 0, 1}, {2, "C", 'C', 0, 3}},
         {{"B", "A"}, {"C"}},
         900},
        {"records ending at the chunk end",
         EndingAtTheChunkEnd(),
         {{"Code", "Flag"}, {"Group"}, {"Short", "Pad", "Code", "Flag"}},
         700},
    };
}

class LayoutTest : public ::testing::TestWithParam<int> {};

void CheckAnswer(const std::vector<char>& got, const std::vector<char>& want, const char* op,
                 int result, int status) {
    EXPECT_EQ(result, 1) << op;
    EXPECT_EQ(status, TableStatusDone) << op;
    EXPECT_TRUE(got == want) << op << ": record bytes differ";
}

TEST_P(LayoutTest, RecordsComeBackByteForByte) {
    const LayoutCase c = Cases()[GetParam()];
    SCOPED_TRACE(c.what);
    Layout layout(c);
    MemTable* table = new MemTable;
    TableCreate(table, layout.Fields(), layout.Keys(), 20480, 4096, 1, nullptr);
    ASSERT_EQ(std::size_t(table->schema.slottedLength), layout.SlottedLength());
    std::mt19937 rng(GetParam() + 7);
    std::map<std::string, std::vector<char>> byKey; // key 1 value -> terminated record
    std::vector<std::vector<char>> added;
    for (int i = 0; i < c.records; ++i) {
        std::vector<char> r = layout.Random(rng);
        if (i % 50 == 49 && !added.empty()) r = added[rng() % added.size()]; // a duplicate
        std::string k1 = layout.KeyValue(r, 1);
        int status = 0;
        int result = TableAdd(table, r.data(), 0, &status);
        if (byKey.count(k1)) {
            ASSERT_EQ(result, -1) << "duplicate " << i << " added";
            ASSERT_EQ(status, TableStatusDuplicate);
            continue;
        }
        ASSERT_EQ(result, 1) << "record " << i << " refused";
        byKey[k1] = layout.Terminated(r);
        added.push_back(r);
    }

    std::vector<char> out(layout.SlottedLength());
    int status = 0;
    int n = 0;
    for (auto& [k1, want] : byKey) {
        std::string key = k1;
        int result = TableFind(table, 1, key.data(), out.data(), 0, &status);
        CheckAnswer(out, want, "find", result, status);
        if (++n % 3 != 0) continue;
        // Rewrite the fields outside both keys' first occurrences.
        std::vector<char> changed = layout.Random(rng);
        for (int k = 1; k <= int(c.keys.size()); ++k)
            for (const char* name : c.keys[k - 1]) {
                Slot s = SlotOf(c.fields, name);
                std::copy_n(want.begin() + s.at, s.width, changed.begin() + s.at);
            }
        // A rewrite changing any key's field is refused and writes nothing.
        const auto& keyNames = c.keys[n % c.keys.size()];
        Slot keySlot = SlotOf(c.fields, keyNames[n % keyNames.size()]);
        std::vector<char> moved = changed;
        moved[keySlot.at + std::size_t(n) % keySlot.width] ^= 0x5a;
        EXPECT_EQ(TableUpdate(table, moved.data(), 0, &status), -1);
        EXPECT_EQ(status, TableStatusKeyChanged);
        result = TableFind(table, 1, key.data(), out.data(), 0, &status);
        CheckAnswer(out, want, "find after a refused update", result, status);
        ASSERT_EQ(TableUpdate(table, changed.data(), 0, &status), 1);
        want = layout.Terminated(changed);
        result = TableFind(table, 1, key.data(), out.data(), 0, &status);
        CheckAnswer(out, want, "find after update", result, status);
    }

    // Key 1 in order, then key 2 (equal values in any order) holding the same records.
    auto it = byKey.begin();
    for (int r = TableFirst(table, 1, out.data(), 0, &status); r == 1;
         r = TableNext(table, 1, out.data(), 0, &status), ++it) {
        ASSERT_NE(it, byKey.end()) << "walk longer than the table";
        ASSERT_TRUE(out == it->second) << "walk record bytes differ";
    }
    EXPECT_EQ(it, byKey.end()) << "walk shorter than the table";
    EXPECT_EQ(status, TableStatusNoMore);
    EXPECT_TRUE(out == layout.Blank()) << "blank after the walk";
    if (c.keys.size() > 1) {
        std::vector<std::vector<char>> walked, all;
        std::string last;
        for (int r = TableFirst(table, 2, out.data(), 0, &status); r == 1;
             r = TableNext(table, 2, out.data(), 0, &status)) {
            std::string k2 = layout.KeyValue(out, 2);
            EXPECT_LE(last, k2) << "key 2 out of order";
            last = k2;
            walked.push_back(out);
        }
        for (auto& [k1, rec] : byKey) all.push_back(rec);
        std::sort(walked.begin(), walked.end());
        std::sort(all.begin(), all.end());
        EXPECT_TRUE(walked == all) << "key 2 walk holds other records";
    }

    // A value no record has: the blank answer, every slot blanks and a NUL.
    std::vector<char> absent = layout.Random(rng);
    std::string missing = layout.KeyValue(absent, 1);
    while (byKey.count(missing)) missing[0] = char(missing[0] + 1);
    EXPECT_EQ(TableFind(table, 1, missing.data(), out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNotFound);
    EXPECT_TRUE(out == layout.Blank()) << "blank answer";

    std::string problem;
    EXPECT_TRUE(TableCheck(table, &problem)) << problem;
    TableRelease(table);
    delete table;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::Range(0, int(Cases().size())));

} // namespace
