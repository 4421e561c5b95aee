// Helpers shared by the table engine tests: the (BinLocation 50, PackNo 25)
// schema the work modes use, slotted record building, and a table fixture
// that releases what it created.
#pragma once

#include "memtable.h"
#include "tablecheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline const FieldDef kBinPackFields[] = {
    {50, "BinLocation", 'C', 0, 1},
    {25, "PackNo", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};

// Key 1 (unique) is [BinLocation, PackNo]; key 2 is [PackNo].
inline const KeyDef kBinPackKeys[] = {
    {{"BinLocation", "PackNo"}},
    {{"PackNo"}},
    {{nullptr}},
};

// One 25-byte key field and a 4-byte value, keyed by the 25-byte field.
inline const FieldDef kCodeFields[] = {
    {25, "Code", 'C', 0, 1},
    {4, "Value", 'C', 0, 1},
    {0, nullptr, 0, 0, 0},
};
inline const KeyDef kCodeKeys[] = {{{"Code"}}, {{nullptr}}};

// Text cut or blank-filled to width.
inline std::string Fit(const std::string& text, int width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

// Slotted record from whole field texts (each fitted to its width).
inline std::string Slotted(const FieldDef* fields, std::initializer_list<std::string> texts) {
    std::string out;
    auto text = texts.begin();
    for (const FieldDef* f = fields; f->width != 0; ++f) {
        out += Fit(text != texts.end() ? *text++ : "", f->width);
        out += '\0';
    }
    return out;
}

// The 25-byte key "k00000042" style: ascending numbers sort as text.
inline std::string NumberKey(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "k%08d", n);
    return Fit(buf, 25);
}

// A field's text (width bytes) from a slotted record.
inline std::string SlotText(const FieldDef* fields, const std::string& slotted, int field) {
    std::size_t at = 0;
    for (int i = 0; i < field; ++i) at += fields[i].width + 1;
    return slotted.substr(at, fields[field].width);
}

class TableTest : public ::testing::Test {
  protected:
    MemTable* table = nullptr;
    bool check = true; // run the structural check when the test ends

    void Create(const FieldDef* fields, const KeyDef* keys, int pageSize = 4096, int cursors = 1) {
        table = new MemTable;
        int status = 0;
        EXPECT_EQ(TableCreate(table, fields, keys, 20480, pageSize, cursors, &status), table);
        EXPECT_EQ(status, TableStatusDone);
    }

    void TearDown() override {
        if (table != nullptr) {
            std::string problem;
            if (check) {
                EXPECT_TRUE(TableCheck(table, &problem)) << problem;
            }
            TableRelease(table);
            delete table;
        }
    }

    std::string Out() const { return std::string(table->schema.slottedLength, 'x'); }
};
