// The stand-in scan library on its own, loaded with dlopen and given a host
// table of the test's: the framing of reads, the notification and the two
// API_GetBarData calls, the feedback, and reads from a FIFO one per line.
#include "../../drivers/serialreader.h"
#include "../../drivers/standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the host saw. Posts and the scanner's states come from the reader's
// thread too.
std::mutex hostLock;
std::condition_variable posted;
std::vector<std::pair<void*, unsigned>> posts;
std::vector<std::string> feedback;
std::vector<int> states;        // told to the host
std::vector<int> postedStates;  // posted to the window (message 32772)

const unsigned kDeviceMessage = 32772;

// While set, the host refuses notifications, as the platform does while the
// display holds the scanner.
bool refusing = false;

int HostPost(void* window, unsigned message, uintptr_t wParam, intptr_t) {
    std::lock_guard<std::mutex> hold(hostLock);
    if (refusing) return 0;
    if (message == kDeviceMessage) {
        postedStates.push_back(static_cast<int>(wParam));
        posted.notify_all();
        return 1;
    }
    posts.push_back({window, message});
    posted.notify_all();
    return 1;
}
void HostIndicator(int number, int state, const char* text) {
    feedback.push_back("indicator " + std::to_string(number) + " " + std::to_string(state) + " " +
                       text);
}
void HostVibrator(int value) {
    feedback.push_back("vibrator " + std::to_string(value));
}
void HostGoodRead(void) {
    feedback.push_back("goodread");
}
void HostTrace(const char* event) {
    feedback.push_back(event);
}

void HostScannerState(int available) {
    std::lock_guard<std::mutex> hold(hostLock);
    states.push_back(available);
    posted.notify_all();
}

const StandinHost host = {HostPost,     HostIndicator, HostVibrator,
                          HostGoodRead, HostTrace,     HostScannerState};

// An arbitrary value that is never dereferenced; it only has to come back unchanged in HostPost.
void* const kWindow = reinterpret_cast<void*>(0x77);

// The directory of this executable, where the build puts the libraries.
std::string ProgramDirectory() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, hence the spare byte in the buffer; a failure returns -1 and
    // leaves an empty path.
    path[length > 0 ? length : 0] = '\0';
    std::string text(path);
    return text.substr(0, text.find_last_of('/'));
}

class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scan = dlopen((ProgramDirectory() + "/SCANAPIAX.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        system = dlopen((ProgramDirectory() + "/SYSAPIAX.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(scan, nullptr) << dlerror();
        ASSERT_NE(system, nullptr) << dlerror();
        Entry<StandinAttachFn>(scan, STANDIN_ATTACH_ENTRY)(&host);
        Entry<StandinAttachFn>(system, STANDIN_ATTACH_ENTRY)(&host);
        read = Entry<StandinReadFn>(scan, STANDIN_READ_ENTRY);
        apiRegister = Entry<uint32_t (*)(void*)>(scan, "API_Register");
        getBarData = Entry<uint32_t (*)(unsigned char*, uint32_t*, int*)>(scan, "API_GetBarData");
        unregister = Entry<uint32_t (*)(void)>(scan, "API_Unregister");
        posts.clear();
        feedback.clear();
        states.clear();
        postedStates.clear();
    }
    void TearDown() override {
        unregister();
        Entry<StandinAttachFn>(scan, STANDIN_ATTACH_ENTRY)(nullptr);
        dlclose(scan);
        dlclose(system);
    }
    template <typename Fn> Fn Entry(void* library, const char* name) {
        void* entry = dlsym(library, name);
        EXPECT_NE(entry, nullptr) << name;
        return reinterpret_cast<Fn>(entry);
    }
    // Fetches the next read as the program does: length first, then bytes.
    std::string Fetch(int* type = nullptr) {
        uint32_t length = 0;
        int kind = 0;
        getBarData(nullptr, &length, &kind);
        std::string bytes(length + 1, '\0');
        getBarData(reinterpret_cast<unsigned char*>(bytes.data()), &length, &kind);
        bytes.resize(length);
        if (type) *type = kind;
        return bytes;
    }
    // Waits until `count` notifications were posted (the deadline only keeps
    // a broken reader from hanging the run).
    bool WaitForPosts(size_t count) {
        std::unique_lock<std::mutex> hold(hostLock);
        return posted.wait_for(hold, std::chrono::seconds(20),
                               [count] { return posts.size() >= count; });
    }
    // Waits until the scanner's states told are `wanted` (more would fail).
    bool WaitForStates(const std::vector<int>& wanted) {
        std::unique_lock<std::mutex> hold(hostLock);
        posted.wait_for(hold, std::chrono::seconds(20),
                        [&] {
                            return states.size() >= wanted.size() &&
                                   postedStates.size() >= wanted.size();
                        });
        // The registered window is told each change too.
        return states == wanted && postedStates == wanted;
    }
    void* scan = nullptr;
    void* system = nullptr;
    StandinReadFn read = nullptr;
    uint32_t (*apiRegister)(void*) = nullptr;
    uint32_t (*getBarData)(unsigned char*, uint32_t*, int*) = nullptr;
    uint32_t (*unregister)(void) = nullptr;
};

