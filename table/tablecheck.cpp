// The structural check of a table (what it verifies is listed in tablecheck.h).
#include "tablecheck.h"

#include "bytes.h"
#include "index.h"
#include "memtable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Verifies that a table's streams, key trees, records and cursor positions agree, and describes
// the first disagreement found. TableCheck compares the stream lengths with the headers before
// anything is read through them, then has CheckKey take one key at a time, and ends with the
// unindexed records and the cursor. A KeyWalk carries one key's state: WalkPage descends from the
// root and fills order and levels, which CheckLevels and CheckOrder then hold against the page
// chains and the key values. The table itself is only read.
struct KeyWalk {
    const MemTable* table;
    int key;
    int keyLength;
    int leafCapacity;
    int innerCapacity;
    std::vector<std::uint32_t> order;               // records in the in-order walk
    std::vector<std::vector<std::uint32_t>> levels; // pages per depth, left to right
    bool pending = false;                           // a separator awaits its leaf's lead
    std::uint32_t pendingRecord = 0;
    int leafDepth = -1;
    std::string problem;
};

// A copy of one page with its header fields decoded. The meaning of lead depends on inner: in an
// inner page it is the leftmost child page, in a leaf it is the record of the separator standing
// before that leaf, or 0 in the first leaf.
struct PageView {
    int inner, count;
    std::uint32_t parent, prev, next, lead;
    std::vector<unsigned char> bytes;
};

} // namespace

static PageView ReadPage(const MemTable* table, std::uint32_t n) {
    PageView v;
    v.bytes.resize(table->pageSize);
    StreamPeek(&table->index, std::size_t(n) * table->pageSize, v.bytes.data(), table->pageSize);
    const unsigned char* b = v.bytes.data();
    v.inner = GetU16(b);
    v.parent = GetU32(b + 2);
    v.prev = GetU32(b + 6);
    v.next = GetU32(b + 10);
    v.count = GetU16(b + 14);
    v.lead = GetU32(b + 16);
    return v;
}

// Keeps the first problem reported and ignores later ones, so the text names the place where the
// check broke off. The result is always false, which lets callers fail in a single return or ||
// expression.
static bool Fail(KeyWalk* w, const std::string& what, std::uint32_t page) {
    if (w->problem.empty())
        w->problem =
            "key " + std::to_string(w->key) + " page " + std::to_string(page) + ": " + what;
    return false;
}

static bool CheckLayout(KeyWalk* w, const PageView& v, std::uint32_t n, std::uint32_t parent) {
    // Page 0 stands for no page, so it is refused here like a number not yet given out.
    if (n == 0 || n >= w->table->indexHeader.nextPage) return Fail(w, "page out of range", n);
    if (v.inner != 0 && v.inner != 1) return Fail(w, "bad inner flag", n);
    // The count is bounded before it is used to compute the used size and to step through the
    // entries.
    if (v.count > (v.inner ? w->innerCapacity : w->leafCapacity))
        return Fail(w, "count above capacity", n);
    // The root is expected to name parent 0. A page that two different parents point to fails here
    // on one of the two visits.
    if (v.parent != parent) return Fail(w, "wrong parent", n);
    const int entrySize = v.inner ? kInnerEntryBytes : kLeafEntryBytes;
    std::size_t used = kPageHeaderBytes + std::size_t(v.count) * entrySize;
    for (std::size_t i = used; i < v.bytes.size(); ++i)
        if (v.bytes[i] != 0) return Fail(w, "nonzero page tail", n);
    return true;
}

