// Compiling the field and key lists, and the record-form conversions.
#include "schema.h"

#include <cstring>

static void CompileFields(Schema* schema, const FieldDef* fields) {
    int offset = 0;
    int occurrences = 0;
    for (const FieldDef* f = fields; f->width != 0; ++f) {
        SchemaField field;
        field.name = f->name != nullptr ? f->name : "";
        field.type = f->type;
        field.occurs = f->occurs;
        field.width = f->width;
        field.decimals = f->decimals;
        field.offset = offset;
        schema->fields.push_back(field);
        offset += f->width * f->occurs;
        occurrences += f->occurs;
    }
    schema->fieldCount = static_cast<int>(schema->fields.size());
    schema->recordLength = offset;
    schema->slottedLength = offset + occurrences;
}

constexpr int kBlock = 16;

// The moves of every occurrence and the blank record they unpack to.
static void CompileMoves(Schema* schema) {
    int packed = 0, slotted = 0;
    for (const SchemaField& field : schema->fields) {
        for (int n = 0; n < field.occurs; ++n) {
            int rounded = (field.width + kBlock - 1) / kBlock * kBlock;
            int span = packed + rounded <= schema->recordLength ? rounded : 0;
            schema->moves.push_back(SlotMove{packed, slotted, field.width, span});
            packed += field.width;
            slotted += field.width + 1;
        }
    }
    schema->blank.assign(schema->slottedLength, ' ');
    for (const SlotMove& m : schema->moves) schema->blank[m.slotted + m.width] = '\0';
}

// A name matching no field gives the part (0, 0), which adds nothing.
static KeyPart FindPart(const Schema* schema, const char* name) {
    for (const SchemaField& field : schema->fields)
        if (field.name == name) return KeyPart{field.offset, field.width};
    return KeyPart{0, 0};
}

// Where a key's value lies whole in the packed record, or -1. Zero-width
// parts add nothing, so they do not break a run.
static int KeyRun(const SchemaKey* key) {
    int run = -1, end = -1;
    for (const KeyPart* part = key->parts; part->offset != -1; ++part) {
        if (part->width == 0) continue;
        if (run != -1 && part->offset != end) return -1;
        if (run == -1) run = part->offset;
        end = part->offset + part->width;
    }
    return run == -1 ? 0 : run;
}

static void CompileKey(Schema* schema, const KeyDef* def, SchemaKey* key) {
    int parts = 0;
    key->length = 0;
    while (parts < kMaxKeyParts && parts < 25 && def->names[parts] != nullptr) {
        key->parts[parts] = FindPart(schema, def->names[parts]);
        key->length += key->parts[parts].width;
        ++parts;
    }
    key->parts[parts] = KeyPart{-1, 0};
    key->run = KeyRun(key);
}

void CompileSchema(Schema* schema, const FieldDef* fields, const KeyDef* keys) {
    if (schema->compiled) return;
    CompileFields(schema, fields);
    CompileMoves(schema);
    int count = 0;
    while (keys[count].names[0] != nullptr) ++count;
    schema->keyCount = count;
    for (int k = 0; k < count; ++k) CompileKey(schema, &keys[k], &schema->keys[k]);
    schema->compiled = true;
}

// Fields are short (1 to 50 bytes in every schema we have): fixed-size
// copies the compiler inlines cost a fraction of a library call per field.
static inline void CopyExact(unsigned char* to, const unsigned char* from, int count) {
    if (count >= kBlock) {
        for (int i = 0; i < count - kBlock; i += kBlock) std::memcpy(to + i, from + i, kBlock);
        std::memcpy(to + count - kBlock, from + count - kBlock, kBlock);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

static inline void Move(unsigned char* to, const unsigned char* from, const SlotMove& m) {
    if (m.span == 0) return CopyExact(to, from, m.width);
    for (int i = 0; i < m.span; i += kBlock) std::memcpy(to + i, from + i, kBlock);
}

void PackRecord(const Schema* schema, const char* slotted, unsigned char* packed) {
    const unsigned char* from = reinterpret_cast<const unsigned char*>(slotted);
    for (const SlotMove& m : schema->moves) Move(packed + m.packed, from + m.slotted, m);
}

void UnpackRecord(const Schema* schema, const unsigned char* packed, char* slotted) {
    unsigned char* to = reinterpret_cast<unsigned char*>(slotted);
    for (const SlotMove& m : schema->moves) {
        Move(to + m.slotted, packed + m.packed, m);
        to[m.slotted + m.width] = '\0';
    }
}

void BlankRecord(const Schema* schema, char* slotted) {
    std::memcpy(slotted, schema->blank.data(), schema->blank.size());
}

void ExtractKey(const Schema* schema, int key, const unsigned char* packed, unsigned char* out) {
    for (const KeyPart* part = schema->keys[key - 1].parts; part->offset != -1; ++part) {
        std::memcpy(out, packed + part->offset, part->width);
        out += part->width;
    }
}

const unsigned char* KeyValueOf(const Schema* schema, int key, const unsigned char* packed,
                                unsigned char* out) {
    int run = schema->keys[key - 1].run;
    if (run >= 0) return packed + run;
    ExtractKey(schema, key, packed, out);
    return out;
}
