// Key index insertion (rules in indexinsert.h).
//
// An entry is a record number, with its child page on an inner page, and its
// key value's prefix after the page's skip (page.h), kept right by every
// change here; key values are otherwise only read, from the records, to find
// where an entry goes. A
// page buffer may hold capacity + 1 entries for the moment of an insertion.
// Vacated entries are not cleared in memory: PageWrite writes only `count`
// entries and zero bytes after them, which gives the same page in the stream.
#include "indexinsert.h"

#include "bytes.h"
#include "index.h"
#include "keycompare.h"
#include "memtable.h"
#include "page.h"

#include <algorithm>
#include <cstring>

static int CapacityOf(const MemTable* table, int key, const PageBuffer* b) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    return b->inner ? h->innerCapacity : h->capacity;
}

static unsigned char* EntryAt(unsigned char* entries, int e, const PageBuffer* b) {
    return entries + std::size_t(e) * PageEntrySize(b);
}

// Shifts entries from e on one to the right and stores (record, child) at e,
// record's key value being `value`.
static void PageInsertEntry(MemTable* table, int key, PageBuffer* b, int e, std::uint32_t record,
                            std::uint32_t child, const unsigned char* value) {
    unsigned char* entries = PageEntriesForWrite(b);
    unsigned char* at = EntryAt(entries, e, b);
    std::memmove(at + PageEntrySize(b), at, std::size_t(b->count - e) * PageEntrySize(b));
    b->count += 1;
    PageSetEntry(b, e, record, child);
    PageAdmit(table, key, entries, b->count, PageEntrySize(b), &b->skip, e, value);
}

void SetParent(MemTable* table, const PageBuffer* buffer, int first, int count,
               std::uint32_t parent, int key, int cursor) {
    for (int i = first; i < first + count; ++i) {
        std::uint32_t child = PagePointer(buffer, i);
        PageRead(table, key, child, &table->child, cursor);
        table->child.parent = parent;
        PageWrite(table, key, child, &table->child, cursor);
    }
}

// The separator S between two pages is the parent's entry whose child is the
// right page; on leaves its record is also the right page's lead, so the same
// rotation serves both kinds of page: the item moved is (record, pointer).

// Moves m = t - a entries from R to L through separator S (a < b).
static void RotateLeft(MemTable* table, PageBuffer* l, std::uint32_t ln, PageBuffer* r,
                       std::uint32_t rn, unsigned char* separator, int m, int key, int cursor) {
    const int a = l->count;
    unsigned char* le = PageEntriesForWrite(l);
    unsigned char* re = PageEntriesForWrite(r);
    PageSetEntry(l, a, GetU32(separator), r->lead);
    std::memcpy(EntryAt(le, a + 1, l), re, std::size_t(m - 1) * PageEntrySize(l));
    if (l->inner) SetParent(table, l, a + 1, m, ln, key, cursor);
    PutU32(separator, GetU32(EntryAt(re, m - 1, r)));
    r->lead = PagePointer(r, m);
    std::memmove(re, EntryAt(re, m, r), std::size_t(r->count - m) * PageEntrySize(r));
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (!l->inner && at->page == rn)
        *at = at->index < m ? KeyPosition{ln, a + 1 + at->index} : KeyPosition{rn, at->index - m};
}

// Moves m = a - t entries from L to R through separator S (a > b).
static void RotateRight(MemTable* table, PageBuffer* l, std::uint32_t ln, PageBuffer* r,
                        std::uint32_t rn, unsigned char* separator, int m, int key, int cursor) {
    const int t = l->count - m;
    unsigned char* le = PageEntriesForWrite(l);
    unsigned char* re = PageEntriesForWrite(r);
    std::memmove(EntryAt(re, m, r), re, std::size_t(r->count) * PageEntrySize(r));
    PageSetEntry(r, m - 1, GetU32(separator), r->lead);
    PutU32(separator, GetU32(EntryAt(le, t, l)));
    r->lead = PagePointer(l, t + 1);
    std::memcpy(re, EntryAt(le, t + 1, l), std::size_t(m - 1) * PageEntrySize(l));
    if (r->inner) SetParent(table, r, 0, m, rn, key, cursor);
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (!l->inner && at->page == ln && at->index > t)
        *at = KeyPosition{rn, at->index - t - 1};
    else if (!l->inner && at->page == rn)
        *at = KeyPosition{rn, at->index + m};
}

