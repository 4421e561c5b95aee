// Compiled schema layout and the slotted / packed record conversions.
#include "tabletest.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

// Checks how CompileSchema turns a field list and a key list into offsets and lengths, and how
// records are then converted by that layout. A record has two forms: slotted, with one terminator
// byte after each occurrence of a field, and packed, with the field bytes alone. CompileSchema has
// to run first, because the conversions take their offsets from the Schema and the tests size many
// buffers by its lengths. Keys are read from the packed form, either copied out or pointed at.
// Later tests compare the conversions with plain slot-by-slot copies over many widths and random
// layouts.
TEST(SchemaTest, BinPackSchemaCompilesToItsLayout) {
    Schema s;
    CompileSchema(&s, kBinPackFields, kBinPackKeys);
    ASSERT_EQ(s.fieldCount, 2);
    EXPECT_EQ(s.fields[0].offset, 0);
    EXPECT_EQ(s.fields[1].offset, 50);
    EXPECT_EQ(s.fields[1].name, "PackNo");
    EXPECT_EQ(s.recordLength, 75);
    EXPECT_EQ(s.slottedLength, 77);
    ASSERT_EQ(s.keyCount, 2);
    EXPECT_EQ(s.keys[0].parts[0].offset, 0);
    EXPECT_EQ(s.keys[0].parts[0].width, 50);
    EXPECT_EQ(s.keys[0].parts[1].offset, 50);
    EXPECT_EQ(s.keys[0].parts[1].width, 25);
    EXPECT_EQ(s.keys[0].parts[2].offset, -1);
    EXPECT_EQ(s.keys[0].length, 75);
    EXPECT_EQ(s.keys[1].parts[0].offset, 50);
    EXPECT_EQ(s.keys[1].parts[1].offset, -1);
    EXPECT_EQ(s.keys[1].length, 25);
}

