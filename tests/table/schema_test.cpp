// Compiled schema layout and the slotted / packed record conversions.
#include "tabletest.h"

#include <cstring>
#include <vector>

// Field and key offsets count packed bytes: PackNo starts at 50 and the record takes 50 + 25 = 75.
// The slotted form adds one terminator per field, hence 77. The null entries that end
// kBinPackFields and kBinPackKeys are not counted.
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
    // An offset of -1 marks the end of a key's parts, so offset 0 stays usable for a real part.
    EXPECT_EQ(s.keys[0].parts[2].offset, -1);
    EXPECT_EQ(s.keys[0].length, 75);
    EXPECT_EQ(s.keys[1].parts[0].offset, 50);
    EXPECT_EQ(s.keys[1].parts[1].offset, -1);
    EXPECT_EQ(s.keys[1].length, 25);
}

// A name that matches no field still takes up a part, with offset 0 and width 0, and adds nothing
// to the key length. Names match by case, so "packno" misses PackNo. Only a null name ends the key
// list.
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
    EXPECT_EQ(s.keys[2].parts[2].offset, -1);
}

TEST(SchemaTest, OccursAndOffsetsAddUp) {
    // A is 3 bytes wide and occurs twice, so B starts at 3 x 2 = 6 and the record takes 6 + 5 =
    // 11. Each occurrence has its own terminator when slotted: 4 + 4 + 6 = 14.
    const FieldDef fields[] = {{3, "A", 'N', 2, 2}, {5, "B", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    const KeyDef keys[] = {{{"B", "A"}}, {{nullptr}}};
    Schema s;
    CompileSchema(&s, fields, keys);
    EXPECT_EQ(s.fields[1].offset, 6);
    EXPECT_EQ(s.recordLength, 11);
    EXPECT_EQ(s.slottedLength, 14);
    const char slotted[] = "abc\0def\0vwxyz"; // A twice, then B
    unsigned char packed[11];
    PackRecord(&s, slotted, packed);
    EXPECT_EQ(std::memcmp(packed, "abcdefvwxyz", 11), 0);
    unsigned char key[8];
    ExtractKey(&s, 1, packed, key); // a key part covers the first occurrence only
    EXPECT_EQ(std::memcmp(key, "vwxyzabc", 8), 0);
}

// Packing copies a slot's full width and does not stop at a zero byte, so the "qr" behind it
// survives. Only the slot's last byte, the terminator, is dropped.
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
    // The 'x' fill means the zeros at 50 and 76 must have been written by UnpackRecord. The second
    // slot's text starts at 51, just after the first terminator.
    std::string slotted(77, 'x');
    UnpackRecord(&s, packed.data(), slotted.data());
    EXPECT_EQ(slotted[50], '\0');
    EXPECT_EQ(slotted[76], '\0');
    EXPECT_EQ(slotted.substr(51, 25), std::string(25, 'z'));
}

// A schema that is already compiled keeps its first layout. The second call would otherwise give
// one key and a 29-byte record.
TEST(SchemaTest, CompilingTwiceChangesNothing) {
    Schema s;
    CompileSchema(&s, kBinPackFields, kBinPackKeys);
    CompileSchema(&s, kCodeFields, kCodeKeys);
    EXPECT_EQ(s.fieldCount, 2);
    EXPECT_EQ(s.recordLength, 75);
    EXPECT_EQ(s.keyCount, 2);
}