void Redistribute(MemTable* table, PageBuffer* left, std::uint32_t leftPage, PageBuffer* right,
                  std::uint32_t rightPage, int key, int cursor) {
    const int a = left->count;
    const int b = right->count;
    const int t = (a + b) / 2;
    if (t == a) return;
    // Both pages take the skip their key values share, so that entries
    // keep their prefixes as they move; only the one that comes down from
    // the parent and the parent's new separator get theirs from a record.
    const int length = table->schema.keys[key - 1].length;
    const int size = PageEntrySize(left);
    unsigned char leftKey[kMaxKeyLength], rightKey[kMaxKeyLength], scratch[kMaxKeyLength];
    const unsigned char* lk = RecordKey(table, key, PageEntryRecord(left, 0), leftKey);
    const unsigned char* rk = RecordKey(table, key, PageEntryRecord(right, 0), rightKey);
    int skip = std::min(left->skip, right->skip);
    int same = 0;
    while (same < skip && lk[same] == rk[same]) ++same;
    PageRebase(PageEntriesForWrite(left), a, size, left->skip, same, lk, length);
    PageRebase(PageEntriesForWrite(right), b, size, right->skip, same, rk, length);
    left->skip = right->skip = same;
    std::uint32_t parentPage = left->parent;
    PageBuffer* parent = &table->parent;
    PageRead(table, key, parentPage, parent, cursor);
    int i = 0;
    while (i < parent->count && PagePointer(parent, i) != leftPage) ++i;
    unsigned char* separator = EntryAt(PageEntriesForWrite(parent), i, parent);
    if (a < b)
        RotateLeft(table, left, leftPage, right, rightPage, separator, t - a, key, cursor);
    else
        RotateRight(table, left, leftPage, right, rightPage, separator, a - t, key, cursor);
    left->count = t;
    right->count = a + b - t;
    // The old separator, now entry a of the left page or a - t - 1 of the right.
    unsigned char* down = a < b ? EntryAt(PageEntriesForWrite(left), a, left)
                                : EntryAt(PageEntriesForWrite(right), a - t - 1, right);
    SetEntryPrefix(down, size, KeyPrefix(RecordKey(table, key, GetU32(down), scratch), same, length));
    PageAdmit(table, key, PageEntriesForWrite(parent), parent->count, PageEntrySize(parent),
              &parent->skip, i, RecordKey(table, key, GetU32(separator), scratch));
    PageWrite(table, key, parentPage, parent, cursor);
}

// Passes entries of the overfull page P (in b) to a neighbour under the same
// parent that has room. -> true when done (both pages written).
static bool TryRedistribute(MemTable* table, std::uint32_t p, PageBuffer* b, int key, int cursor) {
    const int capacity = CapacityOf(table, key, b);
    PageBuffer* sibling = &table->sibling;
    std::uint32_t prev = b->prev;
    if (prev != 0) {
        PageRead(table, key, prev, sibling, cursor);
        if (sibling->count < capacity && sibling->parent == b->parent) {
            Redistribute(table, sibling, prev, b, p, key, cursor);
            PageWrite(table, key, prev, sibling, cursor);
            PageWrite(table, key, p, b, cursor);
            return true;
        }
    }
    std::uint32_t next = b->next;
    if (next != 0) {
        PageRead(table, key, next, sibling, cursor);
        if (sibling->count < capacity && sibling->parent == b->parent) {
            Redistribute(table, b, p, sibling, next, key, cursor);
            PageWrite(table, key, next, sibling, cursor);
            PageWrite(table, key, p, b, cursor);
            return true;
        }
    }
    return false;
}

// The skip of the new last leaf of a sorted load, split off with the one
// entry at `entry`: the bytes its value shares with the value of record
// `first`, the split leaf's first entry, the prefix of one leaf's span of
// values, which the values that follow likely share too (a skip kept from
// leaf to leaf would only shrink; the value's whole key would shrink at
// once). Sets the entry's prefix.
static void SkipOfNewLastLeaf(const MemTable* table, int key, std::uint32_t first,
                              unsigned char* entry, int* skip) {
    unsigned char a[kMaxKeyLength], b[kMaxKeyLength];
    const int length = table->indexHeader.keys[key - 1].keyLength;
    const unsigned char* v = RecordKey(table, key, GetU32(entry), b);
    KeyCompare(RecordKey(table, key, first, a), v, 0, length, skip);
    SetEntryPrefix(entry, kLeafEntryBytes, KeyPrefix(v, *skip, length));
}

