// The weight rule and the counters of Packs For Dispatch: decimal weights
// that reach the requirement exactly, and the running sums checked against
// the walk over every loaded pack after every step of long random sessions.
#include "device_files.h"
#include "dock_person.h"

#include "app/appcontext.h"
#include "display/headless.h"
#include "forms/scanform.h"
#include "modes/dispatch.h"
#include "resources/resource.h"
#include "testhooks.h"
#include "util/amount_exact.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>

using ::testing::ElementsAreArray;

namespace {

const int kCounterIds[8] = {IDC_TOTAL_PACKS,  IDC_LOC_PACKS,  IDC_MAT_PACKS,  IDC_REQ_PACKS,
                            IDC_TOTAL_WEIGHT, IDC_LOC_WEIGHT, IDC_MAT_WEIGHT, IDC_REQ_WEIGHT};

class DispatchCountersTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { DockDeviceOpen(); }
    static void TearDownTestSuite() { DockDeviceClose(); }
    void SetUp() override { DeviceFilesRemove({"book.txt", "data.txt"}); }
    void TearDown() override { OstraFaultSet(nullptr); }
};

// --- the weight rule on decimal weights ---

struct WeightCase {
    const char* name;
    const char* required;             // the requirement line's weight cell
    std::vector<const char*> weights; // the packs' weight cells, scanned in order
    std::vector<bool> accepted;       // whether each scan is accepted
    const char* matWeight;            // Mat weight shown at the end
};

void PrintTo(const WeightCase& c, std::ostream* out) {
    *out << c.name;
}

class DispatchWeightTest : public DispatchCountersTest,
                           public ::testing::WithParamInterface<WeightCase> {};

// The packs are scanned one after the other against one requirement; a pack
// that brings the loaded weight exactly to it passes, anything over is
// refused, whatever the decimals and however the cells are written.
TEST_P(DispatchWeightTest, ExactlyTheRequirementPassesAndMoreIsRefused) {
    const WeightCase& c = GetParam();
    std::string book = std::string(",MAT1,B1,G1,") + c.required + ",\n";
    for (size_t i = 0; i < c.weights.size(); ++i) {
        book += "P" + std::to_string(i) + ",MAT1,B1,G1," + c.weights[i] + ",\n";
    }
    DeviceFileWrite("book.txt", book);
    DockPerson person;
    std::vector<std::string> expected;
    std::string data;
    for (size_t i = 0; i < c.weights.size(); ++i) {
        person.Scan("P" + std::to_string(i));
        if (c.accepted[i]) {
            expected.push_back("accept");
            data += "P" + std::to_string(i) + ", \r\n";
        } else {
            person.Answer(IDOK);
            expected.push_back("refuse");
            expected.push_back("box Loading exceeds requirement");
        }
    }
    person.Tap(IDC_LOCATION).Press(VK_RETURN).Look([&c] {
        EXPECT_EQ(DockFieldText(IDC_MAT_WEIGHT), c.matWeight);
    });
    EXPECT_THAT(person.Run(StartDispatchForm), ElementsAreArray(expected));
    EXPECT_EQ(DeviceFileRead("data.txt"), data);
}

