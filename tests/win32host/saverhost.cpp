// saverhost: stands in for the Windows screen-saver control panel in tests.
// Plain Win32, so that it shows what a native host sees.
//
//   saverhost preview PROGRAM     shows a 152 x 112 preview area inside a
//                                 frame and starts PROGRAM /p <area handle>
//   saverhost run PROGRAM [ARGS]  starts PROGRAM with ARGS
//
// It reports on stdout, one event per line:
//   desktop W H                   the desktop's size
//   area HWND X Y W H             the preview area: handle, screen position,
//                                 client size
//   started PID
//   window HWND X Y W H TITLE     a visible top-level window of PROGRAM
//                                 appeared or changed (screen rectangle)
//   gone HWND                     such a window was hidden or destroyed
//   topmost HWND TOPMOST          whether such a window has WS_EX_TOPMOST
//                                 (1 or 0), when it appears or changes
//   child HWND X Y W H VISIBLE    a window inside the area appeared or
//                                 changed: its position in the area and its
//                                 client size
//   style HWND CHILD POPUP        the WS_CHILD and WS_POPUP bits (1 or 0) of
//                                 a window inside the area, when they change
//   foreground HWND OWNER         the foreground window changed; OWNER is
//                                 frame (the host's own frame), program (a
//                                 window of PROGRAM), other or none
//   done COMMAND                  a command was carried out
//   exit CODE MS                  PROGRAM ended with CODE, MS milliseconds
//                                 after the latest command (or the start)
//   error TEXT
// and reads commands from stdin, one a line: "hide area" (or just "hide"),
// "hide frame", "destroy area" (or just "destroy"), "destroy frame",
// "show other" (a window of the host's own, standing for another program,
// is shown and brought to the foreground), "session off|on|dimmed",
// "display off|on|dimmed" and "monitor off|on" (every window of PROGRAM,
// top-level or in the area, is sent the power setting notice Windows sends
// when the display of the session, of the console, or on Windows 7 the
// monitor, changes state; each one reports "sent HWND"), and
// "quit" (ends PROGRAM if it still runs, then the host). End of input counts as quit. The host ends by
// itself once PROGRAM has ended.

#include <windows.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const UINT commandMessage = WM_APP + 1;
DWORD mainThread = 0;
HWND frame = nullptr;
HWND area = nullptr;
HWND other = nullptr;
HANDLE program = nullptr;
DWORD programId = 0;

// GUID_SESSION_DISPLAY_STATUS, GUID_CONSOLE_DISPLAY_STATE and
// GUID_MONITOR_POWER_ON, as in winnt.h.
const GUID sessionDisplayStatus = {0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};
const GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID monitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

unsigned long long number(HWND window)
{
    return static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window));
}

// Quotes an argument the way CommandLineToArgvW splits it again.
std::wstring quoted(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Reads commands on a thread of its own and hands them to the GUI thread.
DWORD WINAPI readCommands(void *)
{
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        PostThreadMessageA(mainThread, commandMessage, 0, reinterpret_cast<LPARAM>(_strdup(line)));
    }
    PostThreadMessageA(mainThread, commandMessage, 0, reinterpret_cast<LPARAM>(_strdup("quit")));
    return 0;
}

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY && window == frame)
        frame = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK areaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY && window == area)
        area = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Seen
{
    RECT rect;
    bool visible;
    std::string title;
    bool operator!=(const Seen &other) const
    {
        return !EqualRect(&rect, &other.rect) || visible != other.visible || title != other.title;
    }
};

struct Watch
{
    DWORD pid = 0;
    std::map<HWND, Seen> windows;
    std::map<HWND, Seen> children;
    std::map<HWND, LONG_PTR> styles;
    std::map<HWND, bool> topmost;
    bool foregroundSeen = false;
    HWND foreground = nullptr;
};

// Who owns the foreground window: the control panel must keep it while the
// preview runs, or its dialog loses the keyboard.
const char *ownerOf(HWND window, DWORD pid)
{
    if (!window)
        return "none";
    if (window == frame)
        return "frame";
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == pid ? "program" : "other";
}

BOOL CALLBACK collectTopLevel(HWND window, LPARAM data)
{
    auto *found = reinterpret_cast<std::vector<HWND> *>(data);
    found->push_back(window);
    return TRUE;
}

