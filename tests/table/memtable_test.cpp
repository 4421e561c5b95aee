// The table operations' results, status codes and cursor rules.
#include "tabletest.h"

class MemTableTest : public TableTest {
  protected:
    // Key 1 is bin plus pack and must be unique; key 2 is the pack alone and may repeat.
    void SetUp() override { Create(kBinPackFields, kBinPackKeys); }

    int Add(const char* bin, const char* pack, int* status = nullptr) {
        std::string r = Slotted(kBinPackFields, {bin, pack});
        return TableAdd(table, r.data(), 0, status);
    }
    // Builds the 75-byte value of key 1, each part padded to its field width. An empty pack gives
    // blanks, which sort before any printable pack of the same bin.
    static std::string Key1(const char* bin, const char* pack) {
        return Fit(bin, 50) + Fit(pack, 25);
    }
    static std::string Bin(const std::string& out) { return SlotText(kBinPackFields, out, 0); }
    // Compares the whole slotted buffer, so even one byte left from an earlier record counts as
    // not blank.
    static bool IsBlank(const std::string& out) { return out == Slotted(kBinPackFields, {"", ""}); }
};

TEST_F(MemTableTest, AFreshTableAnswersBlank) {
    std::string key = Key1("B1", "P1");
    struct Case {
        const char* what;
        int result, status;
        // Result and status start at 0, which none of the calls should give here, so a call that
        // fails to set them is noticed.
        std::string out;
    } cases[] = {{"find", 0, 0, Out()},
                 {"seek", 0, 0, Out()},
                 {"first", 0, 0, Out()},
                 {"next", 0, 0, Out()},
                 {"current", 0, 0, Out()}};
    cases[0].result = TableFind(table, 1, key.data(), cases[0].out.data(), 0, &cases[0].status);
    cases[1].result = TableSeek(table, 1, key.data(), cases[1].out.data(), 0, &cases[1].status);
    cases[2].result = TableFirst(table, 1, cases[2].out.data(), 0, &cases[2].status);
    cases[3].result = TableNext(table, 1, cases[3].out.data(), 0, &cases[3].status);
    cases[4].result = TableCurrent(table, 1, cases[4].out.data(), 0, &cases[4].status);
    // In the order of the cases: first and next report 3, while find, seek and current report 1.
    const int statuses[] = {1, 1, 3, 3, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cases[i].result, -1) << cases[i].what;
        EXPECT_EQ(cases[i].status, statuses[i]) << cases[i].what;
        EXPECT_TRUE(IsBlank(cases[i].out)) << cases[i].what;
    }
    int status = 0;
    std::string r = Slotted(kBinPackFields, {"B", "P"});
    EXPECT_EQ(TableUpdate(table, r.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNoCurrent);
}

TEST_F(MemTableTest, ADuplicateKeyOneIsRefusedAndNotWalked) {
    int status = 0;
    ASSERT_EQ(Add("B1", "P1", &status), 1);
    EXPECT_EQ(status, TableStatusDone);
    EXPECT_EQ(Add("B1", "P1", &status), -1);
    EXPECT_EQ(status, TableStatusDuplicate);
    ASSERT_EQ(Add("B2", "P1"), 1);
    // B1 took record 1, the refused add 2 and B2 3, so the next number is 4. The walk below still
    // meets only the two stored records.
    EXPECT_EQ(table->recordHeader.nextRecord, 4u); // record 2 stays used
    std::string out = Out();
    int walked = 0;
    for (int r = TableFirst(table, 1, out.data(), 0, nullptr); r == 1;
         r = TableNext(table, 1, out.data(), 0, nullptr))
        ++walked;
    EXPECT_EQ(walked, 2);
}

TEST_F(MemTableTest, EqualKeyTwoValuesFindTheLastAddedFirst) {
    ASSERT_EQ(Add("B1", "P1"), 1);
    ASSERT_EQ(Add("B2", "P1"), 1);
    std::string out = Out(), pack = Fit("P1", 25);
    int status = 0;
    ASSERT_EQ(TableFind(table, 2, pack.data(), out.data(), 0, &status), 1);
    EXPECT_EQ(status, TableStatusDone);
    EXPECT_EQ(Bin(out), Fit("B2", 50));
    ASSERT_EQ(TableNext(table, 2, out.data(), 0, &status), 1);
    EXPECT_EQ(Bin(out), Fit("B1", 50));
}