INSTANTIATE_TEST_SUITE_P(
    Decimals, DispatchWeightTest,
    ::testing::Values(
        WeightCase{"OneDecimal", "100", {"24.3", "25.1", "25.2", "25.4"}, {1, 1, 1, 1}, "  100"},
        WeightCase{"OneDecimalJustOver", "100", {"24.3", "25.1", "25.2", "25.5", "25.4"},
                   {1, 1, 1, 0, 1}, "  100"},
        WeightCase{"Tenths", "1", {"0.1", "0.2", "0.7", "0.1"}, {1, 1, 1, 0}, "    1"},
        WeightCase{"TwoDecimals", "100", {"33.33", "33.33", "33.35", "33.34"}, {1, 1, 0, 1},
                   "  100"},
        WeightCase{"TwoDecimalsJustOver", "100", {"10.01", "20.02", "69.98", "69.97"},
                   {1, 1, 0, 1}, "  100"},
        WeightCase{"ThreeDecimals", "100", {"12.345", "0.655", "87", "0.001"}, {1, 1, 1, 0},
                   "  100"},
        WeightCase{"ThreeDecimalsJustOver", "100", {"0.001", "0.002", "99.998", "99.997"},
                   {1, 1, 0, 1}, "  100"},
        // The required weight is kept rounded: 99.5 is 100, 99.4 is 99.
        WeightCase{"RequirementRoundedUp", "99.5", {"24.3", "25.1", "25.2", "25.4"},
                   {1, 1, 1, 1}, "  100"},
        WeightCase{"RequirementRoundedDown", "99.4", {"24.3", "25.1", "25.2", "25.4", "24.4"},
                   {1, 1, 1, 0, 1}, "   99"},
        // A requirement above zero is a limit, also one that rounds to 0:
        // it limits at its exact value. Only 0 itself is no requirement.
        WeightCase{"RequirementUnderAHalf", "0.4", {"0.3", "0.3", "0.1", "0.01"}, {1, 0, 1, 0},
                   "    0"},
        WeightCase{"RequirementJustUnderAHalf", "0.49999", {"0.3", "0.19999", "0.00001"},
                   {1, 1, 0}, "    0"},
        WeightCase{"RequirementInTheLastDigit", "0.00000001", {"0.00000001", "0.00000001"},
                   {1, 0}, "    0"},
        WeightCase{"RequirementOfAHalf", "0.5", {"0.3", "0.3", "0.3", "0.2", "0.1"},
                   {1, 1, 1, 0, 1}, "    1"},
        WeightCase{"NoRequirement", "0", {"0.3", "0.3", "0.3", "0.3", "0.3"}, {1, 1, 1, 1, 1},
                   "    2"},
        // Cells as a host may write them: padded, quoted, with a
        // unit after the digits.
        WeightCase{"CellsAsWritten", "100", {" 24.3", "25.1    ", "\"25.2\"", "25.4kg"},
                   {1, 1, 1, 1}, "  100"},
        // A blank or unreadable weight weighs 0; a '(' makes it negative.
        WeightCase{"BlankAndMalformed", "100", {"60", "", "abc", "40", "0.001"},
                   {1, 1, 1, 1, 0}, "  100"},
        WeightCase{"Negative", "100", {"60", "45", "(5", "45"}, {1, 0, 1, 1}, "  100"},
        WeightCase{"TwoPoints", "2", {"1.2.3", "0.8", "0.1"}, {1, 1, 0}, "    2"}),
    [](const ::testing::TestParamInfo<WeightCase>& info) { return info.param.name; });

// --- the running sums against the walk ---

// What a random session can type into Location, and the location texts the
// counters are checked for (each 2 characters, as a loaded record holds it).
const char* const kTypedLocations[] = {"A1", "B2", "C3", "", " 1", "A", "ABC", "A,", "1 "};
const char* const kLocations[] = {"A1", "B2", "C3", "  ", " 1", "1 ", "A ", "AB"};

// The booking of a session: requirements 0 to 3, a repeated line (serial 4,
// held by no pack), packs of material 5 above its requirement line (serial 5,
// so those above have none) and of a material without requirement.
const char* const kWeights[] = {"0.1",  "0.2",    "0.7",   "24.3", "25.1", "25.2", "25.4",
                                "12.345", "0.655", "3.33", "33.34", " 5",  "7.5    ", "",
                                "abc",  "(2.5",   "1,0.5", "0.001", "9.999", "1.2.3"};
const char* const kRequirements[] = {",MAT0,B0,G0,60,",  ",MAT1,B1,G1,100.4,", ",MAT2,B2,G2,0,",
                                     ",MAT3,B3,G3,35.5,", ",MAT0,B0,G0,500,"};
