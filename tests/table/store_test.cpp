// Chunk streams and the record store's byte layout.
#include "tabletest.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Tests the chunked byte stream first and then the record store built on it. A stream has one
// length, fixed-size chunks and a position for each cursor, and reads and writes may cross chunk
// ends. The store puts a header at the start of the table's stream and record n behind it at
// header length + (n - 1) x record length. Store tests call Create first, then use the store
// functions, and several look at the raw bytes with StreamPeek. Direct pointers into a chunk are
// offered only for bytes lying in one chunk, so callers need the stream functions as the other
// way.
TEST(StreamTest, SeekUpToTheLengthOnly) {
    ChunkStream s;
    StreamReset(&s, 20480, 2);
    std::vector<unsigned char> data(100, 7);
    StreamWrite(&s, data.data(), data.size(), 0);
    EXPECT_EQ(StreamSeek(&s, 40, 1), 1);
    // The length itself is a valid position, since that is where the next write extends the
    // stream; one byte further is refused.
    EXPECT_EQ(StreamSeek(&s, 100, 0), 1);
    EXPECT_EQ(StreamSeek(&s, 101, 0), -1);
    EXPECT_EQ(s.positions[0], 100u); // unchanged by the failed seek
    EXPECT_EQ(s.positions[1], 40u);  // cursors keep their own positions
}

TEST(StreamTest, AWholeChunkWriteOpensTheNextChunk) {
    ChunkStream s;
    StreamReset(&s, 20480, 1);
    std::vector<unsigned char> data(20480, 1);
    EXPECT_EQ(StreamWrite(&s, data.data(), data.size(), 0), 1);
    EXPECT_EQ(s.length, 20480u);
    // The second chunk is opened as soon as the first is full, so the position at the length has a
    // chunk to write into.
    EXPECT_EQ(s.chunks.size(), 2u);
    EXPECT_EQ(s.positions[0], 20480u); // offset 0 of the second chunk
}

TEST(StreamTest, RunsStraddlingChunksReadBackWhole) {
    ChunkStream s;
    StreamReset(&s, 64, 1); // small chunks so that runs cross several
    std::vector<unsigned char> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    StreamSeek(&s, 0, 0);
    StreamWrite(&s, data.data(), 10, 0);
    // This write covers 10 to 299 and crosses the chunk ends at 64, 128, 192 and 256.
    StreamWrite(&s, data.data() + 10, 290, 0);
    EXPECT_EQ(s.length, 300u);
    std::vector<unsigned char> back(300);
    StreamSeek(&s, 0, 0);
    EXPECT_EQ(StreamRead(&s, back.data(), 300, 0), 300);
    EXPECT_EQ(back, data);
    unsigned char patch[80] = {};
    StreamSeek(&s, 50, 0);
    // The patch covers 50 to 129, across the ends at 64 and 128.
    StreamWrite(&s, patch, sizeof patch, 0); // overwriting keeps the length
    EXPECT_EQ(s.length, 300u);
    StreamSeek(&s, 48, 0);
    StreamRead(&s, back.data(), 84, 0);
    // The read starts at 48, so index 2 is the first patched byte, index 81 the last (129), and
    // indexes 0 and 82 are untouched neighbours.
    EXPECT_EQ(back[0], data[48]);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[81], 0);
    EXPECT_EQ(back[82], data[130]);
}

TEST(StreamTest, AWriteViewStaysInsideOneChunkAndCoversItsBytes) {
    ChunkStream s;
    StreamReset(&s, 64, 1);
    std::vector<unsigned char> data(40, 3);
    StreamWrite(&s, data.data(), data.size(), 0);
    // A view is refused when it starts beyond the length or reaches the chunk's end: 40 + 24 = 64
    // is refused, 40 + 23 = 63 is given.
    struct Case {
        const char* what;
        std::size_t position, count;
        bool given;
    } const cases[] = {
        {"beyond the length", 41, 4, false},         {"ending at the chunk end", 40, 24, false},
        {"across the chunk end", 30, 40, false},     {"inside the data", 8, 16, true},
        {"extending from the length", 40, 23, true},
    };
    for (const Case& c : cases) {
        std::size_t before = s.length;
        unsigned char* place = StreamWriteView(&s, c.position, c.count);
        EXPECT_EQ(place != nullptr, c.given) << c.what;
        // A granted view lengthens the stream at once, before the caller has filled the bytes; the
        // last case takes it from 40 to 63. A refused one leaves the length alone.
        EXPECT_EQ(s.length, c.given ? std::max(before, c.position + c.count) : before) << c.what;
        if (place != nullptr) {
            EXPECT_EQ(place, s.chunks[0].get() + c.position) << c.what;
        }
    }
    EXPECT_EQ(s.chunks.size(), 1u);
    // A StreamWrite through cursor 0 would therefore still start at 40, not behind the bytes of
    // the view.
    EXPECT_EQ(s.positions[0], 40u); // no cursor moves
}

