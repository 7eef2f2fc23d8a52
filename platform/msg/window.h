// Window handles and messages on the UI thread.
//
// An HWND names a window object that lives on the UI thread: a handler, a class
// name, a title and a user pointer. Handles are never reused, so a stale handle
// fails IsWindow. PostMessageW queues; SendMessageW from the UI thread calls the
// handler at once and from any other thread queues and blocks until the UI
// thread has handled it. Window timers post WM_TIMER (wParam = id).
//
// The UI thread runs the queue: RunMessageLoop() on its own, or a host loop
// (GTK) that polls WakeFd(), sleeps at most NextTimerDelayMs() and calls
// DispatchPending(). Timer deadlines follow platform::CurrentClock().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/msg/messages.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

BOOL IsWindow(HWND hwnd);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// As SendMessageW; from another thread gives up after timeout_ms (result FALSE,
// *result 0). The message is still handled when the UI thread gets to it.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result);
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
void PostQuitMessage(int exit_code);
// The same id for the same name (compared without case) in every module and in
// every process of this user that uses this function; 0 for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);
// hwnd == nullptr: a new id is returned and proc is called with a null window.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace platform::msg {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Makes the calling thread the UI thread (done by the first CreateWindowObject).
void SetUiThread();
bool IsUiThread();
// Where only the UI thread may be (a page handing a command over, a
// command's follow-up, the command worker's entries): reached on another
// thread once a UI thread is known, the handler is told what was reached;
// without one, a debug or sanitizer build reports the broken rule and ends
// (platform/sync/rules.h) and any other build writes it to the debug output
// and goes on. Tests install a handler that fails them.
void CheckUiThread(const char* what);
using UiThreadCheckHandler = std::function<void(const char* what)>;
// Returns the handler it replaces.
UiThreadCheckHandler SetUiThreadCheckHandler(UiThreadCheckHandler handler);

// Window objects. Create and destroy on the UI thread.
HWND CreateWindowObject(const std::wstring& class_name, const std::wstring& title, Handler handler);
// Drops the window's queued messages and timers, releases blocked senders
// (their result is 0) and invalidates the handle. No message is sent.
void DestroyWindowObject(HWND hwnd);
void SetHandler(HWND hwnd, Handler handler);
void SetUserData(HWND hwnd, void* data);
void* GetUserData(HWND hwnd);
void SetTitle(HWND hwnd, const std::wstring& title);
std::wstring GetTitle(HWND hwnd);
std::wstring GetClassName(HWND hwnd);
void SetParent(HWND hwnd, HWND parent);
HWND GetParent(HWND hwnd);
// Live windows in creation order.
std::vector<HWND> EnumWindows();
// First live window whose class and title match; an empty text matches any.
HWND FindLocalWindow(const std::wstring& class_name, const std::wstring& title);

// Messages from other processes (the desktop bus delivers them): handlers ask
// IsExternalMessage() to accept only what cooperating programs may send.
BOOL PostExternal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendExternal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
bool IsExternalMessage();

// The loop. WakeFd() is readable while messages wait (never closed).
int WakeFd();
// Runs sent messages, then posted messages and due timers, queued at the time
// of the call. Returns false once WM_QUIT was posted (see QuitCode()).
bool DispatchPending();
// Runs only messages sent from other threads (to let a waiting UI thread serve them).
void ServeSentMessages();
// Milliseconds until the next window timer is due: 0 when one is due, -1 when none.
int NextTimerDelayMs();
bool QuitPosted();
int QuitCode();
// Forgets a posted WM_QUIT so a new loop can run (tests, nested loops).
void ResetQuit();
// Runs until WM_QUIT and returns its exit code. A host may install its own runner.
int RunMessageLoop();
void SetLoopRunner(std::function<int()> runner);
// The built-in loop without a host: poll, dispatch, until WM_QUIT.
int RunOwnLoop();

// Waits for a handle while serving messages sent from other threads, so a
// worker blocked in SendMessageW can finish. Result as WaitForSingleObject.
DWORD WaitServingSentMessages(HANDLE handle, DWORD timeout_ms);

}  // namespace platform::msg

// The state of keys and mouse buttons as the window input last reported it
// (the host and the toolkit keep it current). High bit set while down.
short GetKeyState(int virtual_key);
namespace platform::msg {
void SetKeyState(int virtual_key, bool down);
}  // namespace platform::msg
