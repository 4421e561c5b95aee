// A structural check of a whole table, for tests and fuzzing only (the program
// never calls it). It reads the streams without moving any cursor or page
// buffer and verifies, for every key: pages within capacity and no page empty,
// the records' key values ascending along the in-order walk (strictly in key
// 1), parent / prev / next links, every leaf's lead holding the record its
// separator's inner entry names, the key values the index reads from the
// store matching those the schema takes from the records, every live record
// indexed exactly once, the root and the first and last leaf in the header,
// the page layout (zero tails), and every entry's key value beginning with
// its page's skip bytes and its prefix equal to its record's.
// Records that no key indexes must be zero-filled (rejected adds).
#pragma once

#include <string>

struct MemTable;

// -> true when the table is sound; otherwise false with the first problem
// found described in *problem (when not null).
bool TableCheck(const MemTable* table, std::string* problem);