// A write ending one byte before a chunk's end is done in one piece; one
// ending at the end opens the next chunk; both read back whole.
TEST(StreamTest, WritesUpToAChunkEndReadBack) {
    ChunkStream s;
    StreamReset(&s, 64, 1);
    // The three writes cover 0 to 62, then byte 63 alone, then 64 to 127.
    std::vector<unsigned char> a(63, 1), b(1, 2), c(64, 3), back(128);
    StreamWrite(&s, a.data(), a.size(), 0);
    EXPECT_EQ(s.chunks.size(), 1u);
    StreamWrite(&s, b.data(), b.size(), 0);
    EXPECT_EQ(s.chunks.size(), 2u);
    StreamWrite(&s, c.data(), c.size(), 0);
    EXPECT_EQ(s.chunks.size(), 3u);
    EXPECT_EQ(s.length, 128u);
    StreamPeek(&s, 0, back.data(), back.size());
    EXPECT_EQ(back[62], 1);
    EXPECT_EQ(back[63], 2);
    EXPECT_EQ(back[64], 3);
    EXPECT_EQ(back[127], 3);
    StreamSeek(&s, 60, 0);
    StreamZero(&s, 2, 0); // inside one chunk
    // Reading from 59 shows the two zeroed bytes, 60 and 61, with a kept neighbour on either side.
    StreamPeek(&s, 59, back.data(), 4);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[3], 1);
}

// These tests drive the store alone, so the indexes do not hold its records.
class StoreTest : public TableTest {
  protected:
    StoreTest() { check = false; }
};

TEST_F(StoreTest, HeaderAndDescriptorsAreLaidOutExactly) {
    Create(kBinPackFields, kBinPackKeys);
    // The fixed part takes 128 bytes and each field's descriptor 50, so two fields give 128 + 2 x
    // 50 = 228, where the first record starts.
    EXPECT_EQ(table->recordHeader.headerLength, 228);
    EXPECT_EQ(table->recordHeader.nextRecord, 1u);
    EXPECT_EQ(table->records.length, 228u);
    std::vector<unsigned char> h(228);
    StreamPeek(&table->records, 0, h.data(), h.size());
    EXPECT_EQ(GetU32(h.data()), 0u);
    EXPECT_EQ(GetU32(h.data() + 4), 1u);
    EXPECT_EQ(GetU16(h.data() + 8), 75);
    EXPECT_EQ(GetU16(h.data() + 12), 228);
    EXPECT_EQ(GetU32(h.data() + 14), 0u);
    for (int i = 18; i < 128; ++i) ASSERT_EQ(h[i], 0) << i;
    const unsigned char* d = h.data() + 178; // second descriptor
    // The name is filled up with NULs to 30 bytes. The numbers behind it start at odd offsets, so
    // they are read bytewise with GetU16 and not through a struct laid over the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 6), "PackNo");
    for (int i = 6; i < 30; ++i) ASSERT_EQ(d[i], 0) << i;
    EXPECT_EQ(d[30], 'C');
    EXPECT_EQ(GetU16(d + 31), 50);
    EXPECT_EQ(GetU16(d + 33), 25);
    EXPECT_EQ(GetU16(d + 35), 0);
    EXPECT_EQ(GetU16(d + 37), 1);
}

