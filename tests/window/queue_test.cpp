// The message queue: PostMessageW from another thread wakes a GetMessageW
// that waits, SendMessageW calls the procedure at once, PostQuitMessage
// ends the loop with its code, a message for a destroyed window is dropped,
// and an invalidated window gets one WM_PAINT.
#include "windowtest.h"

#include <atomic>
#include <thread>

namespace {

class QueueTest : public WindowTest {};

std::atomic<int> waits;

// The person has nothing to do: wait for the other thread.
int WaitForOtherThread(void*) {
    ++waits;
    return HEADLESS_WAIT;
}

TEST_F(QueueTest, APostFromAnotherThreadWakesTheWaitingLoop) {
    HWND main = CreateMainWindow();
    HeadlessSetIdleHook(WaitForOtherThread, nullptr);
    waits = 0;
    std::thread poster([main] {
        // Post only once the loop is waiting, so the wake-up is what ends it.
        while (waits.load() == 0) std::this_thread::yield();
        PostMessageW(main, WM_APP + 1, 32769, 7);
    });
    MSG msg;
    BOOL got;
    do {
        got = GetMessageW(&msg, nullptr, 0, 0); // the main window's first paint, then the post
    } while (got && msg.message != WM_APP + 1);
    poster.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(msg.hwnd, main);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    EXPECT_EQ(msg.wParam, 32769u);
    EXPECT_EQ(msg.lParam, 7);
    EXPECT_GE(waits.load(), 1);
}

TEST_F(QueueTest, ManyThreadsPostingLoseNothing) {
    HWND main = CreateMainWindow();
    HeadlessSetIdleHook(WaitForOtherThread, nullptr);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([main, t] {
            for (int i = 0; i < 250; ++i) PostMessageW(main, WM_APP, static_cast<WPARAM>(t), i);
        });
    int received = 0;
    MSG msg;
    while (received < 1000 && GetMessageW(&msg, nullptr, 0, 0))
        if (msg.message == WM_APP) ++received;
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(received, 1000);
}

LRESULT AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(QueueTest, SendMessageCallsTheProcedureAndGivesItsResult) {
    HWND main = CreateMainWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AnsweringProc)));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(SendMessageW(main, WM_APP, 41, 0), 42);
    EXPECT_EQ(CallWindowProcW(AnsweringProc, main, WM_APP, 1, 0), 2);
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(99999), WM_APP, 1, 0), 0) << "no such window";
    SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(QueueTest, QuitEndsTheLoopWithItsCodeAfterThePostedMessages) {
    HWND main = CreateMainWindow();
    PostMessageW(main, WM_APP, 1, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(QueueTest, AMessageForADestroyedWindowIsDropped) {
    HWND main = CreateMainWindow();
    HWND other = CreateWindowExW(0, u"STATIC", u"x", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr,
                                 nullptr);
    PostMessageW(other, WM_APP, 1, 0);
    PostMessageW(main, WM_APP, 2, 0);
    DestroyWindow(other);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, main);
    EXPECT_EQ(msg.wParam, 2u);
}

TEST_F(QueueTest, AnInvalidatedWindowGetsOnePaint) {
    HWND main = CreateMainWindow();
    MSG msg;
    PostMessageW(main, WM_APP, 0, 0);
    InvalidateRect(main, nullptr, TRUE);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP)) << "posted messages come first";
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, main);
    // With nothing left and no more input the core closes the main window.
    while (GetMessageW(&msg, nullptr, 0, 0)) EXPECT_NE(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_FALSE(IsWindow(main));
}

} // namespace
