// Key index insertion (rules in indexinsert.h).
//
// A page buffer may hold capacity + 1 entries for the moment of an insertion.
// Vacated entries are not cleared in memory: PageWrite writes only `count`
// entries and zero bytes after them, which gives the same page in the stream.
#include "indexinsert.h"

#include "bytes.h"
#include "index.h"
#include "memtable.h"
#include "page.h"

#include <cstring>

namespace {
struct KeyShape {
    int length;   // key length
    int entry;    // key length + 4
    int capacity; // entries a page keeps between operations
};
} // namespace

static KeyShape ShapeOf(const MemTable* table, int key) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    return KeyShape{h->keyLength, h->keyLength + 4, h->capacity};
}

static unsigned char* EntryAt(unsigned char* entries, int e, const KeyShape& s) {
    return entries + std::size_t(e) * s.entry;
}

// Shifts entries from e on one to the right and stores (value, pointer) at e.
static void PageInsertEntry(PageBuffer* b, int e, const unsigned char* value, std::uint32_t pointer,
                            const KeyShape& s) {
    unsigned char* entries = PageEntriesForWrite(b, s.entry);
    unsigned char* at = EntryAt(entries, e, s);
    std::memmove(at + s.entry, at, std::size_t(b->count - e) * s.entry);
    std::memcpy(at, value, s.length);
    PutU32(at + s.length, pointer);
    b->count += 1;
}

void SetParent(MemTable* table, const PageBuffer* buffer, int first, int count,
               std::uint32_t parent, int key, int cursor) {
    const int entrySize = ShapeOf(table, key).entry;
    for (int i = first; i < first + count; ++i) {
        std::uint32_t child = PagePointer(buffer, i, entrySize);
        PageRead(table, key, child, &table->child, cursor);
        table->child.parent = parent;
        PageWrite(table, key, child, &table->child, cursor);
    }
}

// Moves m = t - a entries from R to L through separator S (a < b).
static void RotateLeft(MemTable* table, PageBuffer* l, std::uint32_t ln, PageBuffer* r,
                       std::uint32_t rn, unsigned char* separator, int m, int key, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    const int a = l->count;
    unsigned char* le = PageEntriesForWrite(l, s.entry);
    unsigned char* re = PageEntriesForWrite(r, s.entry);
    std::memcpy(EntryAt(le, a, s), separator, s.length);
    PutU32(EntryAt(le, a, s) + s.length, r->lead);
    std::memcpy(EntryAt(le, a + 1, s), re, std::size_t(m - 1) * s.entry);
    if (l->inner) SetParent(table, l, a + 1, m, ln, key, cursor);
    std::memcpy(separator, EntryAt(re, m - 1, s), s.length);
    r->lead = GetU32(EntryAt(re, m - 1, s) + s.length);
    std::memmove(re, EntryAt(re, m, s), std::size_t(r->count - m) * s.entry);
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (!l->inner && at->page == rn)
        *at = at->index < m ? KeyPosition{ln, a + 1 + at->index} : KeyPosition{rn, at->index - m};
}

// Moves m = a - t entries from L to R through separator S (a > b).
static void RotateRight(MemTable* table, PageBuffer* l, std::uint32_t ln, PageBuffer* r,
                        std::uint32_t rn, unsigned char* separator, int m, int key, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    const int t = l->count - m;
    unsigned char* le = PageEntriesForWrite(l, s.entry);
    unsigned char* re = PageEntriesForWrite(r, s.entry);
    std::memmove(EntryAt(re, m, s), re, std::size_t(r->count) * s.entry);
    std::memcpy(EntryAt(re, m - 1, s), separator, s.length);
    PutU32(EntryAt(re, m - 1, s) + s.length, r->lead);
    std::memcpy(separator, EntryAt(le, t, s), s.length);
    r->lead = GetU32(EntryAt(le, t, s) + s.length);
    std::memcpy(re, EntryAt(le, t + 1, s), std::size_t(m - 1) * s.entry);
    if (r->inner) SetParent(table, r, 0, m, rn, key, cursor);
    KeyPosition* at = &table->cursors[cursor].keys[key - 1];
    if (!l->inner && at->page == ln && at->index > t)
        *at = KeyPosition{rn, at->index - t - 1};
    else if (!l->inner && at->page == rn)
        *at = KeyPosition{rn, at->index + m};
}

