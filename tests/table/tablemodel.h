// A plain reference model of a MemTable with the three-key schema used by the
// randomized tests and the fuzz target, and a runner that applies one
// operation to both the table and the model and compares every answer.
//
// The order of equal values in a non-unique key depends on the tree (a new
// value goes in front of the first equal entry, or right after it when that
// entry is a separator), so after each add of an existing value the runner asks
// the table through cursor 1 which entry is now first; the model accepts only
// the two places the rules allow and from then on holds the order itself.
// Whole walks compared against the model catch any other placement.
#pragma once

#include "memtable.h"
#include "tablecheck.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Key 1 [Code] unique, key 2 [Group] with many equal values, key 3 [Group, Code].
inline const FieldDef kModelFields[] = {{12, "Code", 'C', 0, 1},
                                        {2, "Group", 'C', 0, 1},
                                        {5, "Data", 'C', 0, 1},
                                        {0, nullptr, 0, 0, 0}};
inline const KeyDef kModelKeys[] = {{{"Code"}}, {{"Group"}}, {{"Group", "Code"}}, {{nullptr}}};
inline const KeyDef kModelKeysTwo[] = {{{"Code"}}, {{"Group"}}, {{nullptr}}};
constexpr int kModelKeyCount = 3;

struct ModelEntry {
    std::string value;
    std::uint32_t record;
};

struct TableModel {
    std::vector<std::string> records{""}; // slotted, by record number; "" = rejected
    std::map<std::string, std::vector<std::uint32_t>> keys[kModelKeyCount];
    std::optional<ModelEntry> at[kModelKeyCount]; // cursor 0's position per key
    std::uint32_t current = 0;
};

enum ModelOp { OpAdd, OpFind, OpSeek, OpFirst, OpNext, OpCurrent, OpUpdate };

struct ModelRunner {
    MemTable* table = nullptr;
    TableModel model;
    std::string failure; // the first difference, empty while all agree
    long step = 0;
    int keyCount; // 3, or 2 for the table of the first two keys

    // Every table of the program has 20480-byte chunks; smaller ones put
    // records and pages across chunk ends far more often.
    explicit ModelRunner(int pageSize, int keys = kModelKeyCount, int chunkSize = 20480);
    ~ModelRunner();
    ModelRunner(const ModelRunner&) = delete;
    ModelRunner& operator=(const ModelRunner&) = delete;

    // Each returns false once a difference has been found.
    bool Add(const std::string& code, const std::string& group, const std::string& data,
             int cursor);
    bool Find(int key, const std::string& value, bool seek, int cursor);
    bool First(int key, int cursor);
    bool Next(int key, int cursor);
    bool Current(int key, int cursor);
    // changeKey: the record's Group changes too, which TableUpdate must refuse.
    bool Update(const std::string& data, int cursor, bool changeKey = false);
    // Walks every key through cursor 1 and runs the structural check.
    bool Verify();
};

// The model's key value of a record for key (1-based).
std::string ModelKeyValue(const std::string& slotted, int key);
