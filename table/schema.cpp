// Compiling the field and key lists, and the record-form conversions.
#include "schema.h"

#include <cstring>

// Compiles a field list ended by width 0 and key lists ended by a null name into offsets and
// lengths, then uses them to copy records and keys as raw bytes. Fields are compiled before keys,
// because each key name is looked up among the compiled fields. Packing, unpacking and key
// extraction walk these compiled lists, so they need a compiled schema first.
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
        // Width 5 with 3 occurrences advances the packed offset by 15; the slotted form needs 18
        // for the same field, one NUL per occurrence.
        offset += f->width * f->occurs;
        occurrences += f->occurs;
    }
    schema->fieldCount = static_cast<int>(schema->fields.size());
    schema->recordLength = offset;
    schema->slottedLength = offset + occurrences;
}

constexpr int kBlock = kPackBlock;

static SlotMoveKind MoveKindFor(int packed, int width, int recordLength) {
    int rounded = (width + kBlock - 1) / kBlock * kBlock;
    if (width == 0) return kMoveNone;
    // Up to four blocks, a move is written out: no loop.
    if (packed + rounded <= recordLength) {
        const SlotMoveKind blocks[] = {kMoveOne16, kMoveTwo16, kMoveThree16, kMoveFour16};
        return rounded <= 4 * kBlock ? blocks[rounded / kBlock - 1] : kMoveBlocks;
    }
    if (width > 4 * kBlock) return kMoveExact;
    if (width > 3 * kBlock) return kMoveExact64;
    if (width > 2 * kBlock) return kMoveExact48;
    if (width > kBlock) return kMoveExact32;
    if (width >= 8) return kMovePair8;
    if (width >= 4) return kMovePair4;
    return width >= 2 ? kMovePair2 : kMoveByte;
}

// PackRecord's plan: 16-byte copies, each ending inside the occurrence it
// serves, the last at its end, taken from the record's end back to its start.
// A copy reaching below its occurrence's start writes wrong bytes only over
// occurrences before it, which are copied afterwards; none writes outside the
// record or reads outside the slotted one (an occurrence ending at byte 16 or
// later has 16 bytes before its end in both). The occurrences ending before
// byte 16 are moved exactly at the end (packLead). So every record length
// and field layout packs exactly, and a record of short fields after a long
// key costs a copy a field, with no choice per field.
static void CompilePackPlan(Schema* schema) {
    for (auto m = schema->moves.rbegin(); m != schema->moves.rend(); ++m) {
        const int end = m->packed + m->width;
        if (m->width == 0) continue;
        if (end < kBlock) {
            SlotMove exact = *m;
            exact.kind = MoveKindFor(m->packed, m->width, end); // no bytes beyond it
            schema->packLead.push_back(exact);
            continue;
        }
        auto block = [&](int at) {
            schema->packBlocks.push_back(PackBlock{at, m->slotted + (at - m->packed)});
        };
        if (m->width <= kBlock) {
            block(end - kBlock);
            continue;
        }
        for (int at = end - kBlock; at > m->packed; at -= kBlock) block(at);
        block(m->packed);
    }
}