// Splits the overfull page P (in b) after entry h - 1: entries 0 to h - 1
// stay in P, the middle entry h goes up (its record to *middle) and the rest
// goes to a new page N whose lead takes the middle entry's pointer. When P
// was the root, *root receives the page number allocated for the new root.
// -> N.
static std::uint32_t SplitPage(MemTable* table, std::uint32_t p, PageBuffer* b, int h,
                               std::uint32_t* middle, std::uint32_t* root, int key, int cursor) {
    KeyHeader* header = &table->indexHeader.keys[key - 1];
    std::uint32_t n = PageAllocate(table);
    PageBuffer* nb = &table->newPage;
    nb->count = 0;
    nb->inner = b->inner;
    // Both halves keep the skip, and the entries their prefixes.
    nb->skip = b->skip;
    unsigned char* ne = PageEntriesForWrite(nb);
    unsigned char* pe = PageEntriesForWrite(b);
    const int all = b->count; // capacity + 1
    nb->lead = PagePointer(b, h + 1);
    *middle = PageEntryRecord(b, h);
    std::memcpy(ne, EntryAt(pe, h + 1, b), std::size_t(all - h - 1) * PageEntrySize(b));
    nb->count = all - h - 1;
    nb->next = b->next;
    b->next = n;
    nb->prev = p;
    b->count = h;
    if (header->lastLeaf == p && !b->inner && nb->count == 1)
        SkipOfNewLastLeaf(table, key, PageEntryRecord(b, 0), PageEntriesForWrite(nb), &nb->skip);
    if (header->lastLeaf == p) header->lastLeaf = n;
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (at->page == p && at->index > h) *at = KeyPosition{n, at->index - h - 1};
    *root = 0;
    if (b->parent != 0) {
        nb->parent = b->parent;
    } else {
        *root = PageAllocate(table);
        b->parent = nb->parent = *root;
    }
    PageWrite(table, key, n, nb, cursor);
    if (nb->next != 0) {
        PageRead(table, key, nb->next, &table->sibling, cursor);
        table->sibling.prev = n;
        PageWrite(table, key, nb->next, &table->sibling, cursor);
    }
    if (nb->inner) SetParent(table, nb, 0, nb->count + 1, n, key, cursor);
    PageWrite(table, key, p, b, cursor);
    return n;
}

static void WriteNewRoot(MemTable* table, std::uint32_t root, std::uint32_t left,
                         std::uint32_t middle, std::uint32_t right, int key, int cursor) {
    PageBuffer* nb = &table->newPage;
    nb->inner = 1;
    nb->count = 0;
    nb->parent = nb->prev = nb->next = 0;
    nb->lead = left;
    unsigned char scratch[kMaxKeyLength];
    PageInsertEntry(table, key, nb, 0, middle, right, RecordKey(table, key, middle, scratch));
    PageWrite(table, key, root, nb, cursor);
    table->indexHeader.keys[key - 1].root = root;
}

static int IndexInsertAt(MemTable* table, int key, std::uint32_t p, int e, std::uint32_t record,
                         std::uint32_t child, const unsigned char* value,
                         const unsigned char* near, int shared, int cursor);

