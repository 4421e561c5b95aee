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

// A name matching no field gives the part (0, 0), which adds nothing.
static KeyPart FindPart(const Schema* schema, const char* name) {
    for (const SchemaField& field : schema->fields)
        if (field.name == name) return KeyPart{field.offset, field.width};
    return KeyPart{0, 0};
}

static void CompileKey(Schema* schema, const KeyDef* def, SchemaKey* key) {
    int parts = 0;
    key->length = 0;
    // The 25 is the size of names: a key that fills every slot has no null to stop at.
    while (parts < kMaxKeyParts && parts < 25 && def->names[parts] != nullptr) {
        key->parts[parts] = FindPart(schema, def->names[parts]);
        key->length += key->parts[parts].width;
        ++parts;
    }
    // ExtractKey stops at offset -1, and the extra slot in parts leaves room for this end mark.
    key->parts[parts] = KeyPart{-1, 0};
}

void CompileSchema(Schema* schema, const FieldDef* fields, const KeyDef* keys) {
    // A second run would append the fields again.
    if (schema->compiled) return;
    CompileFields(schema, fields);
    int count = 0;
    while (keys[count].names[0] != nullptr) ++count;
    schema->keyCount = count;
    for (int k = 0; k < count; ++k) CompileKey(schema, &keys[k], &schema->keys[k]);
    schema->compiled = true;
}

void PackRecord(const Schema* schema, const char* slotted, unsigned char* packed) {
    for (const SchemaField& field : schema->fields) {
        for (int n = 0; n < field.occurs; ++n) {
            std::memcpy(packed, slotted, field.width);
            packed += field.width;
            slotted += field.width + 1;
        }
    }
}

void UnpackRecord(const Schema* schema, const unsigned char* packed, char* slotted) {
    for (const SchemaField& field : schema->fields) {
        for (int n = 0; n < field.occurs; ++n) {
            std::memcpy(slotted, packed, field.width);
            slotted[field.width] = '\0';
            packed += field.width;
            slotted += field.width + 1;
        }
    }
}

void ExtractKey(const Schema* schema, int key, const unsigned char* packed, unsigned char* out) {
    // A (0, 0) part copies nothing, and the loop goes on to the next part.
    for (const KeyPart* part = schema->keys[key - 1].parts; part->offset != -1; ++part) {
        std::memcpy(out, packed + part->offset, part->width);
        out += part->width;
    }
}
