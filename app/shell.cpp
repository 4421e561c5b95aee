// The application shell (see shell.h): WinMain, the main window and its
// command bands, the command dispatch and the About box.
//
// Every piece of warehouse work happens inside a modal form that a work mode
// opens from its start routine; the shell only starts them, one at a time.
#include "app/shell.h"

#include "app/appcontext.h"
#include "app/device_lock.h"
#include "app/scanner_link.h"
#include "commctrl.h"
#include "forms/journal.h"
#include "forms/scanform.h"
#include "modes/bin_update.h"
#include "modes/dispatch.h"
#include "modes/loading_report.h"
#include "modes/physical_balance.h"
#include "resources/resource.h"

#include <new>

static WCHAR windowTitle[100];
static WCHAR windowClassName[100];

// The resources hold no accelerator table under this number (theirs is
// stored under a name), so no accelerator acts and every message goes on.
enum { MAIN_ACCELERATORS = 2 };

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    // Before anything else: a second copy must not even load the scanner
    // driver, whose serial reader would take the first copy's reads.
    if (!TakeDeviceLock()) return WINMAIN_ALREADY_RUNNING;
    JournalInstall();
    if (!InitInstance(instance, showCommand)) return 0;
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(MAIN_ACCELERATORS));
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (accelerators && TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

static ATOM RegisterMainClass(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = windowClassName;
    return RegisterClassW(&windowClass);
}

int InitInstance(HINSTANCE instance, int showCommand) {
    appContext.instance = instance;
    LoadStringW(instance, IDS_APP_TITLE, windowTitle, 100);
    LoadStringW(instance, IDS_WINDOW_CLASS, windowClassName, 100);
    if (!RegisterMainClass(instance)) return 0;
    HWND window =
        CreateWindowExW(0, windowClassName, windowTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    // Only now: while the window was being created mainWindow stayed none.
    appContext.mainWindow = window;
    if (appContext.commandBands) CommandBar_Show(appContext.commandBands, TRUE);
    // Without a scanner the program runs on; the link reports its own failure.
    LoadScannerLink(&appContext);
    return 1;
}

// The two bands: the menu bar, and "Options" with the toolbar on a row of
// its own.
static BOOL AddBands(HWND bands, HINSTANCE instance) {
    REBARBANDINFOW info[2] = {};
    info[0].cbSize = sizeof(REBARBANDINFOW);
    info[0].fMask = RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID;
    info[0].fStyle = RBBS_NOGRIPPER | RBBS_CHILDEDGE;
    info[0].cx = 200;
    info[0].wID = 107;
    static WCHAR optionsText[] = TEXT("Options");
    info[1].cbSize = sizeof(REBARBANDINFOW);
    info[1].fMask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_IMAGE | RBBIM_ID;
    info[1].fStyle = RBBS_GRIPPERALWAYS | RBBS_BREAK;
    info[1].lpText = optionsText;
    info[1].iImage = 0;
    info[1].wID = 108;
    return CommandBands_AddBands(bands, instance, 2, info);
}

// The four mode buttons, in toolbar order; image and string index follow the
// position.
static void AddToolbar(HWND bar, HINSTANCE instance) {
    static const int commands[4] = {IDM_PACKS_FOR_DISPATCH, IDM_LOADING_REPORT,
                                    IDM_BINS_AFTER_STORAGE, IDM_PHYSICAL_BALANCE};
    TBBUTTON buttons[4] = {};
    for (int i = 0; i < 4; i++) {
        buttons[i].iBitmap = i;
        buttons[i].idCommand = commands[i];
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = TBSTYLE_BUTTON;
        buttons[i].iString = i;
    }
    CommandBar_AddBitmap(bar, instance, IDB_TOOLBAR, 4, 0, 0);
    SendMessageW(bar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));
}

HWND CreateCommandBands(HWND parent) {
    HINSTANCE instance = appContext.instance;
    INITCOMMONCONTROLSEX init = {8, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&init);
    HIMAGELIST images = ImageList_LoadImage(instance, MAKEINTRESOURCEW(IDB_BAND_IMAGES), 16, 10,
                                            CLR_DEFAULT, IMAGE_BITMAP, 0);
    if (!images) return nullptr;
    HWND bands = CommandBands_Create(instance, parent, 4, 0x2600, images);
    if (!bands) {
        ImageList_Destroy(images);
        return nullptr;
    }
    if (!AddBands(bands, instance)) {
        ImageList_Destroy(images);
        DestroyWindow(bands);
        return nullptr;
    }
    HWND menuBar = CommandBands_GetCommandBar(bands, 0);
    if (menuBar) CommandBar_InsertMenubar(menuBar, instance, IDR_MAIN_MENU, 0);
    HWND toolBar = CommandBands_GetCommandBar(bands, 1);
    if (toolBar) AddToolbar(toolBar, instance);
    CommandBands_AddAdornments(bands, instance, 0x0B, nullptr);
    return bands;
}

static LRESULT OnCreate(HWND window) {
    appContext.commandBands = CreateCommandBands(window);
    return 0;
}

static LRESULT OnDestroy(void) {
    DestroyWindow(appContext.commandBands);
    PostQuitMessage(0);
    return 0;
}

static LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

static LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDM_BINS_AFTER_STORAGE:
    case IDM_LOADING_REPORT:
    case IDM_PHYSICAL_BALANCE:
    case IDM_PACKS_FOR_DISPATCH:
    case IDM_ABOUT:
        DispatchCommand(LOWORD(wParam));
        return 0;
    case IDM_CLOSE_MAIN:
        DestroyWindow(window);
        return 0;
    default:
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
    }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
        return OnDestroy();
    case WM_PAINT:
        return OnPaint(window);
    case WM_COMMAND:
        return OnCommand(window, wParam, lParam);
    case SCANNER_MESSAGE_READ:
    case SCANNER_MESSAGE_SECOND:
    case SCANNER_MESSAGE_LAST:
        HandleScannerMessage(&appContext, message);
        return 0;
    case SCANNER_MESSAGE_REFUSED:
        HandleRefusedScans(&appContext);
        return 0;
    case SCANNER_MESSAGE_DEVICE:
        JournalScannerState(wParam != 0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

struct ShellCommand {
    int command;
    int (*start)(void); // returns when the command's form has closed
};

// One line per command. Each work mode adds its own start routine here.
static const ShellCommand shellCommands[] = {
    {IDM_BINS_AFTER_STORAGE, StartBinUpdateForm},
    {IDM_PHYSICAL_BALANCE, StartPhysicalBalanceForm},
    {IDM_PACKS_FOR_DISPATCH, StartDispatchForm},
    {IDM_LOADING_REPORT, StartLoadingReportForm},
    {IDM_ABOUT, ShowAboutBox},
};

int DispatchCommand(int command) {
    for (const ShellCommand& entry : shellCommands) {
        if (entry.command == command) entry.start();
    }
    return 1;
}

int ShowAboutBox(void) {
    ScanForm* form = new (std::nothrow) ScanForm;
    if (!form) return 0;
    InitForm(form, IDM_ABOUT, IDD_ABOUT, AboutDialogProc);
    RunForm(form);
    ReleaseForm(form);
    delete form;
    return 1;
}

// Centres the box in its parent's client area; an axis where it does not fit
// starts at 0.
static INT_PTR PlaceAboutBox(HWND dialog) {
    RECT box, client;
    if (!GetWindowRect(dialog, &box)) return 1;
    GetClientRect(GetParent(dialog), &client);
    int x = ((client.right - client.left) - (box.right - box.left)) / 2;
    int y = ((client.bottom - client.top) - (box.bottom - box.top)) / 2;
    SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
}

// The box ends with 1 by its caption OK, 2 by Cancel (Escape), 16 by its
// close button; nothing reads the result.
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return PlaceAboutBox(window);
    case WM_COMMAND:
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return 0;
        EndDialog(window, LOWORD(wParam));
        return 1;
    case WM_CLOSE:
        EndDialog(window, WM_CLOSE);
        return 1;
    default:
        return 0;
    }
}