// Reports the program's visible top-level windows and the windows in the
// area whenever they change.
void poll(Watch &watch)
{
    std::vector<HWND> all;
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&all));
    std::map<HWND, Seen> now;
    for (HWND window : all) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != watch.pid || !IsWindowVisible(window))
            continue;
        Seen seen{};
        GetWindowRect(window, &seen.rect);
        seen.visible = true;
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        seen.title = utf8(title);
        now[window] = seen;
        auto old = watch.windows.find(window);
        if (old == watch.windows.end() || old->second != seen)
            say("window %llu %ld %ld %ld %ld %s", number(window), seen.rect.left, seen.rect.top,
                seen.rect.right - seen.rect.left, seen.rect.bottom - seen.rect.top, seen.title.c_str());
    }
    for (const auto &old : watch.windows) {
        if (!now.count(old.first))
            say("gone %llu", number(old.first));
    }
    watch.windows = now;
    std::map<HWND, bool> topmost;
    for (const auto &seen : now) {
        const bool onTop = (GetWindowLongPtrW(seen.first, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        topmost[seen.first] = onTop;
        auto old = watch.topmost.find(seen.first);
        if (old == watch.topmost.end() || old->second != onTop)
            say("topmost %llu %d", number(seen.first), onTop ? 1 : 0);
    }
    watch.topmost = topmost;

    const HWND foreground = GetForegroundWindow();
    if (!watch.foregroundSeen || foreground != watch.foreground)
        say("foreground %llu %s", number(foreground), ownerOf(foreground, watch.pid));
    watch.foregroundSeen = true;
    watch.foreground = foreground;

    if (!area)
        return;
    std::map<HWND, LONG_PTR> styles;
    std::map<HWND, Seen> inside;
    for (HWND child = GetWindow(area, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Seen seen{};
        GetWindowRect(child, &seen.rect);
        MapWindowPoints(HWND_DESKTOP, area, reinterpret_cast<POINT *>(&seen.rect), 2);
        RECT client{};
        GetClientRect(child, &client);
        seen.rect.right = seen.rect.left + client.right;
        seen.rect.bottom = seen.rect.top + client.bottom;
        seen.visible = IsWindowVisible(child) != FALSE;
        inside[child] = seen;
        auto old = watch.children.find(child);
        if (old == watch.children.end() || old->second != seen)
            say("child %llu %ld %ld %ld %ld %d", number(child), seen.rect.left, seen.rect.top, client.right,
                client.bottom, seen.visible ? 1 : 0);
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE) & (WS_CHILD | WS_POPUP);
        styles[child] = style;
        auto oldStyle = watch.styles.find(child);
        if (oldStyle == watch.styles.end() || oldStyle->second != style)
            say("style %llu %d %d", number(child), (style & WS_CHILD) ? 1 : 0, (style & WS_POPUP) ? 1 : 0);
    }
    watch.children = inside;
    watch.styles = styles;
}

bool createArea(HINSTANCE instance)
{
    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = frameProc;
    frameClass.hInstance = instance;
    frameClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszClassName = L"VelloranTestFrame";
    // A colour the rain never shows, so that tests can tell whether the
    // preview covers the area.
    WNDCLASSW areaClass{};
    areaClass.lpfnWndProc = areaProc;
    areaClass.hInstance = instance;
    areaClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    areaClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    areaClass.lpszClassName = L"VelloranTestPreviewArea";
    if (!RegisterClassW(&frameClass) || !RegisterClassW(&areaClass))
        return false;

    frame = CreateWindowExW(0, frameClass.lpszClassName, L"Screen saver test host",
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 100, 100, 320, 240,
                            nullptr, nullptr, instance, nullptr);
    if (!frame)
        return false;
    area = CreateWindowExW(0, areaClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 24, 24, 152,
                           112, frame, nullptr, instance, nullptr);
    if (!area)
        return false;
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
    POINT origin{0, 0};
    ClientToScreen(area, &origin);
    RECT client{};
    GetClientRect(area, &client);
    say("area %llu %ld %ld %ld %ld", number(area), origin.x, origin.y, client.right, client.bottom);
    return true;
}

// A plain window of the host's own, which to PROGRAM is another program's,
// in the foreground.
bool showOther()
{
    if (!other) {
        WNDCLASSW otherClass{};
        otherClass.lpfnWndProc = DefWindowProcW;
        otherClass.hInstance = GetModuleHandleW(nullptr);
        otherClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        otherClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        otherClass.lpszClassName = L"VelloranTestOther";
        RegisterClassW(&otherClass);
        other = CreateWindowExW(0, otherClass.lpszClassName, L"Another program", WS_OVERLAPPEDWINDOW, 200, 150, 400,
                                300, nullptr, nullptr, otherClass.hInstance, nullptr);
        if (!other)
            return false;
    }
    ShowWindow(other, SW_SHOWNORMAL);
    return SetForegroundWindow(other) != FALSE;
}

BOOL CALLBACK collectProgramWindows(HWND window, LPARAM data)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == programId && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
    return TRUE;
}

