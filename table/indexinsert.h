// Key index insertion: enters one (key value, record number) pair into a
// key's B-tree. A full page first passes entries to a neighbour under the
// same parent (Redistribute); only when neither has room is it split, and
// splits may climb to a new root. Nothing is ever merged or removed.
//
// The calling cursor's position for the key ends on the inserted entry and
// follows it when entries move between pages.
#pragma once

#include "memtable.h"

#include <cstdint>

// The two ways of IndexInsert (indexinsert.cpp): the step of a sorted load
// when the key's current page holds the last leaf, and everything else.
int IndexInsertAfterLastAdd(MemTable* table, int key, const unsigned char* value,
                            std::uint32_t record, bool unique, int cursor);
int IndexInsertRest(MemTable* table, int key, const unsigned char* value, std::uint32_t record,
                    bool unique, int cursor);

// -> 1 entered; -1 when unique is set and an equal value is already present
// (nothing changed then). Inline: it only chooses the way, for every add.
inline int IndexInsert(MemTable* table, int key, const unsigned char* value, std::uint32_t record,
                       bool unique, int cursor) {
    const std::uint32_t page = table->keyPages[key - 1].page;
    if (page == table->indexHeader.keys[key - 1].lastLeaf && page != 0)
        return IndexInsertAfterLastAdd(table, key, value, record, unique, cursor);
    return IndexInsertRest(table, key, value, record, unique, cursor);
}

// Moves entries through their separator between two neighbouring pages of
// one parent, right directly after left, so that both end nearly even.
// Writes the parent; the caller writes both pages.
void Redistribute(MemTable* table, PageBuffer* left, std::uint32_t leftPage, PageBuffer* right,
                  std::uint32_t rightPage, int key, int cursor);

// Sets `parent` in the children behind `count` consecutive pointers of an
// inner page, from pointer `first` on (0 = lead).
void SetParent(MemTable* table, const PageBuffer* buffer, int first, int count,
               std::uint32_t parent, int key, int cursor);
