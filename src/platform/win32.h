// SPDX-License-Identifier: Zlib
// The part of the Windows API the show is written against. On Windows it is
// the real one; elsewhere our stand-in, implemented over the host the entry
// point installs (see platform/host.h).
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// CoInitialize; the lean windows.h leaves COM out.
#include <objbase.h>

#else

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;
using LPCSTR = const char*;
using LPVOID = void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// These structs are declared but never defined; they exist so that each handle is a pointer type
// of its own, and passing an HMENU where an HWND is wanted does not compile. HGDIOBJ is a plain
// void*, so what GetStockObject returns needs a cast before it can be an HBRUSH.
struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMONITOR__;
struct HRGN__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMONITOR = HMONITOR__*;
using HRGN = HRGN__*;
using HGDIOBJ = void*;

// The calling convention of window procedures; only 32-bit Windows has one.
#define CALLBACK

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
    LONG left, top, right, bottom;
};

struct POINT {
    LONG x, y;
};

struct MONITORINFO {
    // The Windows contract has the caller set this to sizeof(MONITORINFO) before GetMonitorInfoA,
    // which refuses the call otherwise.
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// Both views share the same eight bytes. On a little-endian host a QuadPart of 0x100000002 reads
// as LowPart 2 and HighPart 1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// In Windows this message belongs to no window, so a message loop has to look for it itself:
// DispatchMessageA does not bring it to a window procedure.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
// Windows sends this instead of WM_KEYDOWN while Alt is held, so Alt+Enter arrives here with
// VK_RETURN in wParam.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSCHAR = 0x0106;

// Typed WPARAM like the wParam they are compared with, so no conversion comes between.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_F11 = 0x7A;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
// The five bits add up to 0x00CF0000. None is shared with WS_POPUP or WS_VISIBLE, so either can be
// combined with it or told apart from it.
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The bit pattern does not fit a positive int; the cast makes it -2147483648, a position no real
// window would ask for.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int GWL_STYLE = -16;
constexpr HWND HWND_TOP = nullptr;
constexpr UINT SWP_NOZORDER = 0x0004;
// Windows caches the frame's measurements, so a style changed through SetWindowLongA takes full
// effect only after a SetWindowPos with this flag.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT MB_OK = 0x0000;
constexpr int IDOK = 1;

HMODULE GetModuleHandleA(LPCSTR module_name);
ATOM RegisterClassA(const WNDCLASSA* window_class);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL ShowWindow(HWND window, int show_command);
BOOL UpdateWindow(HWND window);
BOOL DestroyWindow(HWND window);
// In Windows a null rect means the whole client area. WM_PAINT keeps coming until the area is
// validated, here or by DefWindowProcA.
BOOL ValidateRect(HWND window, const RECT* rect);
// Nothing to erase here: the window shows only what the device presents.
BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags);
// Takes the client area wanted and overwrites it with the window rectangle around it, so left and
// top can turn negative; the size to create is right - left by bottom - top.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
LONG SetWindowLongA(HWND window, int index, LONG value);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
HGDIOBJ GetStockObject(int object);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
// Returns at once, with FALSE when nothing waits, so a render loop can draw between messages.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Windows keeps a count, not a switch: the cursor shows while it is zero or more, so two hides
// need two shows.
int ShowCursor(BOOL show);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Ticks per second: with a frequency of 10000000, a count difference of 5000000 is half a second.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// Ends the process. Here it unwinds to the entry point as a ProcessExit (see
// platform/process_exit.h).
[[noreturn]] void ExitProcess(UINT exit_code);

#endif