// Hands PROGRAM's windows a power setting notice as Windows does: the
// POWERBROADCAST_SETTING lies in PROGRAM's own memory and WM_POWERBROADCAST
// is sent to each window with its address. Returns how many windows took it.
int sendPowerSetting(const GUID &setting, DWORD value)
{
    unsigned char bytes[offsetof(POWERBROADCAST_SETTING, Data) + sizeof(DWORD)] = {};
    POWERBROADCAST_SETTING notice{};
    notice.PowerSetting = setting;
    notice.DataLength = sizeof(DWORD);
    std::memcpy(bytes, &notice, offsetof(POWERBROADCAST_SETTING, Data));
    std::memcpy(bytes + offsetof(POWERBROADCAST_SETTING, Data), &value, sizeof value);
    void *remote = VirtualAllocEx(program, nullptr, sizeof bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(program, remote, bytes, sizeof bytes, nullptr)) {
        say("error cannot write into the program (%lu)", GetLastError());
        return 0;
    }
    std::vector<HWND> windows;
    EnumWindows(collectProgramWindows, reinterpret_cast<LPARAM>(&windows));
    if (area) {
        for (HWND child = GetWindow(area, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            collectProgramWindows(child, reinterpret_cast<LPARAM>(&windows));
    }
    int sent = 0;
    for (HWND window : windows) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 10000, &answer)) {
            say("sent %llu", number(window));
            ++sent;
        }
    }
    VirtualFreeEx(program, remote, 0, MEM_RELEASE);
    return sent;
}

// Carries out one command; returns false for quit.
bool perform(const std::string &command)
{
    static const std::map<std::string, std::pair<const GUID *, DWORD>> notices{
        {"session off", {&sessionDisplayStatus, 0}}, {"session on", {&sessionDisplayStatus, 1}},
        {"session dimmed", {&sessionDisplayStatus, 2}}, {"display off", {&consoleDisplayState, 0}},
        {"display on", {&consoleDisplayState, 1}}, {"display dimmed", {&consoleDisplayState, 2}},
        {"monitor off", {&monitorPowerOn, 0}}, {"monitor on", {&monitorPowerOn, 1}}};
    const auto notice = notices.find(command);
    if (notice != notices.end()) {
        if (sendPowerSetting(*notice->second.first, notice->second.second) > 0)
            say("done %s", command.c_str());
        else
            say("error no window of the program took %s", command.c_str());
        return true;
    }
    if (command == "show other") {
        if (showOther())
            say("done %s", command.c_str());
        else
            say("error cannot bring another window to the foreground (%lu)", GetLastError());
        return true;
    }
    const bool hide = command == "hide" || command.rfind("hide ", 0) == 0;
    const bool destroy = command == "destroy" || command.rfind("destroy ", 0) == 0;
    if (hide || destroy) {
        const size_t space = command.find(' ');
        const std::string target = space == std::string::npos ? "area" : command.substr(space + 1);
        HWND window = target == "area" ? area : target == "frame" ? frame : nullptr;
        if (!window) {
            say("error no %s", target.c_str());
            return true;
        }
        if (hide)
            ShowWindow(window, SW_HIDE);
        else
            DestroyWindow(window);
        say("done %s", command.c_str());
        return true;
    }
    if (command == "quit")
        return false;
    say("error unknown command %s", command.c_str());
    return true;
}

} // namespace

int main()
{
    mainThread = GetCurrentThreadId();
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool preview = argc == 3 && std::wcscmp(argv[1], L"preview") == 0;
    const bool run = argc >= 3 && std::wcscmp(argv[1], L"run") == 0;
    if (!preview && !run) {
        say("error usage: saverhost preview PROGRAM | saverhost run PROGRAM [ARGS]");
        return 2;
    }

    say("desktop %d %d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::wstring commandLine = quoted(argv[2]);
    if (preview) {
        if (!createArea(GetModuleHandleW(nullptr))) {
            say("error cannot create the preview area");
            return 2;
        }
        commandLine += L" /p " + std::to_wstring(number(area));
    } else {
        for (int i = 3; i < argc; ++i)
            commandLine += L" " + quoted(argv[i]);
    }

    // Make sure the thread has a message queue before the reader posts.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    CloseHandle(CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine at times loses a new process before it has started (its loader
    // dies, and CreateProcess answers ERROR_INTERNAL_ERROR). That is Wine's
    // doing, not the program's, so such a start is tried again, and said.
    BOOL started = FALSE;
    DWORD failure = 0;
    for (int attempt = 1; !started && attempt <= 3; ++attempt) {
        started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process);
        failure = started ? 0 : GetLastError();
        if (failure != ERROR_INTERNAL_ERROR)
            break;
        say("retry start %d of %s lost by Wine (%lu)", attempt, utf8(argv[2]).c_str(), failure);
    }
    if (!started) {
        say("error cannot start %s (%lu)", utf8(argv[2]).c_str(), failure);
        return 2;
    }
    CloseHandle(process.hThread);
    program = process.hProcess;
    programId = process.dwProcessId;
    say("started %lu", process.dwProcessId);

    Watch watch;
    watch.pid = process.dwProcessId;
    ULONGLONG since = GetTickCount64();
    bool quit = false;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            break;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == nullptr && msg.message == commandMessage) {
                char *command = reinterpret_cast<char *>(msg.lParam);
                since = GetTickCount64();
                quit = !perform(command) || quit;
                std::free(command);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (quit) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
        poll(watch);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    say("exit %lu %llu", code, GetTickCount64() - since);
    CloseHandle(process.hProcess);
    LocalFree(argv);
    return 0;
}