const char* const kMaterials[] = {"MAT0,B0,G0", "MAT1,B1,G1", "MAT2,B2,G2", "MAT3,B3,G3",
                                  "MAT5,B5,G5", "MATX,BX,GX"};
const char* const kSerials[] = {"00000", "00001", "00002", "00003", "00004", "00005", "000-1"};
enum { kPacks = 500, kActions = 700, kSessions = 4 };

std::string PackName(int i) {
    return "P" + std::to_string(i);
}

std::string MakeBooking(std::mt19937& random) {
    std::string book;
    for (const char* line : kRequirements) book += std::string(line) + "\n";
    for (int i = 0; i < kPacks; ++i) {
        if (i == kPacks / 2) book += ",MAT5,B5,G5,80,\n";
        book += PackName(i) + "," + kMaterials[random() % 6] + "," + kWeights[random() % 20] +
                ",\n";
    }
    return book;
}

// Packs loaded before: some twice (counted once), some outside the booking.
std::string MakeResults(std::mt19937& random) {
    std::string data;
    for (int i = 0; i < 40; ++i) {
        std::string pack = i % 10 == 9 ? "X" + std::to_string(i) : PackName(random() % kPacks);
        data += pack + "," + kLocations[random() % 8] + "\r\n";
    }
    return data;
}

std::string Describe(const DispatchCounts& c) {
    auto tally = [](const DispatchTally& t) {
        return std::to_string(t.count) + "/" + FormatAmountUnits(t.weight, 20, 9);
    };
    return "total " + tally(c.total) + " loc " + tally(c.location) + " mat " +
           tally(c.requirement);
}

bool SameCounts(const DispatchCounts& a, const DispatchCounts& b) {
    auto same = [](const DispatchTally& x, const DispatchTally& y) {
        return x.count == y.count && x.weight == y.weight;
    };
    return same(a.total, b.total) && same(a.location, b.location) &&
           same(a.requirement, b.requirement);
}

std::array<std::string, 8> ShownCounters() {
    std::array<std::string, 8> shown;
    for (int i = 0; i < 8; ++i) shown[i] = DockFieldText(kCounterIds[i]);
    return shown;
}

// The eight fields as a recount without candidate shows the walk's counts.
std::array<std::string, 8> RecountShown(const DispatchCounts& c) {
    return {FormatAmountUnits(static_cast<AmountUnits>(c.total.count) * 1000000000, 5, 0),
            FormatAmountUnits(static_cast<AmountUnits>(c.location.count) * 1000000000, 5, 0),
            FormatAmountUnits(static_cast<AmountUnits>(c.requirement.count) * 1000000000, 5, 0),
            "    0",
            FormatAmountUnits(c.total.weight, 5, 0),
            FormatAmountUnits(c.location.weight, 5, 0),
            FormatAmountUnits(c.requirement.weight, 5, 0),
            "    0"};
}

enum ActionKind { kOpening, kScan, kRecount, kOther };

// One random session on the open form, played from the display's idle hook:
// each action is a short list of inputs; once an action has run to its end
// (every box answered) the counters are checked, then the next one starts.
struct RandomSession {
    std::mt19937* random;
    unsigned seed;
    int session;
    int actionsLeft;
    int actionNumber = 0;
    std::deque<std::function<int()>> inputs;
    ActionKind last = kOpening;
    std::array<std::string, 8> shownBefore;
    int loadedBefore = 0;
    bool failed = false;
    bool closing = false;
    OstraFault fault = {kOstraOpWrite, 1, kOstraFaultOnce, 112, 0};

    std::string Where() const {
        std::ostringstream out;
        out << "seed " << seed << " (DISPATCH_COUNTERS_SEED), session " << session << ", action "
            << actionNumber;
        return out.str();
    }

    void Fail(const std::string& what) {
        ADD_FAILURE() << what << " at " << Where();
        failed = true;
    }

    DispatchCounts Walk(ScanForm* form, const char* location, const char* serial) {
        DispatchCounts counts;
        DispatchCountsWalk(form, location, serial, &counts);
        return counts;
    }