// Every entry's key value begins with the page's skip bytes, those of its
// first entry, and its prefix is its key value's bytes after them.
static bool CheckPrefixes(KeyWalk* w, const PageView& v, std::uint32_t n) {
    const unsigned char* b = v.bytes.data();
    const int skip = GetU16(b + kPageSkipOffset);
    // The comparisons below read skip bytes of each key, so a larger skip would run past the key's
    // end.
    if (skip > w->keyLength) return Fail(w, "skip beyond the key", n);
    if (GetU16(b + kPageSkipOffset + 2) != 0) return Fail(w, "reserved header bytes set", n);
    const int size = v.inner ? kInnerEntryBytes : kLeafEntryBytes;
    const std::uint32_t next = w->table->recordHeader.nextRecord;
    // The extra byte keeps the buffers non-empty even for a key of length 0.
    std::vector<unsigned char> first(w->keyLength + 1), key(w->keyLength + 1);
    for (int e = 0; e < v.count; ++e) {
        const unsigned char* at = b + kPageHeaderBytes + std::size_t(e) * size;
        std::uint32_t record = GetU32(at);
        // The number has to be proved in range before RecordKey looks the record up by it.
        if (record == 0 || record >= next) return Fail(w, "record number out of range", n);
        const unsigned char* k = RecordKey(w->table, w->key, record, key.data());
        // The first key is copied out because the key buffer is handed to RecordKey again for the
        // next entry.
        if (e == 0) std::memcpy(first.data(), k, w->keyLength);
        if (std::memcmp(first.data(), k, skip) != 0)
            return Fail(w, "entry " + std::to_string(e) + " does not share the skip", n);
        if (EntryPrefix(at, size) != KeyPrefix(k, skip, w->keyLength))
            return Fail(w, "entry " + std::to_string(e) + " prefix differs from its record's", n);
    }
    return true;
}

// Visits the tree in key order. For an inner page with lead child A and one entry (record 7, child
// B), the records under A are appended first, then 7 becomes pending, and the leftmost leaf under
// B must carry 7 as its lead, which appends it ahead of that leaf's entries. A separator's record
// is thus counted once, through the leaf.
static bool WalkPage(KeyWalk* w, std::uint32_t n, std::uint32_t parent, int depth) {
    // Bounds the recursion on a damaged tree: the root has depth 0, and a page at depth 65 fails.
    if (depth > 64) return Fail(w, "tree too deep (cycle?)", n);
    PageView v = ReadPage(w->table, n);
    if (!CheckLayout(w, v, n, parent) || !CheckPrefixes(w, v, n)) return false;
    if (int(w->levels.size()) <= depth) w->levels.resize(depth + 1);
    // A page is listed before its children and children are taken left to right, so each level's
    // list comes out in left to right order.
    w->levels[depth].push_back(n);
    const unsigned char* entries = v.bytes.data() + kPageHeaderBytes;
    if (v.inner == 0) {
        // The leftmost leaf is reached first and sets the depth that the other leaves must match.
        if (w->leafDepth == -1) w->leafDepth = depth;
        if (depth != w->leafDepth) return Fail(w, "leaves at different depths", n);
        if (v.count < 1) return Fail(w, "empty leaf", n);
        // Only the first leaf of the walk may come without a pending separator. Its lead must then
        // be 0 and no record may have been collected yet.
        if (w->pending) {
            if (v.lead != w->pendingRecord)
                return Fail(w, "leaf lead is not its separator's record", n);
            w->order.push_back(v.lead);
            w->pending = false;
        } else if (v.lead != 0 || !w->order.empty()) {
            return Fail(w, "leaf lead without a separator", n);
        }
        for (int e = 0; e < v.count; ++e)
            w->order.push_back(GetU32(entries + std::size_t(e) * kLeafEntryBytes));
        return true;
    }
    if (v.count < 1) return Fail(w, "empty inner page", n);
    // The lead child goes first and without a new separator. One still pending from a higher level
    // passes down this way to the leftmost leaf of the subtree.
    if (!WalkPage(w, v.lead, n, depth + 1)) return false;
    for (int e = 0; e < v.count; ++e) {
        if (w->pending) return Fail(w, "separator not consumed by a leaf", n);
        const unsigned char* at = entries + std::size_t(e) * kInnerEntryBytes;
        // Set before the descent, because the first leaf reached below compares its lead with it.
        w->pending = true;
        w->pendingRecord = GetU32(at);
        if (!WalkPage(w, GetU32(at + 4), n, depth + 1)) return false;
    }
    return true;
}