// The split of a sorted load, straight in the stream: the value goes after
// the last entry of the last leaf P, which is full and held as a view in the
// key's current page b. P gives its last entry up as the separator and keeps
// the rest where they lie (its count, next page and parent rewritten, the
// vacated entry zeroed, its prefixes rebased when the value did not share
// its skip, as the general path's insertion before its split leaves them); a
// new last leaf takes the separator as its lead and the value as its one
// entry. The pages, buffers and cursor position come out as IndexInsertAt's
// copy, split and whole-page writes leave them, without copying P twice.
// `near` is the separator's key value or null, `shared` as for PageAdmit.
// -> false with nothing changed when that does not apply.
static bool SplitLastLeafInPlace(MemTable* table, int key, std::uint32_t p, PageBuffer* b,
                                 int e, std::uint32_t record, const unsigned char* value,
                                 const unsigned char* near, int shared, int cursor) {
    KeyHeader* header = &table->indexHeader.keys[key - 1];
    if (!table->appendInPlace || b->inner || b->next != 0 || p != header->lastLeaf ||
        b->page != p || e != b->count || b->count != header->capacity ||
        b->entries == b->storage.get())
        return false;
    unsigned char* bytes = const_cast<unsigned char*>(b->entries) - kPageHeaderBytes;
    const int kept = b->count - 1;
    unsigned char* vacated = bytes + kPageHeaderBytes + std::size_t(kept) * kLeafEntryBytes;
    const std::uint32_t separator = GetU32(vacated);
    const int length = header->keyLength;
    unsigned char scratch[kMaxKeyLength];
    if (near == nullptr) near = RecordKey(table, key, separator, scratch);
    if (shared >= 0 ? shared < b->skip : std::memcmp(near, value, b->skip) != 0) {
        int same = 0;
        while (near[same] == value[same]) ++same;
        PageRebase(bytes + kPageHeaderBytes, kept, kLeafEntryBytes, b->skip, same, near, length);
        b->skip = same;
        PutU16(bytes + kPageSkipOffset, same);
        ++table->splitsRebased;
    }
    const std::uint32_t n = PageAllocate(table);
    const std::uint32_t parent = b->parent;
    std::uint32_t root = 0;
    if (parent == 0) b->parent = root = PageAllocate(table);
    PageBuffer* nb = &table->newPage;
    nb->inner = 0;
    nb->count = 0;
    unsigned char* ne = PageEntriesForWrite(nb);
    PageSetEntry(nb, 0, record, 0);
    SkipOfNewLastLeaf(table, key, GetU32(bytes + kPageHeaderBytes), ne, &nb->skip);
    nb->count = 1;
    nb->lead = separator;
    nb->prev = p;
    nb->next = 0;
    nb->parent = b->parent;
    header->lastLeaf = n;
    table->cursors[cursor].keys[key - 1] = KeyPosition{n, 1};
    PageWrite(table, key, n, nb, cursor);
    std::memset(vacated, 0, kLeafEntryBytes);
    b->count = kept;
    b->next = n;
    PutU32(bytes + 2, b->parent);
    PutU32(bytes + 10, n);
    PutU16(bytes + 14, kept);
    PageForget(table, p, b);
    ++table->splitsInPlace;
    if (parent == 0) {
        WriteNewRoot(table, root, p, separator, n, key, cursor);
        return true;
    }
    PageRead(table, key, parent, b, cursor);
    int i = 0;
    while (i < b->count && PagePointer(b, i) != p) ++i;
    IndexInsertAt(table, key, parent, i, separator, n, RecordKey(table, key, separator, scratch),
                  nullptr, -1, cursor);
    return true;
}

// Inserts (record, child) at entry e of page P, held in the key's current
// page, record's key value being `value` (`near`, `shared` as for
// PageAdmit), and resolves an overflow level by level up the tree. -> 1.
//
// An entry that overflows the last page of its level at its end is what a
// file sorted by the key delivers: that page is split just before the new
// entry and stays full, without first passing entries to its neighbour, so
// the pages of an ascending load end full rather than half full.
static int IndexInsertAt(MemTable* table, int key, std::uint32_t p, int e, std::uint32_t record,
                         std::uint32_t child, const unsigned char* value,
                         const unsigned char* near, int shared, int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    if (PageInsertInPlace(table, key, p, b, e, record, child, value, near, shared)) {
        if (!b->inner) table->cursors[cursor].keys[key - 1] = KeyPosition{p, e + 1};
        return 1;
    }
    if (SplitLastLeafInPlace(table, key, p, b, e, record, value, near, shared, cursor)) return 1;
    unsigned char scratch[kMaxKeyLength];
    for (;;) {
        PageInsertEntry(table, key, b, e, record, child, value);
        if (!b->inner) table->cursors[cursor].keys[key - 1] = KeyPosition{p, e + 1};
        if (b->count <= CapacityOf(table, key, b)) {
            PageWrite(table, key, p, b, cursor);
            return 1;
        }
        bool appended = e == b->count - 1 && b->next == 0;
        if (!appended && TryRedistribute(table, p, b, key, cursor)) return 1;
        std::uint32_t parent = b->parent;
        std::uint32_t root = 0;
        int h = appended ? b->count - 2 : b->count / 2;
        std::uint32_t n = SplitPage(table, p, b, h, &record, &root, key, cursor);
        if (parent == 0) {
            WriteNewRoot(table, root, p, record, n, key, cursor);
            return 1;
        }
        PageRead(table, key, parent, b, cursor);
        int i = 0;
        while (i < b->count && PagePointer(b, i) != p) ++i;
        p = parent;
        e = i;
        child = n;
        value = RecordKey(table, key, record, scratch);
    }
}