    // The running sums equal the walk for every location and serial checked,
    // and for the form's own selection.
    void CheckSums(ScanForm* form) {
        char location[3];
        char serial[32];
        DispatchSelectionOfForm(form, location, serial);
        const int pairs = 8;
        for (int i = 0; i <= pairs && !failed; ++i) {
            const char* loc = i < pairs ? kLocations[i % 8] : location;
            const char* ser = i < pairs ? kSerials[i % 7] : serial;
            DispatchCounts sums;
            DispatchCountsFromSums(form, loc, ser, &sums);
            DispatchCounts walk = Walk(form, loc, ser);
            if (!SameCounts(sums, walk)) {
                Fail("sums " + Describe(sums) + " but walk " + Describe(walk) + " for '" + loc +
                     "' " + ser);
            }
        }
    }

    // What the fields show after the last action, from the walk.
    void CheckShown(ScanForm* form) {
        char location[3];
        char serial[32];
        DispatchSelectionOfForm(form, location, serial);
        DispatchCounts now = Walk(form, location, serial);
        std::array<std::string, 8> shown = ShownCounters();
        std::array<std::string, 8> recount = RecountShown(now);
        if (last == kOpening || last == kRecount) {
            if (shown != recount) Fail("a recount shows other counters than the walk");
        } else if (now.total.count == loadedBefore + 1) {
            // Accepted: Total and Loc (the pack's location is the field's now),
            // and Mat when the pack's requirement is shown.
            std::vector<int> compared = {0, 1, 4, 5};
            char material[256];
            if (!std::string(GetFieldText(form, IDC_MATERIAL, material)).empty() &&
                material[0] != ' ') {
                compared.insert(compared.end(), {2, 6});
            }
            for (int i : compared) {
                if (shown[i] != recount[i]) {
                    Fail("after an accepted pack field " + std::to_string(kCounterIds[i]) +
                         " shows '" + shown[i] + "', the walk '" + recount[i] + "'");
                }
            }
        } else if (now.total.count != loadedBefore) {
            Fail("the loaded packs went from " + std::to_string(loadedBefore) + " to " +
                 std::to_string(now.total.count) + " in one action");
        } else if (shown != shownBefore) {
            Fail("an action that loaded nothing changed the counters");
        }
        loadedBefore = now.total.count;
        shownBefore = shown;
    }

    void Input(std::function<int()> input) { inputs.push_back(std::move(input)); }

    void Replace(int control, const std::string& text, int backspaces) {
        Input([control] { return HeadlessTap(control); });
        Input([] { return HeadlessPress(VK_END); });
        for (int i = 0; i < backspaces; ++i) Input([] { return HeadlessPress(VK_BACK); });
        std::u16string wide(text.begin(), text.end());
        if (!wide.empty()) Input([wide] { return HeadlessType(wide.c_str()); });
    }

    std::string RandomPack() {
        int pick = static_cast<int>((*random)() % 20);
        return pick == 0 ? "X" + std::to_string((*random)() % 50) : PackName((*random)() % kPacks);
    }

    void NextAction() {
        int pick = static_cast<int>((*random)() % 100);
        last = kOther;
        if (pick < 50) {
            std::string pack = RandomPack();
            Input([pack] { return InputScanTrigger(pack.data(), static_cast<int>(pack.size())); });
            last = kScan;
        } else if (pick < 58) {
            Replace(IDC_PACK_NO, RandomPack(), 30);
            Input([] { return HeadlessPress(VK_RETURN); });
            last = kScan;
        } else if (pick < 62) {
            // The next write fails: the pack is refused and counted nowhere.
            OstraFaultSet(&fault);
            std::string pack = PackName((*random)() % kPacks);
            Input([pack] { return InputScanTrigger(pack.data(), static_cast<int>(pack.size())); });
            last = kScan;
        } else if (pick < 76) {
            Replace(IDC_LOCATION, kTypedLocations[(*random)() % 9], 4);
        } else if (pick < 90) {
            Input([] { return HeadlessTap(IDC_LOCATION); });
            Input([] { return HeadlessPress(VK_RETURN); });
            last = kRecount;
        } else {
            // Material, batch and grade of a requirement, of none, or blank.
            std::string cells = (*random)() % 5 == 0 ? ",," : kMaterials[(*random)() % 6];
            size_t first = cells.find(','), second = cells.find(',', first + 1);
            Replace(IDC_MATERIAL, cells.substr(0, first), 52);
            Replace(IDC_BATCH, cells.substr(first + 1, second - first - 1), 52);
            Replace(IDC_GRADE, cells.substr(second + 1), 52);
        }
    }