// Runs after a complete walk, since it needs the full page list of each level. The chains cross
// parent boundaries: for a level of pages 4, 9, 6, page 9 must have prev 4 and next 6, and page 6
// must have next 0.
static bool CheckLevels(KeyWalk* w) {
    for (const std::vector<std::uint32_t>& level : w->levels) {
        for (std::size_t i = 0; i < level.size(); ++i) {
            PageView v = ReadPage(w->table, level[i]);
            std::uint32_t prev = i == 0 ? 0 : level[i - 1];
            std::uint32_t next = i + 1 == level.size() ? 0 : level[i + 1];
            if (v.prev != prev || v.next != next)
                return Fail(w, "prev/next chain broken", level[i]);
        }
    }
    const KeyHeader* h = &w->table->indexHeader.keys[w->key - 1];
    // The last level holds the leaves, as WalkPage has already required a single leaf depth.
    const std::vector<std::uint32_t>& leaves = w->levels.back();
    if (h->firstLeaf != leaves.front() || h->lastLeaf != leaves.back())
        return Fail(w, "first or last leaf wrong in the header", h->root);
    return true;
}

// The records' key values ascend along the walk, as the index reads them
// and as the schema takes them from the whole record.
static bool CheckOrder(KeyWalk* w, std::vector<char>* indexed) {
    const MemTable* table = w->table;
    const RecordHeader* r = &table->recordHeader;
    std::vector<unsigned char> packed(r->recordLength + 1);
    std::vector<unsigned char> value(w->keyLength + 1), previous(w->keyLength + 1);
    KeyReader reader;
    KeyReaderInit(&reader, table, w->key);
    for (std::size_t i = 0; i < w->order.size(); ++i) {
        std::uint32_t record = w->order[i];
        // The number indexes the flags next, so it is bounded first.
        if (record == 0 || record >= r->nextRecord)
            return Fail(w, "record number out of range", 0);
        // A record met a second time in the same key fails here, so the size of order can later be
        // compared with the live count.
        if ((*indexed)[record]) return Fail(w, "record indexed twice", 0);
        (*indexed)[record] = 1;
        StreamPeek(&table->records, r->headerLength + std::size_t(record - 1) * r->recordLength,
                   packed.data(), r->recordLength);
        ExtractKey(&table->schema, w->key, packed.data(), value.data());
        // Two ways of getting the key must agree: the reader's, and the extraction from the whole
        // packed record.
        if (std::memcmp(value.data(), KeyOf(&reader, record), w->keyLength) != 0)
            return Fail(w, "key read from the store differs from the record's", 0);
        if (i > 0) {
            int c = std::memcmp(previous.data(), value.data(), w->keyLength);
            // Equal neighbours are accepted in the further keys, but not in key 1, which is
            // unique.
            if (c > 0 || (c == 0 && w->key == 1))
                return Fail(w, "keys out of order at entry " + std::to_string(i), 0);
        }
        // The swap keeps this value for the next comparison without copying. The old bytes left in
        // value are overwritten by the next ExtractKey.
        previous.swap(value);
    }
    return true;
}

static bool CheckKey(const MemTable* table, int key, std::vector<char>* indexed,
                     std::string* problem) {
    const KeyHeader* h = &table->indexHeader.keys[key - 1];
    KeyWalk w{table, key, h->keyLength, h->capacity, h->innerCapacity, {}, {}, false, 0, -1, {}};
    bool ok;
    // Root 0 is a key without entries, whose first and last leaf must be 0 too. Otherwise the
    // checks run in order and stop at the first failure, as the later ones rely on a completed
    // walk.
    if (h->root == 0)
        ok = (h->firstLeaf == 0 && h->lastLeaf == 0) || Fail(&w, "empty key with leaves", 0);
    else
        ok = WalkPage(&w, h->root, 0, 0) && (!w.pending || Fail(&w, "dangling separator", 0)) &&
             CheckLevels(&w) && CheckOrder(&w, indexed);
    // This covers the empty key as well: root 0 with a live count of 3 fails as indexing 0
    // records.
    if (ok && w.order.size() != table->recordHeader.liveCount)
        ok = Fail(&w,
                  "indexes " + std::to_string(w.order.size()) + " records, live count " +
                      std::to_string(table->recordHeader.liveCount),
                  0);
    if (!ok && problem != nullptr) *problem = w.problem;
    return ok;
}