TEST_F(DriverTest, ReadIsFramedAnnouncedAndFetchedInTwoCalls) {
    apiRegister(kWindow);
    EXPECT_EQ(read("PK1", 3, 1), 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].first, kWindow);
    EXPECT_EQ(posts[0].second, 32769u);
    uint32_t length = 0;
    int type = 0;
    getBarData(nullptr, &length, &type);
    // Four bytes of prefix, three of data and the closing carriage return make 8. Fetch asks for
    // the length again below, which shows that asking consumes nothing.
    EXPECT_EQ(length, 8u);
    int fetchedType = 0;
    EXPECT_EQ(Fetch(&fetchedType), "]C0)PK1\r");
    EXPECT_EQ(fetchedType, 'C');
    getBarData(nullptr, &length, &type);
    EXPECT_EQ(length, 0u); // consumed
}

// A read whose notification the host refuses is dropped: the next read
// announced is the next one fetched.
TEST_F(DriverTest, ARefusedNotificationDropsItsRead) {
    apiRegister(kWindow);
    refusing = true;
    // EXPECT lets the test go on to clear the flag whatever read returns; the flag is global and
    // would refuse the notifications of later tests.
    EXPECT_EQ(read("HELD", 4, 1), 0);
    refusing = false;
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(read("NEXT", 4, 1), 1);
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_EQ(Fetch(), "]C0)NEXT\r");
    uint32_t length = 0;
    int type = 0;
    getBarData(nullptr, &length, &type);
    EXPECT_EQ(length, 0u);
}

// The last argument of read selects the framing. With 0 the bytes pass unchanged, and even an
// empty read is announced and fetched. With 1 the frame is added without looking at the data, so a
// read that already has a prefix and a carriage return ends up with two of each.
TEST_F(DriverTest, RawReadsComeExactlyAndInOrder) {
    apiRegister(kWindow);
    EXPECT_EQ(read("A)1\r", 4, 0), 1);
    EXPECT_EQ(read("", 0, 0), 1);
    EXPECT_EQ(read("]E0)2\r", 6, 1), 1);
    EXPECT_EQ(posts.size(), 3u);
    EXPECT_EQ(Fetch(), "A)1\r");
    EXPECT_EQ(Fetch(), "");
    EXPECT_EQ(Fetch(), "]C0)]E0)2\r\r");
}

TEST_F(DriverTest, ShortBufferTakesOnlyWhatFits) {
    apiRegister(kWindow);
    read("ABCDEF", 6, 0);
    unsigned char buffer[3];
    // On input the length is the room in the buffer, on return the number of bytes copied: here 3
    // of the 6.
    uint32_t length = 3;
    int type = 0;
    getBarData(buffer, &length, &type);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "ABC");
}

TEST_F(DriverTest, NoWindowRegisteredMeansNoRead) {
    EXPECT_EQ(read("PK1", 3, 1), 0);
    apiRegister(kWindow);
    unregister();
    // Unregistering forgets the window, so reads are refused as they were before the first
    // registration. TearDown then unregisters a second time.
    EXPECT_EQ(read("PK1", 3, 1), 0);
    EXPECT_TRUE(posts.empty());
}

