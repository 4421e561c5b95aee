// The table's schema: the static field and key lists that a work mode declares,
// their compiled form, and the conversions between the slotted record (what
// callers exchange with a table) and the packed record (what the table stores).
//
// The schema is byte-oriented: type letters and decimals are carried, never
// interpreted; keys are raw bytes taken from the packed record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

// One field of a record. A list of them ends with an entry whose width is 0.
struct FieldDef {
    int width;        // bytes of one occurrence
    const char* name; // keys refer to fields by this name
    int type;         // type letter ('C', 'N', 'Z'); recorded only
    int decimals;     // recorded only
    int occurs;       // consecutive occurrences (1 in every schema we have)
};

// One key: the names of its fields in order, up to the first null slot.
// A list of keys ends with an entry whose names[0] is null. Key 1 is unique.
struct KeyDef {
    const char* names[25];
};

// Limits the schemas must respect; the engine does not check them.
constexpr int kMaxFields = 256;
constexpr int kMaxKeys = 15;
constexpr int kMaxKeyParts = 30;
constexpr int kMaxRecordLength = 20480;
constexpr int kMaxKeyLength = 1020;

struct SchemaField {
    std::string name;
    int type;
    int occurs;
    int width;
    int decimals;
    int offset; // in the packed record: sum of width x occurs of the fields before
};

// A part covers the first occurrence of one field. The list of a key ends
// with a part whose offset is -1. A name that matched no field gives (0, 0).
struct KeyPart {
    int offset;
    int width;
};

struct SchemaKey {
    KeyPart parts[kMaxKeyParts + 1];
    int length; // sum of the part widths
    int run;    // packed offset of the value when its parts lie back to back, else -1
};

// How one occurrence's bytes move between the two record forms (see
// CompileMoves): in whole 16-byte blocks when that many still end inside the
// packed record (the bytes moved beyond the width land on the following
// occurrences, which are moved after), else exactly, by overlapping pairs of
// fixed-size copies.
enum SlotMoveKind {
    kMoveNone,    // width 0
    kMoveOne16,   // one block
    kMoveTwo16,   // two blocks
    kMoveThree16, // three blocks
    kMoveFour16,  // four blocks
    kMoveBlocks,  // (width + 15) / 16 blocks
    kMoveExact32, // width 17 to 31: a block, and one ending at the width
    kMoveExact48, // width 33 to 47: two blocks, and one ending at the width
    kMoveExact64, // width 49 to 63: three blocks, and one ending at the width
    kMoveExact,   // width over 64: blocks, the last one ending at the width
    kMovePair8,   // width 8 to 15
    kMovePair4,   // width 4 to 7
    kMovePair2,   // width 2 or 3
    kMoveByte,    // width 1
};

// One occurrence: width bytes at offset `packed` of the packed record and
// `slotted` of the slotted one.
struct SlotMove {
    int packed;
    int slotted;
    int width;
    SlotMoveKind kind;
};

constexpr int kPackBlock = 16;

// A 16-byte copy of PackRecord's plan (CompileMoves): slotted bytes from
// `slotted` to packed bytes from `packed`.
struct PackBlock {
    int packed;
    int slotted;
};

struct Schema {
    bool compiled = false;
    int fieldCount = 0;
    std::vector<SchemaField> fields;
    int recordLength = 0;  // packed form
    int slottedLength = 0; // record length plus one NUL per occurrence
    int keyCount = 0;
    SchemaKey keys[kMaxKeys] = {};   // keys[0] is key 1
    std::vector<SlotMove> moves;     // one per occurrence, in record order
    std::vector<char> blank;         // the slotted blank record
    std::vector<SlotMove> keyFields; // every field some key covers, once
    std::vector<PackBlock> packBlocks; // PackRecord's plan (CompilePackPlan)
    std::vector<SlotMove> packLead;    // then the occurrences that end before byte 16
};

// Builds the compiled schema from the two lists; does nothing when the schema
// is already compiled. Always succeeds.
void CompileSchema(Schema* schema, const FieldDef* fields, const KeyDef* keys);

// The exact moves of PackRecord's plan (packLead).
void PackLead(const Schema* schema, const char* slotted, unsigned char* packed);

// Slotted -> packed: copies width bytes of every slot, skipping its NUL.
// Nothing is padded or trimmed: the slot's bytes are taken as they are.
void PackRecord(const Schema* schema, const char* slotted, unsigned char* packed);

// PackRecord inline, for the table's adds and rewrites.
inline void PackRecordInline(const Schema* schema, const char* slotted, unsigned char* packed) {
    for (const PackBlock& b : schema->packBlocks)
        std::memcpy(packed + b.packed, slotted + b.slotted, kPackBlock);
    if (!schema->packLead.empty()) PackLead(schema, slotted, packed);
}

// Packed -> slotted: every slot gets width bytes and a NUL after them.
void UnpackRecord(const Schema* schema, const unsigned char* packed, char* slotted);

// Writes the value of key `key` (1-based) taken from a packed record into
// `out`, which has room for at least the key's length.
void ExtractKey(const Schema* schema, int key, const unsigned char* packed, unsigned char* out);

// The value of key `key` in a packed record: a pointer into the record when
// the key's parts lie back to back there, else extracted into `out`.
inline const unsigned char* KeyValueOf(const Schema* schema, int key, const unsigned char* packed,
                                       unsigned char* out) {
    int run = schema->keys[key - 1].run;
    if (run >= 0) return packed + run;
    ExtractKey(schema, key, packed, out);
    return out;
}

// -> true when the slotted record holds the same bytes as the packed one in
// every field that some key covers: it carries the same key values.
bool KeyFieldsKept(const Schema* schema, const unsigned char* packed, const char* slotted);

// Fills slotted with the blank record: every slot width blanks and a NUL.
void BlankRecord(const Schema* schema, char* slotted);