    int Idle() {
        ViewMessageBox box;
        if (HeadlessBox(&box)) return HeadlessAnswer(IDOK) ? HEADLESS_ACTED : HEADLESS_DONE;
        if (!inputs.empty()) {
            std::function<int()> input = std::move(inputs.front());
            inputs.pop_front();
            if (!input()) Fail("an input did not apply to the screen");
            return HEADLESS_ACTED;
        }
        if (closing) return HEADLESS_DONE;
        OstraFaultSet(nullptr);
        ScanForm* form = appContext.currentForm;
        if (form == nullptr) {
            Fail("the form is not open");
            return HEADLESS_DONE;
        }
        CheckSums(form);
        if (!failed) CheckShown(form);
        if (failed || actionsLeft-- == 0) {
            closing = true;
            return HeadlessCaptionClose() ? HEADLESS_ACTED : HEADLESS_DONE;
        }
        ++actionNumber;
        NextAction();
        return HEADLESS_ACTED;
    }

    static int IdleHook(void* user) { return static_cast<RandomSession*>(user)->Idle(); }
};

unsigned SessionSeed() {
    const char* given = std::getenv("DISPATCH_COUNTERS_SEED");
    return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device{}();
}

// Thousands of scans (booked, unbooked, typed, repeated, over the weight,
// failing to be written), locations and requirements typed, recounts, over
// several openings of the form on the same files: after every action the
// running sums equal the walk, and the fields show what the walk counts.
TEST_F(DispatchCountersTest, RunningSumsEqualTheWalkAfterEveryStep) {
    const unsigned seed = SessionSeed();
    std::mt19937 random(seed);
    DeviceFileWrite("book.txt", MakeBooking(random));
    DeviceFileWrite("data.txt", MakeResults(random));
    int actions = 0;
    std::map<std::string, int> outcomes;
    for (int session = 0; session < kSessions; ++session) {
        RandomSession run;
        run.random = &random;
        run.seed = seed;
        run.session = session;
        run.actionsLeft = kActions;
        HeadlessReset();
        HeadlessSetIdleHook(RandomSession::IdleHook, &run);
        StartDispatchForm();
        HeadlessSetIdleHook(nullptr, nullptr);
        OstraFaultSet(nullptr);
        ASSERT_FALSE(run.failed) << "seed " << seed;
        ASSERT_TRUE(run.closing) << "the form closed before the session ended, seed " << seed;
        actions += run.actionNumber;
        for (const DisplayEvent& event : HeadlessEvents()) {
            if (event.kind == DISPLAY_EVENT_BOX_SHOWN) {
                ++outcomes[std::string(event.detail.begin(), event.detail.end())];
            }
            if (event.kind == DISPLAY_EVENT_GOOD_READ) ++outcomes["signal"];
        }
    }
    EXPECT_EQ(actions, kSessions * kActions);
    // Every kind of refusal came up, and many packs were signalled.
    for (const char* box : {"Duplicate Pack", "Loading exceeds requirement",
                            "data.txt could not be written. Pack not loaded",
                            "Location may not hold a comma or a quote", "000-1"}) {
        EXPECT_GT(outcomes[box], 0) << box << ", seed " << seed;
    }
    EXPECT_GT(outcomes["signal"], 500) << "seed " << seed;
}

} // namespace