TEST_F(StoreTest, RecordsSitAtTheirOffsets) {
    Create(kBinPackFields, kBinPackKeys);
    std::vector<unsigned char> a(75, 'a'), b(75, 'b');
    EXPECT_EQ(StoreAppendRecord(table, a.data(), 0), 1u);
    EXPECT_EQ(StoreAppendRecord(table, b.data(), 0), 2u);
    unsigned char c = 0;
    StreamPeek(&table->records, 228, &c, 1);
    EXPECT_EQ(c, 'a');
    // Record 2 starts at 228 + 75 = 303.
    StreamPeek(&table->records, 303, &c, 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(table->recordHeader.liveCount, 2u);
    // The header in the stream keeps its first values.
    unsigned char next[4];
    StreamPeek(&table->records, 4, next, 4);
    // Current counts have to come from table->recordHeader; these bytes still say 1 after two
    // appends.
    EXPECT_EQ(GetU32(next), 1u);
}

// Blanking fills a record with zero bytes and lowers liveCount, but its number is not given out
// again, even when it was the last one.
TEST_F(StoreTest, BlankingKeepsTheNumberUsed) {
    Create(kBinPackFields, kBinPackKeys);
    std::vector<unsigned char> a(75, 'a'), out(75, 'x');
    EXPECT_EQ(StoreAppendRecord(table, a.data(), 0), 1u);
    EXPECT_EQ(StoreBlankRecord(table, 1, 0), 1);
    EXPECT_EQ(table->recordHeader.liveCount, 0u);
    EXPECT_EQ(StoreAppendRecord(table, a.data(), 0), 2u);
    EXPECT_EQ(StoreBlankRecord(table, 2, 0), 1);
    EXPECT_EQ(table->recordHeader.nextRecord, 3u);
    // A blanked record still reads with result 1, so the result alone does not tell whether a
    // record is live.
    EXPECT_EQ(StoreReadRecord(table, 1, out.data(), 0), 1);
    EXPECT_EQ(out, std::vector<unsigned char>(75, 0));
}

TEST_F(StoreTest, RecordNumberBounds) {
    Create(kBinPackFields, kBinPackKeys);
    std::vector<unsigned char> a(75, 'a'), out(75);
    StoreAppendRecord(table, a.data(), 0);
    // The calls run in order while the array is built, all against a table of one record. Reading
    // and blanking accept numbers below nextRecord, while writing also accepts nextRecord itself.
    struct Case {
        const char* what;
        int result;
    } const cases[] = {
        {"read next", StoreReadRecord(table, 2, out.data(), 0)},
        {"blank next", StoreBlankRecord(table, 2, 0)},
        {"write beyond next", StoreWriteRecord(table, 3, a.data(), 0)},
        {"read zero", StoreReadRecord(table, 0, out.data(), 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    std::vector<unsigned char> zero(75, 0);
    EXPECT_EQ(StoreWriteRecord(table, 2, zero.data(), 0), 1); // one past the last
    EXPECT_EQ(table->records.length, 228u + 150u);
}

TEST_F(StoreTest, ARecordAcrossTwoChunksReadsBackWhole) {
    Create(kBinPackFields, kBinPackKeys);
    // Record n straddles the first chunk end when 228 + (n - 1) x 75 < 20480 < that + 75.
    std::uint32_t straddling = (20480 - 228) / 75 + 1;
    std::vector<unsigned char> r(75);
    for (std::uint32_t n = 1; n <= straddling; ++n) {
        // Neighbouring records and bytes differ, so a piece read from the wrong place shows. After
        // the loop r still holds the straddling record.
        for (int i = 0; i < 75; ++i) r[i] = static_cast<unsigned char>(n + i);
        ASSERT_EQ(StoreAppendRecord(table, r.data(), 0), n);
    }
    std::vector<unsigned char> back(75);
    ASSERT_EQ(StoreReadRecord(table, straddling, back.data(), 0), 1);
    EXPECT_EQ(back, r);
}

// Appending in place after a write one past the last record still gives the
// next number its own position, as StoreAppendRecord does.
TEST_F(StoreTest, AnAppendInPlaceTakesTheNextNumbersPlace) {
    Create(kBinPackFields, kBinPackKeys);
    std::vector<unsigned char> a(75, 'a'), z(75, 'z'), back(75);
    ASSERT_EQ(StoreAppendRecord(table, a.data(), 0), 1u);
    ASSERT_EQ(StoreWriteRecord(table, 2, z.data(), 0), 1); // one past the last
    std::uint32_t n = 0;
    // The earlier write already stretched the stream to 378 without using up number 2. The place
    // must come from the record number, 303; taken from the stream's length, it would leave the
    // 'z' bytes standing as record 2.
    unsigned char* place = StoreAppendInPlace(table, &n);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(table->recordHeader.liveCount, 2u);
    // The number and the live count have already moved on when the pointer is returned, so the
    // caller must fill all 75 bytes.
    std::memset(place, 'b', 75);
    ASSERT_EQ(StoreReadRecord(table, 2, back.data(), 0), 1);
    EXPECT_EQ(back, std::vector<unsigned char>(75, 'b'));
    EXPECT_EQ(StoreRecordView(table, 2), place);
    EXPECT_EQ(StoreRecordView(table, 3), nullptr); // not a record
    EXPECT_EQ(StoreRecordView(table, 0), nullptr);
}

// The record that would lie across the first chunk end is refused in place
// and appended through the stream instead.
TEST_F(StoreTest, NoAppendInPlaceAcrossAChunkEnd) {
    Create(kBinPackFields, kBinPackKeys);
    std::uint32_t straddling = (20480 - 228) / 75 + 1;
    std::vector<unsigned char> r(75, 'r');
    // Records 1 to 270 fit, the last one ending at 20478, two bytes short of the chunk's end.
    for (std::uint32_t n = 1; n < straddling; ++n) {
        std::uint32_t got = 0;
        unsigned char* place = StoreAppendInPlace(table, &got);
        ASSERT_NE(place, nullptr) << n;
        ASSERT_EQ(got, n);
        std::memcpy(place, r.data(), r.size());
    }
    std::uint32_t got = 0;
    EXPECT_EQ(StoreAppendInPlace(table, &got), nullptr);
    // The refusal uses up no number, so StoreAppendRecord can take the same one, 271.
    EXPECT_EQ(table->recordHeader.nextRecord, straddling);
    EXPECT_EQ(StoreAppendRecord(table, r.data(), 0), straddling);
    // The record exists but does not lie in one piece. A null view therefore does not prove that a
    // number is unused, and such a record has to be read with StoreReadRecord.
    EXPECT_EQ(StoreRecordView(table, straddling), nullptr);
    EXPECT_EQ(table->records.length, 228u + 75u * straddling);
}