// Records that no key holds are the zero-filled slots of rejected adds.
static bool CheckUnindexed(const MemTable* table, const std::vector<char>& indexed,
                           std::string* problem) {
    const RecordHeader* r = &table->recordHeader;
    std::vector<unsigned char> packed(r->recordLength + 1);
    for (std::uint32_t n = 1; n < r->nextRecord; ++n) {
        if (indexed[n]) continue;
        StreamPeek(&table->records, r->headerLength + std::size_t(n - 1) * r->recordLength,
                   packed.data(), r->recordLength);
        for (int i = 0; i < r->recordLength; ++i) {
            if (packed[i] != 0) {
                if (problem) *problem = "unindexed record " + std::to_string(n) + " not zero";
                return false;
            }
        }
    }
    return true;
}

static bool CheckStreams(const MemTable* table, std::string* problem) {
    const RecordHeader* r = &table->recordHeader;
    // Header length 278, next record 4 and record length 100 require 278 + 3 x 100 = 578 bytes.
    // Blanked records count, since their slots remain.
    std::size_t records = r->headerLength + std::size_t(r->nextRecord - 1) * r->recordLength;
    // Page 0 is included, so the product is the offset where the next new page would start.
    std::size_t pages = std::size_t(table->indexHeader.nextPage) * table->pageSize;
    std::string what;
    // The chunk tests require room beyond the last byte: with chunks of 1000 bytes, a length of
    // 2000 needs at least 3 chunks, not 2.
    if (table->records.length != records)
        what = "record stream length";
    else if (table->index.length != pages)
        what = "index stream length";
    else if (table->records.chunks.size() <= records / table->chunkSize)
        what = "record chunks";
    else if (table->index.chunks.size() <= pages / table->chunkSize)
        what = "index chunks";
    if (what.empty()) return true;
    if (problem) *problem = what + " wrong";
    return false;
}

// Every position of cursor 0 stands nowhere or on an existing leaf index.
// Only the cursor that inserts follows entries that move, so the positions of
// further cursors may be stale after an add; they are not checked.
static bool CheckCursors(const MemTable* table, std::string* problem) {
    // The limit is 0 or 1, so a table without cursors passes with nothing looked at.
    for (std::size_t c = 0; c < std::min<std::size_t>(table->cursors.size(), 1); ++c) {
        for (int k = 0; k < table->schema.keyCount; ++k) {
            KeyPosition at = table->cursors[c].keys[k];
            if (at.page == 0) continue;
            PageView v = ReadPage(table, at.page);
            // Index 0 means the leaf's lead and is valid only where there is one; entries count
            // from 1. A leaf with 3 entries allows 1 to 3, and 0 as well when its lead is not 0.
            bool ok = at.page < table->indexHeader.nextPage && v.inner == 0 && at.index >= 0 &&
                      at.index <= v.count && (at.index > 0 || v.lead != 0);
            if (!ok) {
                if (problem)
                    *problem = "cursor " + std::to_string(c) + " key " + std::to_string(k + 1) +
                               " at (" + std::to_string(at.page) + ", " + std::to_string(at.index) +
                               ")";
                return false;
            }
        }
    }
    return true;
}

// The stream check has to come first, because the later checks compute offsets from the same
// header values.
bool TableCheck(const MemTable* table, std::string* problem) {
    if (!CheckStreams(table, problem)) return false;
    std::vector<char> first;
    for (int key = 1; key <= table->schema.keyCount; ++key) {
        // One flag per record number, with slot 0 unused, and a fresh set for each key so that
        // repeats are found within that key.
        std::vector<char> indexed(table->recordHeader.nextRecord + 1, 0);
        if (!CheckKey(table, key, &indexed, problem)) return false;
        // Comparing with the key before is enough: that one already matched its predecessor, so
        // all keys must hold the same records as key 1.
        if (key > 1 && indexed != first) {
            if (problem) *problem = "key " + std::to_string(key) + " indexes other records";
            return false;
        }
        first = indexed;
    }
    // Without keys the flags stay an empty vector, which CheckUnindexed must not index.
    if (table->schema.keyCount > 0 && !CheckUnindexed(table, first, problem)) return false;
    return CheckCursors(table, problem);
}
