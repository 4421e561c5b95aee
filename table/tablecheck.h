// A structural check of a whole table, for tests and fuzzing only (the program
// never calls it). It reads the streams without moving any cursor or page
// buffer and verifies, for every key: pages within capacity, keys ascending
// along the in-order walk (strictly in key 1), parent / prev / next links,
// every leaf's lead holding its separator's record, every stored key value
// matching its record, every live record indexed exactly once, the root and
// the first and last leaf in the header, and the page layout (zero tails).
// Records that no key indexes must be zero-filled (rejected adds).
#pragma once

#include <string>

struct MemTable;

// -> true when the table is sound; otherwise false with the first problem
// found described in *problem (when not null).
bool TableCheck(const MemTable* table, std::string* problem);