static int IndexInsertFirst(MemTable* table, int key, std::uint32_t record, int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    std::uint32_t n = PageAllocate(table);
    b->inner = 0;
    b->count = 0;
    b->parent = b->prev = b->next = b->lead = 0;
    unsigned char scratch[kMaxKeyLength];
    PageInsertEntry(table, key, b, 0, record, 0, RecordKey(table, key, record, scratch));
    PageWrite(table, key, n, b, cursor);
    KeyHeader* header = &table->indexHeader.keys[key - 1];
    header->root = header->firstLeaf = header->lastLeaf = n;
    table->cursors[cursor].keys[key - 1] = KeyPosition{n, 1};
    return 1;
}

// Record greatest's key value where it lies in the record stream, when the
// key is one run of the record inside one chunk, else null. Found without
// arithmetic when greatest is the record the last add packed in place (the
// usual case of a sorted load). Inline, with no call: it runs for every add
// of one.
static KEY_INLINE const unsigned char* StoredRunKey(const MemTable* table, const SchemaKey* k,
                                                    std::uint32_t greatest) {
    if (k->run < 0) return nullptr;
    if (greatest == table->lastPackedRecord) return table->lastPacked + k->run;
    const RecordHeader* r = &table->recordHeader;
    std::size_t position =
        r->headerLength + std::size_t(greatest - 1) * r->recordLength + std::size_t(k->run);
    return StreamView(&table->records, position, k->length);
}

// Record greatest's key value (a view of the stream or a copy in scratch).
static KEY_INLINE const unsigned char* GreatestKey(const MemTable* table, int key,
                                                   std::uint32_t greatest,
                                                   unsigned char* scratch) {
    const unsigned char* stored = StoredRunKey(table, &table->schema.keys[key - 1], greatest);
    return stored != nullptr ? stored : RecordKey(table, key, greatest, scratch);
}

// A value above every stored one, as a file sorted by its key delivers them:
// the search would descend along the last pointers to the last leaf and land
// after its last entry (leaves are never empty, so that entry is the
// greatest value), which a look at that entry finds without the descent.
// -> true with *page the last leaf, *entry its count, *greatestValue the
// greatest value (a view or in scratch) and *shared the bytes the value
// shares with it.
static bool AfterLastValue(MemTable* table, int key, const unsigned char* value,
                           std::uint32_t* page, int* entry, unsigned char* scratch,
                           const unsigned char** greatestValue, int* shared) {
    std::uint32_t last = table->indexHeader.keys[key - 1].lastLeaf;
    if (last == 0) return false;
    const unsigned char* bytes = PageBytes(table, last, table->conversion.get());
    int count = GetU16(bytes + 14);
    if (count == 0 || GetU16(bytes) != 0) return false;
    std::uint32_t greatest =
        GetU32(bytes + kPageHeaderBytes + std::size_t(count - 1) * kLeafEntryBytes);
    const unsigned char* g = GreatestKey(table, key, greatest, scratch);
    if (KeyCompare(value, g, 0, table->indexHeader.keys[key - 1].keyLength, shared) <= 0)
        return false;
    *greatestValue = g;
    *page = last;
    *entry = count;
    return true;
}