void Redistribute(MemTable* table, PageBuffer* left, std::uint32_t leftPage, PageBuffer* right,
                  std::uint32_t rightPage, int key, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    const int a = left->count;
    const int b = right->count;
    const int t = (a + b) / 2;
    if (t == a) return;
    std::uint32_t parentPage = left->parent;
    PageBuffer* parent = &table->parent;
    PageRead(table, key, parentPage, parent, cursor);
    int i = 0;
    while (i < parent->count && PagePointer(parent, i, s.entry) != leftPage) ++i;
    unsigned char* separator = EntryAt(PageEntriesForWrite(parent, s.entry), i, s);
    if (a < b)
        RotateLeft(table, left, leftPage, right, rightPage, separator, t - a, key, cursor);
    else
        RotateRight(table, left, leftPage, right, rightPage, separator, a - t, key, cursor);
    left->count = t;
    right->count = a + b - t;
    PageWrite(table, key, parentPage, parent, cursor);
}

// Passes entries of the overfull page P (in b) to a neighbour under the same
// parent that has room. -> true when done (both pages written).
static bool TryRedistribute(MemTable* table, std::uint32_t p, PageBuffer* b, int key, int cursor) {
    const int capacity = ShapeOf(table, key).capacity;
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

// Splits the overfull page P (in b): the left half stays in P, the right half
// goes to a new page N whose lead takes the middle entry's pointer; the middle
// key is copied to `middle`. When P was the root, *root receives the page
// number allocated for the new root. -> N.
static std::uint32_t SplitPage(MemTable* table, std::uint32_t p, PageBuffer* b,
                               unsigned char* middle, std::uint32_t* root, int key, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    KeyHeader* header = &table->indexHeader.keys[key - 1];
    std::uint32_t n = PageAllocate(table);
    PageBuffer* nb = &table->newPage;
    nb->count = 0;
    unsigned char* ne = PageEntriesForWrite(nb, s.entry);
    unsigned char* pe = PageEntriesForWrite(b, s.entry);
    const int all = b->count; // capacity + 1
    const int h = all / 2;
    nb->lead = GetU32(EntryAt(pe, h, s) + s.length);
    std::memcpy(ne, EntryAt(pe, h + 1, s), std::size_t(all - h - 1) * s.entry);
    nb->count = all - h - 1;
    nb->next = b->next;
    b->next = n;
    nb->prev = p;
    nb->inner = b->inner;
    std::memcpy(middle, EntryAt(pe, h, s), s.length);
    b->count = h;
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
                         const unsigned char* middle, std::uint32_t right, int key, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    PageBuffer* nb = &table->newPage;
    nb->inner = 1;
    nb->count = 0;
    nb->parent = nb->prev = nb->next = 0;
    nb->lead = left;
    PageInsertEntry(nb, 0, middle, right, s);
    PageWrite(table, key, root, nb, cursor);
    table->indexHeader.keys[key - 1].root = root;
}

// Inserts (value, pointer) at entry e of page P, held in the key's current
// page, and resolves an overflow level by level up the tree. -> 1.
static int IndexInsertAt(MemTable* table, int key, std::uint32_t p, int e,
                         const unsigned char* value, std::uint32_t pointer, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    PageBuffer* b = IndexKeyPage(table, key);
    unsigned char pending[kMaxKeyLength];
    std::memcpy(pending, value, s.length);
    if (PageInsertInPlace(table, key, p, b, e, value, pointer)) {
        if (!b->inner) table->cursors[cursor].keys[key - 1] = KeyPosition{p, e + 1};
        return 1;
    }
    for (;;) {
        PageInsertEntry(b, e, pending, pointer, s);
        if (!b->inner) table->cursors[cursor].keys[key - 1] = KeyPosition{p, e + 1};
        if (b->count <= s.capacity) {
            PageWrite(table, key, p, b, cursor);
            return 1;
        }
        if (TryRedistribute(table, p, b, key, cursor)) return 1;
        std::uint32_t parent = b->parent;
        std::uint32_t root = 0;
        std::uint32_t n = SplitPage(table, p, b, pending, &root, key, cursor);
        if (parent == 0) {
            WriteNewRoot(table, root, p, pending, n, key, cursor);
            return 1;
        }
        PageRead(table, key, parent, b, cursor);
        int i = 0;
        while (i < b->count && PagePointer(b, i, s.entry) != p) ++i;
        p = parent;
        e = i;
        pointer = n;
    }
}

static int IndexInsertFirst(MemTable* table, int key, const unsigned char* value,
                            std::uint32_t record, int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    std::uint32_t n = PageAllocate(table);
    b->inner = 0;
    b->count = 0;
    b->parent = b->prev = b->next = b->lead = 0;
    PageInsertEntry(b, 0, value, record, ShapeOf(table, key));
    PageWrite(table, key, n, b, cursor);
    KeyHeader* header = &table->indexHeader.keys[key - 1];
    header->root = header->firstLeaf = header->lastLeaf = n;
    table->cursors[cursor].keys[key - 1] = KeyPosition{n, 1};
    return 1;
}

// A value above every stored one, as a file sorted by its key delivers them:
// the search would descend along the last pointers to the last leaf and land
// after its last entry (leaves are never empty, so that entry is the
// greatest value), which a look at that entry finds without the descent.
// -> true with the last leaf read into the key's current page and *page,
// *entry its end.
static bool AfterLastValue(MemTable* table, int key, const unsigned char* value,
                           std::uint32_t* page, int* entry, int cursor) {
    const KeyShape s = ShapeOf(table, key);
    std::uint32_t last = table->indexHeader.keys[key - 1].lastLeaf;
    if (last == 0) return false;
    const unsigned char* bytes = PageBytes(table, last, table->conversion.get());
    int count = GetU16(bytes + 14);
    if (count == 0 || GetU16(bytes) != 0) return false;
    const unsigned char* greatest = bytes + kPageHeaderBytes + std::size_t(count - 1) * s.entry;
    if (std::memcmp(value, greatest, s.length) <= 0) return false;
    PageRead(table, key, last, IndexKeyPage(table, key), cursor);
    *page = last;
    *entry = count;
    return true;
}

int IndexInsert(MemTable* table, int key, const unsigned char* value, std::uint32_t record,
                bool unique, int cursor) {
    PageBuffer* b = IndexKeyPage(table, key);
    std::uint32_t root = table->indexHeader.keys[key - 1].root;
    if (root == 0) return IndexInsertFirst(table, key, value, record, cursor);
    std::uint32_t lastPage = 0;
    int lastEntry = 0;
    if (AfterLastValue(table, key, value, &lastPage, &lastEntry, cursor))
        return IndexInsertAt(table, key, lastPage, lastEntry, value, record, cursor);
    std::uint32_t p = root;
    int e = 0;
    int found = IndexSearch(table, key, value, &p, &e, cursor);
    if (found && unique) return -1;
    if (found && b->inner) { // after a separator: to the front of the leaf that follows it
        p = IndexLeftmostLeaf(table, key, PagePointer(b, e + 1, ShapeOf(table, key).entry), b,
                              cursor);
        e = 0;
    }
    return IndexInsertAt(table, key, p, e, value, record, cursor);
}