// Names match by exact case. An unmatched name still takes up a part, with offset 0 and width 0,
// so it adds no bytes: key 1 is 25 + 0 long, and keys 2 and 3 are empty but still counted.
TEST(SchemaTest, UnknownAndMiscasedNamesGiveZeroWidthParts) {
    const KeyDef keys[] = {{{"PackNo", "Nowhere"}}, {{"packno"}}, {{"Nope", "NOPE"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, kBinPackFields, keys);
    ASSERT_EQ(s.keyCount, 3);
    EXPECT_EQ(s.keys[0].length, 25);
    EXPECT_EQ(s.keys[0].parts[1].offset, 0);
    EXPECT_EQ(s.keys[0].parts[1].width, 0);
    EXPECT_EQ(s.keys[1].length, 0);
    EXPECT_EQ(s.keys[2].length, 0);
    // Both unknown names hold a part, so the end mark of -1 stands in the third.
    EXPECT_EQ(s.keys[2].parts[2].offset, -1);
}

TEST(SchemaTest, OccursAndOffsetsAddUp) {
    const FieldDef fields[] = {{3, "A", 'N', 2, 2}, {5, "B", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"B", "A"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, fields, keys);
    // A takes 2 x 3 = 6 packed bytes, so B starts at 6 and the record is 6 + 5 = 11 long. The
    // slots take 2 x 4 + 6 = 14.
    EXPECT_EQ(s.fields[1].offset, 6);
    EXPECT_EQ(s.recordLength, 11);
    EXPECT_EQ(s.slottedLength, 14);
    // The literal's own closing NUL serves as B's terminator, the 14th byte.
    const char slotted[] = "abc\0def\0vwxyz"; // A twice, then B
    unsigned char packed[11];
    PackRecord(&s, slotted, packed);
    EXPECT_EQ(std::memcmp(packed, "abcdefvwxyz", 11), 0);
    unsigned char key[8];
    ExtractKey(&s, 1, packed, key); // a key part covers the first occurrence only
    // The parts come in the order the key names them, not in field order: B's five bytes, then the
    // first three of A.
    EXPECT_EQ(std::memcmp(key, "vwxyzabc", 8), 0);
}

// A slot is copied by its width and not as a string, so a NUL inside the value does not end it and
// the bytes behind it survive.
TEST(SchemaTest, PackingKeepsTheSlotBytesAsTheyAre) {
    const FieldDef fields[] = {{5, "F", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"F"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, fields, keys);
    const char slotted[6] = {'a', 'b', '\0', 'q', 'r', '\0'};
    unsigned char packed[5];
    PackRecord(&s, slotted, packed);
    EXPECT_EQ(std::memcmp(packed, "ab\0qr", 5), 0);
}

TEST(SchemaTest, UnpackingTerminatesEverySlot) {
    Schema s;
    CompileSchema(&s, kBinPackFields, kBinPackKeys);
    std::vector<unsigned char> packed(75, 'z');
    // Filled with 'x' so that a terminator left unwritten shows. The slots end at 50 and at 51 +
    // 25 = 76.
    std::string slotted(77, 'x');
    UnpackRecord(&s, packed.data(), slotted.data());
    EXPECT_EQ(slotted[50], '\0');
    EXPECT_EQ(slotted[76], '\0');
    EXPECT_EQ(slotted.substr(51, 25), std::string(25, 'z'));
}

TEST(SchemaTest, CompilingTwiceChangesNothing) {
    Schema s;
    CompileSchema(&s, kBinPackFields, kBinPackKeys);
    // A Schema that is already compiled keeps its first layout, so another layout needs a fresh
    // Schema, as the loops further down declare one per round.
    CompileSchema(&s, kCodeFields, kCodeKeys);
    EXPECT_EQ(s.fieldCount, 2);
    EXPECT_EQ(s.recordLength, 75);
    EXPECT_EQ(s.keyCount, 2);
}

// Keys whose parts lie back to back are handed out from the record itself;
// the others are copied, and both give ExtractKey's bytes.
TEST(SchemaTest, KeyValuesLyingWholeAreNotCopied) {
    const FieldDef fields[] = {
        {3, "A", 'C', 0, 1}, {2, "B", 'C', 0, 1}, {4, "C", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    // In key 2 the unknown name has no width, so B and C still touch, at 3 to 8. Key 3 wants C
    // before A, which the record does not hold in that order, so it has to be copied. Key 4 is
    // empty.
    const KeyDef keys[] = {
        {{"A", "B"}}, {{"B", "Nowhere", "C"}}, {{"C", "A"}}, {{"Nowhere"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, fields, keys);
    const unsigned char packed[] = "aaabbcccc";
    unsigned char out[16];
    struct Case {
        int key;
        bool inRecord;
        const char* value;
    } const cases[] = {
        {1, true, "aaabb"}, {2, true, "bbcccc"}, {3, false, "ccccaaa"}, {4, true, ""}};
    for (const Case& c : cases) {
        // The value may lie in packed or in out, so callers must read through the returned
        // pointer. When it points into the record, it is good only as long as the record's bytes
        // stay in place.
        const unsigned char* v = KeyValueOf(&s, c.key, packed, out);
        EXPECT_EQ(v != out, c.inRecord) << c.key;
        std::size_t length = std::strlen(c.value);
        // For the empty key 4 this compares no bytes; only the pointer check above says something
        // about it.
        EXPECT_EQ(std::memcmp(v, c.value, length), 0) << c.key;
        unsigned char extracted[16];
        ExtractKey(&s, c.key, packed, extracted);
        EXPECT_EQ(std::memcmp(v, extracted, length), 0) << c.key;
    }
}

// Every width from 1 to 80 next to others, so that each copy size and the
// last field's exact copy are taken; the buffers are exactly a record long.
TEST(SchemaTest, EveryFieldWidthPacksAndUnpacksExactly) {
    for (int width = 1; width <= 80; ++width) {
        const FieldDef fields[] = {{width, "W", 'C', 0, 1},
                                   {1, "One", 'C', 0, 1},
                                   {width, "Again", 'C', 0, 2},
                                   {0, nullptr, 0, 0, 0}};
        const KeyDef keys[] = {{{"W"}}, {{nullptr}}};
        Schema s;
        CompileSchema(&s, fields, keys);
        std::vector<char> slotted(s.slottedLength), back(s.slottedLength);
        // Letters stand in the terminator places too, so packing one of them by mistake would show
        // in the comparison.
        for (int i = 0; i < s.slottedLength; ++i) slotted[i] = char('A' + i % 26);
        std::vector<unsigned char> packed(s.recordLength);
        PackRecord(&s, slotted.data(), packed.data());
        std::vector<unsigned char> want;
        int at = 0;
        for (int slot : {width, 1, width, width}) {
            want.insert(want.end(), slotted.begin() + at, slotted.begin() + at + slot);
            // The extra 1 steps over the terminator: for width 3 the slots start at 0, 4, 6 and
            // 10.
            at += slot + 1;
        }
        ASSERT_EQ(packed, want) << width;
        UnpackRecord(&s, packed.data(), back.data());
        at = 0;
        for (int slot : {width, 1, width, width}) {
            // Unpacking writes a NUL where the input had a letter, so the expected bytes need the
            // same change before they are compared.
            slotted[at + slot] = '\0';
            at += slot + 1;
        }
        ASSERT_EQ(back, slotted) << width;
        // The letters left in slotted are not NUL, so its NULs now mark exactly the places where a
        // blank record must have one.
        BlankRecord(&s, back.data());
        for (int i = 0; i < s.slottedLength; ++i)
            ASSERT_EQ(back[i], slotted[i] == '\0' ? '\0' : ' ') << width << " at " << i;
    }
}

// A rewrite keeps the key values when every field some key covers holds the
// same bytes; a field outside the keys, or beyond a field's first occurrence,
// may change.
TEST(SchemaTest, KeyFieldsKeptLooksAtEveryKeyFieldOnly) {
    const FieldDef fields[] = {{3, "A", 'C', 0, 2},
                               {2, "B", 'C', 0, 1},
                               {4, "C", 'C', 0, 1},
                               {1, "D", 'C', 0, 1},
                               {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"C", "A"}}, {{"A", "Nowhere"}}, {{"D"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, fields, keys);
    const char slotted[] = "aaa\0AAA\0bb\0cccc\0d"; // A twice, B, C, D
    unsigned char packed[14];
    PackRecord(&s, slotted, packed);
    // The old record is given packed and the new one slotted, so the comparison must allow for the
    // terminators.
    EXPECT_TRUE(KeyFieldsKept(&s, packed, slotted));
    // The offsets count slotted bytes: A lies at 0 to 2 and again at 4 to 6, B at 8, C at 11 to
    // 14, D at 16. Only the first A, C and D belong to keys.
    struct Case {
        int at;
        bool kept;
    } const cases[] = {{0, false}, {2, false},  {4, true},   {6, true},
                       {8, true},  {11, false}, {14, false}, {16, false}};
    for (const Case& c : cases) {
        // The explicit size keeps the whole array; built from the pointer alone, the string would
        // stop at the NUL at offset 3.
        std::string changed(slotted, sizeof slotted);
        changed[c.at] ^= 1;
        EXPECT_EQ(KeyFieldsKept(&s, packed, changed.data()), c.kept) << c.at;
    }
}

// Random field layouts (short fields before, between and after long ones,
// fields repeated) pack as the naive copy of every slot does, into and from
// buffers exactly a record long, and unpack back.
TEST(SchemaTest, RandomLayoutsPackAsSlotBySlotCopies) {
    // The fixed seed makes each run draw the same layouts, so a reported round can be repeated.
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        std::vector<FieldDef> fields;
        std::vector<std::string> names;
        int count = 1 + int(rng() % 8);
        // The field list keeps pointers into these strings. Without the reserve, growth could move
        // them and leave the earlier pointers dangling.
        names.reserve(count);
        for (int f = 0; f < count; ++f) {
            names.push_back("F" + std::to_string(f));
            int width = rng() % 3 == 0 ? 1 + int(rng() % 60) : 1 + int(rng() % 12);
            fields.push_back({width, names.back().c_str(), 'C', 0, rng() % 6 == 0 ? 2 : 1});
        }
        fields.push_back({0, nullptr, 0, 0, 0});
        const KeyDef keys[] = {{{"F0"}}, {{nullptr}}};
        Schema s;
        CompileSchema(&s, fields.data(), keys);
        std::vector<char> slotted(s.slottedLength);
        for (char& c : slotted) c = char(rng());
        std::vector<unsigned char> packed(s.recordLength), want;
        int at = 0;
        // The end entry has occurs 0, so the inner loop passes over it.
        for (const FieldDef& f : fields)
            for (int n = 0; n < f.occurs; ++n) {
                want.insert(want.end(), slotted.begin() + at, slotted.begin() + at + f.width);
                // Setting the NUL here lets the unpacked record be compared with slotted directly
                // below.
                slotted[at + f.width] = '\0';
                at += f.width + 1;
            }
        PackRecord(&s, slotted.data(), packed.data());
        ASSERT_EQ(packed, want) << "round " << round;
        std::vector<char> back(s.slottedLength);
        UnpackRecord(&s, packed.data(), back.data());
        ASSERT_EQ(back, slotted) << "round " << round;
    }
}