// The usual step of a sorted load, with nothing moved: the key's current page
// holds the last leaf as a view of the stream (as the previous add left it),
// the leaf has room and the value shares its skip (`shared` bytes with the
// last entry's value); the entry, its prefix and the count are written
// straight into the page, which gives the page, buffer and cursor position
// that IndexInsertAt gives (PageInsertInPlace at the end). -> false with
// nothing changed otherwise (the page full or split across chunks, a buffer
// holding a copy, a value that shrinks the skip): IndexInsertAt then runs.
static KEY_INLINE bool AppendInPlace(MemTable* table, int key, PageBuffer* b,
                                     const unsigned char* value, int shared,
                                     std::uint32_t record, int cursor) {
    const int count = b->count;
    const int skip = b->skip;
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    // Entries not in the buffer's own storage are a view of the whole page,
    // inside one chunk (PageRead, PageWrite); chunks never move.
    if (!table->appendInPlace || count >= h->capacity || shared < skip ||
        b->entries == b->storage.get())
        return false;
    const std::uint32_t prefix = KeyPrefix(value, skip, h->keyLength);
    unsigned char* bytes = const_cast<unsigned char*>(b->entries) - kPageHeaderBytes;
    unsigned char* at = bytes + kPageHeaderBytes + std::size_t(count) * kLeafEntryBytes;
    PutU32(at, record);
    SetEntryPrefix(at, kLeafEntryBytes, prefix);
    b->count = count + 1;
    PutU16(bytes + 14, b->count);
    PageForgetShared(table, b->page);
    table->cursors[cursor].keys[key - 1] = KeyPosition{b->page, count + 1};
    ++table->appendsInPlace;
    return true;
}

// The insertion when the direct append did not take it.
int IndexInsertRest(MemTable* table, int key, const unsigned char* value, std::uint32_t record,
                    bool unique, int cursor) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    if (h->root == 0) return IndexInsertFirst(table, key, record, cursor);
    PageBuffer* b = &table->keyPages[key - 1];
    const std::uint32_t last = h->lastLeaf;
    unsigned char scratch[kMaxKeyLength];
    int shared = -1;
    if (b->page == last) {
        // The last leaf at hand, unchanged since it was read: its last entry
        // is the greatest value, as AfterLastValue would find.
        const int count = b->count;
        if (count > 0) {
            const unsigned char* g = GreatestKey(
                table, key, GetU32(b->entries + std::size_t(count - 1) * kLeafEntryBytes),
                scratch);
            if (KeyCompare(value, g, 0, h->keyLength, &shared) > 0) {
                if (AppendInPlace(table, key, b, value, shared, record, cursor)) return 1;
                return IndexInsertAt(table, key, last, count, record, 0, value, g, shared,
                                     cursor);
            }
        }
    } else {
        b = IndexKeyPage(table, key);
        std::uint32_t lastPage = 0;
        int lastEntry = 0;
        const unsigned char* g = nullptr;
        if (AfterLastValue(table, key, value, &lastPage, &lastEntry, scratch, &g, &shared)) {
            PageRead(table, key, lastPage, b, cursor);
            return IndexInsertAt(table, key, lastPage, lastEntry, record, 0, value, g, shared,
                                 cursor);
        }
    }
    std::uint32_t p = h->root;
    int e = 0;
    int found = IndexSearch(table, key, value, &p, &e, cursor);
    if (found && unique) return -1;
    if (found && b->inner) { // after a separator: to the front of the leaf that follows it
        p = IndexLeftmostLeaf(table, key, PagePointer(b, e + 1), b, cursor);
        e = 0;
        shared = -1;
    } else {
        shared = h->searchShares ? b->skip : -1;
    }
    return IndexInsertAt(table, key, p, e, record, 0, value, nullptr, shared, cursor);
}

// The step of a sorted load, kept apart from the rest and without a call:
// the key's current page holds the last leaf, whose greatest value is the
// record the last add packed, and the value is above it and shares the
// leaf's skip. Anything else goes
// to IndexInsertRest, which compares again where it must (a full leaf, a
// value not above: a refused repeat; a greatest value added before the last
// add, which may still take the direct append).
int IndexInsertAfterLastAdd(MemTable* table, int key, const unsigned char* value,
                            std::uint32_t record, bool unique, int cursor) {
    PageBuffer* b = &table->keyPages[key - 1];
    const int count = b->count;
    const SchemaKey* k = &table->schema.keys[key - 1];
    if (count > 0 && k->run >= 0 &&
        GetU32(b->entries + std::size_t(count - 1) * kLeafEntryBytes) == table->lastPackedRecord &&
        KeyAboveSharing(value, table->lastPacked + k->run, k->length, b->skip) &&
        AppendInPlace(table, key, b, value, b->skip, record, cursor)) {
        ++table->appendsAfterLastAdd;
        return 1;
    }
    return IndexInsertRest(table, key, value, record, unique, cursor);
}