TEST_F(MemTableTest, SeekFindsTheNextGreaterValueOrNone) {
    for (const char* bin : {"B1", "B3", "B5"}) ASSERT_EQ(Add(bin, "P"), 1);
    std::string out = Out();
    int status = 0;
    // B2 with a blank pack falls between the stored B1 and B3. Find insists on an equal value and
    // blanks the output; seek accepts the next greater one.
    std::string between = Key1("B2", "");
    EXPECT_EQ(TableFind(table, 1, between.data(), out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNotFound);
    EXPECT_TRUE(IsBlank(out));
    EXPECT_EQ(TableSeek(table, 1, between.data(), out.data(), 0, &status), 1);
    EXPECT_EQ(status, TableStatusDone);
    EXPECT_EQ(Bin(out), Fit("B3", 50));
    std::string beyond = Key1("B9", "");
    EXPECT_EQ(TableSeek(table, 1, beyond.data(), out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNotFound);
    EXPECT_TRUE(IsBlank(out));
    // The failed seek left the cursor beyond the last value, so there is nothing to step to.
    EXPECT_EQ(TableNext(table, 1, out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNoMore);
}

TEST_F(MemTableTest, NextAfterTheLastStaysOnTheLast) {
    for (const char* bin : {"B1", "B2"}) ASSERT_EQ(Add(bin, "P"), 1);
    std::string out = Out();
    int status = 0;
    ASSERT_EQ(TableFirst(table, 1, out.data(), 0, &status), 1);
    ASSERT_EQ(TableNext(table, 1, out.data(), 0, &status), 1);
    // Two rounds show that a failed step does not move the cursor: the second gives the same
    // answer, and current still fetches B2 although the output was blanked.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(TableNext(table, 1, out.data(), 0, &status), -1);
        EXPECT_EQ(status, TableStatusNoMore);
        EXPECT_TRUE(IsBlank(out));
    }
    ASSERT_EQ(TableCurrent(table, 1, out.data(), 0, &status), 1);
    EXPECT_EQ(Bin(out), Fit("B2", 50));
}

TEST_F(MemTableTest, CursorFiveActsAsCursorZero) {
    ASSERT_EQ(Add("B1", "P"), 1);
    std::string out = Out();
    int status = 0;
    ASSERT_EQ(TableFirst(table, 1, out.data(), 5, &status), 1);
    // An add does not change the current record, so this 1 can only come from the fetch made
    // through cursor 5.
    EXPECT_EQ(table->cursors[0].current, 1u);
    ASSERT_EQ(TableNext(table, 1, out.data(), 0, &status), -1); // same position
    ASSERT_EQ(TableCurrent(table, 1, out.data(), -1, &status), 1);
    EXPECT_EQ(Bin(out), Fit("B1", 50));
}

TEST_F(MemTableTest, KeyNumbersOutsideTheKeysFindNothing) {
    ASSERT_EQ(Add("B1", "P"), 1);
    // 75 blanks cover the longest key of this table, key 1.
    std::string out = Out(), key(75, ' ');
    int status = 0;
    // The table has two keys, so 3 is just past the end and 0 just before the start. Each call
    // reports its ordinary failure status: not found for find, no more for first.
    EXPECT_EQ(TableFind(table, 3, key.data(), out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNotFound);
    EXPECT_EQ(TableFirst(table, 0, out.data(), 0, &status), -1);
    EXPECT_EQ(status, TableStatusNoMore);
    EXPECT_TRUE(IsBlank(out));
}

// A table whose non-key field can be rewritten.
class UpdateTest : public TableTest {
  protected:
    static constexpr FieldDef kFields[] = {
        {6, "Code", 'C', 0, 1}, {8, "Note", 'C', 0, 1}, {0, nullptr, 0, 0, 0}};
    static constexpr KeyDef kKeys[] = {{{"Code"}}, {{nullptr}}};
    void SetUp() override { Create(kFields, kKeys); }
    void Add(const char* code, const char* note) {
        std::string r = Slotted(kFields, {code, note});
        ASSERT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
    }
    // Looks the record up with a find, which makes it the current record of cursor 0. It must
    // therefore come after the update under test, not between the fetch and the update.
    std::string Note(const char* code) {
        std::string out(table->schema.slottedLength, 'x'), key = Fit(code, 6);
        EXPECT_EQ(TableFind(table, 1, key.data(), out.data(), 0, nullptr), 1);
        return SlotText(kFields, out, 1);
    }
};

TEST_F(UpdateTest, UpdateAfterAFailedFindOrAnAddRewritesTheEarlierFetch) {
    Add("A", "one");
    Add("B", "two");
    std::string out(table->schema.slottedLength, 'x'), a = Fit("A", 6), z = Fit("Z", 6);
    // This successful fetch makes A the current record. Neither the failed find of Z nor the add
    // of C replaces it, so the update goes to A.
    ASSERT_EQ(TableFind(table, 1, a.data(), out.data(), 0, nullptr), 1);
    ASSERT_EQ(TableFind(table, 1, z.data(), out.data(), 0, nullptr), -1);
    Add("C", "three");
    std::string r = Slotted(kFields, {"A", "changed"});
    int status = 0;
    ASSERT_EQ(TableUpdate(table, r.data(), 0, &status), 1);
    EXPECT_EQ(status, TableStatusDone);
    EXPECT_EQ(Note("A"), Fit("changed", 8));
    // C was added last and B was never fetched; both must keep their notes, which shows that the
    // update touched A alone.
    EXPECT_EQ(Note("C"), Fit("three", 8));
    EXPECT_EQ(Note("B"), Fit("two", 8));
}

// Every cursor of a table with several gets its own record buffer and
// positions; the object can be released and created again with a new schema.
TEST(MemTableLifeTest, CursorsAreApartAndATableObjectCanBeReused) {
    MemTable* table = new MemTable;
    // The 2 asks for two cursors, 0 and 1. The status pointer may be null, as it is in most calls
    // here.
    TableCreate(table, kBinPackFields, kBinPackKeys, 20480, 4096, 2, nullptr);
    for (const char* bin : {"B1", "B2"}) {
        std::string r = Slotted(kBinPackFields, {bin, "P"});
        ASSERT_EQ(TableAdd(table, r.data(), 1, nullptr), 1);
    }
    // The slotted record takes 77 bytes: 50 and 25 for the fields and two more for the layout.
    std::string out(77, 'x');
    ASSERT_EQ(TableFirst(table, 1, out.data(), 0, nullptr), 1);
    ASSERT_EQ(TableFirst(table, 1, out.data(), 1, nullptr), 1);
    // Only cursor 1 steps on. Cursor 0 has to stay on record 1, which it would not do if the two
    // shared a position.
    ASSERT_EQ(TableNext(table, 1, out.data(), 1, nullptr), 1);
    EXPECT_EQ(table->cursors[0].current, 1u);
    EXPECT_EQ(table->cursors[1].current, 2u);
    TableRelease(table);

    int status = 0;
    // TableRelease gives up the table's contents but not the MemTable object, so the same object
    // can be created again. Record numbers start over at 1, and the field count and record length
    // follow the new schema.
    TableCreate(table, kCodeFields, kCodeKeys, 20480, 4096, 1, &status);
    EXPECT_EQ(status, TableStatusDone);
    EXPECT_EQ(table->schema.fieldCount, 2);
    EXPECT_EQ(table->schema.recordLength, 29);
    EXPECT_EQ(table->recordHeader.nextRecord, 1u);
    std::string r = Slotted(kCodeFields, {"K", "v"});
    EXPECT_EQ(TableAdd(table, r.data(), 0, nullptr), 1);
    std::string problem;
    EXPECT_TRUE(TableCheck(table, &problem)) << problem;
    // Release comes before delete, since the object was allocated separately by the test.
    TableRelease(table);
    delete table;
}