TEST_F(DriverTest, FeedbackIsReportedToTheHost) {
    apiRegister(kWindow);
    char one[] = "1";
    Entry<uint32_t (*)(uint32_t, uint32_t, char*)>(scan, "SCAN_SendCommand")(5, 2, one);
    Entry<uint32_t (*)(void)>(scan, "API_GoodRead")();
    Entry<uint32_t (*)(uint32_t)>(system, "VibratorOn")(1);
    Entry<uint32_t (*)(uint32_t)>(system, "VibratorOn")(0);
    // The first entry comes from the registration above. The command's second argument, 2, is
    // reported as the indicator number.
    EXPECT_EQ(feedback, (std::vector<std::string>{"API_Register", "indicator 2 1 1", "goodread",
                                                  "vibrator 1", "vibrator 0"}));
}

// The bytes written to the FIFO and the framed reads they must produce, without the END line that
// the test adds itself.
struct SerialCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> reads; // as fetched
};

// Test names, not bytes, in the listing.
void PrintTo(const SerialCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialTest : public DriverTest, public ::testing::WithParamInterface<SerialCase> {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/ostra-fifo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fifo = folder + "/scanner";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The variable is set only around the registration, which reads it to start the reader;
        // later tests must not find it.
        setenv(STANDIN_DEVICE_VARIABLE, fifo.c_str(), 1);
        apiRegister(kWindow);
        unsetenv(STANDIN_DEVICE_VARIABLE);
        // Opening a FIFO for writing blocks until someone has it open for reading, so this has to
        // follow the registration.
        writer = open(fifo.c_str(), O_WRONLY); // the reader holds it open already
        ASSERT_GE(writer, 0);
    }
    void TearDown() override {
        // The base class stops the reader and closes the libraries before the FIFO is removed;
        // rmdir needs the folder empty.
        close(writer);
        DriverTest::TearDown();
        unlink(fifo.c_str());
        rmdir(folder.c_str());
    }
    void Feed(const std::string& bytes) {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string folder, fifo;
    int writer = -1;
};

TEST_P(SerialTest, OneReadPerLine) {
    // The last line tells the test that everything before it was read.
    Feed(GetParam().bytes + "END\n");
    // One more than the case lists, for END. A read too many would be fetched in END's place and
    // fail the comparison, which is how the case with no reads proves that empty lines give none.
    size_t expected = GetParam().reads.size() + 1;
    ASSERT_TRUE(WaitForPosts(expected));
    std::vector<std::string> fetched;
    for (size_t i = 0; i < expected; i++) fetched.push_back(Fetch());
    std::vector<std::string> reads = GetParam().reads;
    reads.push_back("]C0)END\r");
    EXPECT_EQ(fetched, reads);
}

// In EveryLineEnd a carriage return followed by a line feed ends one line, not two. In LongLineCut
// the first SERIAL_LINE_MAX bytes are kept and the rest of the line is dropped, since the next
// read fetched is END.
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialTest,
    ::testing::Values(
        SerialCase{
            "EveryLineEnd", "A1\rB2\nC3\r\nD4\n", {"]C0)A1\r", "]C0)B2\r", "]C0)C3\r", "]C0)D4\r"}},
        SerialCase{"EmptyLinesAreNoReads", "\r\n\n\r\r\n", {}},
        SerialCase{"BytesKept", std::string("\xE9 x)y\t\n"), {std::string("]C0)\xE9 x)y\t\r")}},
        SerialCase{"LongLineCut",
                   std::string(5000, 'x') + "\n",
                   {"]C0)" + std::string(SERIAL_LINE_MAX, 'x') + "\r"}}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

// Uses the fixture without a parameter, so GetParam cannot be called here.
TEST_F(SerialTest, StoppingDropsALineWithoutItsEnd) {
    Feed("A1\nHALF");
    ASSERT_TRUE(WaitForPosts(1));
    unregister(); // returns although the reader waits for the rest of the line
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(DriverTest, MissingDeviceLeavesTheDisplayReads) {
    setenv(STANDIN_DEVICE_VARIABLE, "/nonexistent/scanner", 1);
    // Registration succeeds even though the device cannot be opened, and reads handed in through
    // the read entry still arrive.
    EXPECT_EQ(apiRegister(kWindow), 1u);
    unsetenv(STANDIN_DEVICE_VARIABLE);
    EXPECT_EQ(read("PK1", 3, 1), 1);
}

// --- a device that goes away and comes back -----------------------------------

class LostDeviceTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        char pattern[] = "/tmp/ostra-lost-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        device = folder + "/scanner";
    }
    void TearDown() override {
        DriverTest::TearDown();
        unlink(device.c_str());
        rmdir(folder.c_str());
    }
    void Register() {
        setenv(STANDIN_DEVICE_VARIABLE, device.c_str(), 1);
        apiRegister(kWindow);
        unsetenv(STANDIN_DEVICE_VARIABLE);
    }
    // Writes bytes to a FIFO at the device's path (the reader holds it open).
    void FeedFifo(const std::string& bytes) {
        int writer = open(device.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(writer);
    }
    // The next count reads, once announced.
    std::vector<std::string> FetchAll(size_t count) {
        std::vector<std::string> fetched;
        if (!WaitForPosts(taken + count)) return fetched;
        for (size_t i = 0; i < count; i++) fetched.push_back(Fetch());
        taken += count;
        return fetched;
    }
    std::string folder, device;
    size_t taken = 0;
};

TEST_F(LostDeviceTest, MissingAtTheStartIsOpenedOnceItIsThere) {
    Register();
    EXPECT_EQ(states, std::vector<int>{0}); // told before API_Register returns
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    ASSERT_TRUE(WaitForStates({0, 1}));
    FeedFifo("A1\n");
    EXPECT_EQ(FetchAll(1), std::vector<std::string>{"]C0)A1\r"});
}

TEST_F(LostDeviceTest, AFifoReplacedAtItsPathIsOpenedAnew) {
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    Register();
    FeedFifo("A1\n");
    ASSERT_EQ(FetchAll(1), std::vector<std::string>{"]C0)A1\r"});
    ASSERT_EQ(unlink(device.c_str()), 0);
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    ASSERT_TRUE(WaitForStates({0, 1}));
    FeedFifo("B2\n");
    EXPECT_EQ(FetchAll(1), std::vector<std::string>{"]C0)B2\r"});
}

// A pseudo-terminal pair stands for the serial line: the scanner's end (the
// master) closed is the cable out; a new pair behind the same name (a link,
// as a udev rule or socat gives) is the scanner plugged in again.
int NewPair(const std::string& link) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    std::string temporary = link + ".new";
    unlink(temporary.c_str());
    if (symlink(ptsname(master), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0)
        return -1;
    return master;
}

TEST_F(LostDeviceTest, ASerialLineUnpluggedAndPluggedInAgain) {
    int master = NewPair(device);
    ASSERT_GE(master, 0);
    Register();
    ASSERT_EQ(write(master, "A1\r\nB2", 6), 6);
    ASSERT_TRUE(WaitForPosts(1));
    close(master); // the pending line is delivered as the line ends
    ASSERT_TRUE(WaitForStates({0}));
    master = NewPair(device);
    ASSERT_GE(master, 0);
    ASSERT_TRUE(WaitForStates({0, 1}));
    ASSERT_EQ(write(master, "C3\r", 3), 3);
    EXPECT_EQ(FetchAll(3), (std::vector<std::string>{"]C0)A1\r", "]C0)B2\r", "]C0)C3\r"}));
    close(master);
}

TEST_F(LostDeviceTest, StoppingEndsTheRetries) {
    Register();
    unregister(); // returns at once although the reader is between two attempts
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    usleep(600 * 1000);
    std::lock_guard<std::mutex> hold(hostLock);
    EXPECT_EQ(states, std::vector<int>{0});
}

} // namespace