// The moves of every occurrence and the blank record they unpack to. Fields
// are short (1 to 50 bytes in every schema we have), so a move is a few
// fixed-size copies the compiler inlines, chosen here once: a fraction of a
// library call per field.
static void CompileMoves(Schema* schema) {
    int packed = 0, slotted = 0;
    for (const SchemaField& field : schema->fields) {
        for (int n = 0; n < field.occurs; ++n) {
            SlotMoveKind kind = MoveKindFor(packed, field.width, schema->recordLength);
            schema->moves.push_back(SlotMove{packed, slotted, field.width, kind});
            packed += field.width;
            slotted += field.width + 1;
        }
    }
    schema->blank.assign(schema->slottedLength, ' ');
    for (const SlotMove& m : schema->moves) schema->blank[m.slotted + m.width] = '\0';
    CompilePackPlan(schema);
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

// The fields the keys cover, each once: a part is a field's first occurrence.
static void CompileKeyFields(Schema* schema) {
    for (int k = 0; k < schema->keyCount; ++k) {
        for (const KeyPart* part = schema->keys[k].parts; part->offset != -1; ++part) {
            if (part->width == 0) continue;
            bool listed = false;
            for (const SlotMove& f : schema->keyFields) listed = listed || f.packed == part->offset;
            if (listed) continue;
            for (const SlotMove& m : schema->moves)
                if (m.packed == part->offset) {
                    schema->keyFields.push_back(m);
                    break;
                }
        }
    }
}

void CompileSchema(Schema* schema, const FieldDef* fields, const KeyDef* keys) {
    if (schema->compiled) return;
    CompileFields(schema, fields);
    CompileMoves(schema);
    int count = 0;
    while (keys[count].names[0] != nullptr) ++count;
    schema->keyCount = count;
    for (int k = 0; k < count; ++k) CompileKey(schema, &keys[k], &schema->keys[k]);
    CompileKeyFields(schema);
    schema->compiled = true;
}

template <int N> static inline void Copy(unsigned char* to, const unsigned char* from) {
    std::memcpy(to, from, N);
}

static inline void Move(unsigned char* to, const unsigned char* from, const SlotMove& m) {
    const int w = m.width;
    switch (m.kind) {
    case kMoveOne16:
        return Copy<16>(to, from);
    case kMoveTwo16:
        Copy<32>(to, from);
        return;
    case kMoveThree16:
        Copy<48>(to, from);
        return;
    case kMoveFour16:
        Copy<64>(to, from);
        return;
    case kMoveBlocks:
        for (int i = 0; i < w; i += kBlock) Copy<kBlock>(to + i, from + i);
        return;
    case kMoveExact32:
        Copy<16>(to, from);
        return Copy<16>(to + w - 16, from + w - 16);
    case kMoveExact48:
        Copy<32>(to, from);
        return Copy<16>(to + w - 16, from + w - 16);
    case kMoveExact64:
        Copy<48>(to, from);
        return Copy<16>(to + w - 16, from + w - 16);
    case kMoveExact:
        for (int i = 0; i < w - kBlock; i += kBlock) Copy<kBlock>(to + i, from + i);
        return Copy<kBlock>(to + w - kBlock, from + w - kBlock);
    case kMovePair8:
        Copy<8>(to, from);
        return Copy<8>(to + w - 8, from + w - 8);
    case kMovePair4:
        Copy<4>(to, from);
        return Copy<4>(to + w - 4, from + w - 4);
    case kMovePair2:
        Copy<2>(to, from);
        return Copy<2>(to + w - 2, from + w - 2);
    case kMoveByte:
        *to = *from;
        return;
    case kMoveNone:
        return;
    }
}

void PackRecord(const Schema* schema, const char* slotted, unsigned char* packed) {
    PackRecordInline(schema, slotted, packed);
}

void PackLead(const Schema* schema, const char* slotted, unsigned char* packed) {
    const unsigned char* from = reinterpret_cast<const unsigned char*>(slotted);
    for (const SlotMove& m : schema->packLead) Move(packed + m.packed, from + m.slotted, m);
}

void UnpackRecord(const Schema* schema, const unsigned char* packed, char* slotted) {
    unsigned char* to = reinterpret_cast<unsigned char*>(slotted);
    for (const SlotMove& m : schema->moves) {
        Move(to + m.slotted, packed + m.packed, m);
        to[m.slotted + m.width] = '\0';
    }
}

bool KeyFieldsKept(const Schema* schema, const unsigned char* packed, const char* slotted) {
    for (const SlotMove& f : schema->keyFields)
        if (std::memcmp(packed + f.packed, slotted + f.slotted, f.width) != 0) return false;
    return true;
}

void BlankRecord(const Schema* schema, char* slotted) {
    std::memcpy(slotted, schema->blank.data(), schema->blank.size());
}

void ExtractKey(const Schema* schema, int key, const unsigned char* packed, unsigned char* out) {
    // A (0, 0) part copies nothing, and the loop goes on to the next part.
    for (const KeyPart* part = schema->keys[key - 1].parts; part->offset != -1; ++part) {
        std::memcpy(out, packed + part->offset, part->width);
        out += part->width;
    }
}
