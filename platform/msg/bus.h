// The desktop bus: how windows of cooperating processes of the same user reach
// each other (FindWindowW, HWND_BROADCAST, registered messages, WM_COPYDATA).
//
// Every process that starts the bus listens on "<pid>.sock" in a per-user
// directory ($XDG_RUNTIME_DIR/zelmora, else /tmp/zelmora-<uid>, mode 0700).
// A connection carries one request and its answer. Peers are checked with
// SO_PEERCRED: only processes of the same user are served. Only registered
// messages (whose numbers all processes of the user share) and WM_COPYDATA
// blocks cross; nothing that travels is ever read as a pointer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform::bus {

// Where the message the calling thread is handling came from.
enum class Origin { kThisProcess, kOtherProcess };
struct MessageSource {
  Origin origin = Origin::kThisProcess;
  pid_t pid = 0;  // the sending process
};
MessageSource CurrentSource();

// A message between processes: a registered message (0xC000..0xFFFF) with
// its two values, or WM_COPYDATA with a block's kind and bytes (at most
// kMaxCopyData; the receiver builds its COPYDATASTRUCT from these).
constexpr UINT kCopyDataMessage = 0x004A;
struct Envelope {
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  ULONG_PTR data_kind = 0;
  std::vector<unsigned char> data;
  DWORD sender_window = 0;  // bus id of the sending window, 0 when none
};
constexpr size_t kMaxCopyData = 64 * 1024;
constexpr size_t kMaxText = 1024;
// A registered message or a WM_COPYDATA block within the limits.
bool IsTransportable(const Envelope& e);

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
// Replaces how the credentials of a connected peer are read (tests); an empty
// function restores SO_PEERCRED. The same-user check itself always runs.
void SetPeerCredentialsSource(std::function<bool(int fd, PeerCredentials* out)> source);

// The bus directory, created with mode 0700 on first use. Empty when it
// cannot be made safe (a foreign owner, a symlink, too long for a socket path).
std::string Directory();

// Starts listening (idempotent). False when the directory or socket fails;
// the process then simply cannot be reached from outside.
bool Start();
// Stops the listener and removes this process's socket.
void Stop();

// Windows of this process that other processes may find and reach.
void Announce(HWND hwnd, const std::wstring& class_name, const std::wstring& caption);
void SetCaption(HWND hwnd, const std::wstring& caption);
void Withdraw(HWND hwnd);
// Bus id of an announced window, 0 when it is not announced.
DWORD WindowId(HWND hwnd);
// Announced local window by class and caption (null matches any). Null when none.
HWND FindLocal(const wchar_t* class_name, const wchar_t* caption);

// Handles of windows in other processes. They are never valid pointers.
bool IsRemote(HWND hwnd);
HWND MakeRemote(pid_t pid, DWORD window_id);
// The process a remote handle names; 0 for any other handle.
pid_t ProcessOf(HWND remote);
// First window of another process with that class and caption (null matches any).
HWND FindRemote(const wchar_t* class_name, const wchar_t* caption);
// Queues the message in the remote window's process. False when unreachable or refused.
bool Post(HWND remote, const Envelope& message);
// Posts to every announced window of every other process; the number reached.
int PostToAllOthers(const Envelope& message);
// Delivers and waits for the handler's result, up to timeout_ms (INFINITE
// waits as long as the peer lives). While waiting on the UI thread, messages
// coming in from other processes are still served, so two programs sending to
// each other do not lock up.
bool Send(HWND remote, const Envelope& message, DWORD timeout_ms, LRESULT* result);

// Incoming delivery. The bus never calls a window itself: the UI thread
// watches IncomingFd() (readable while messages wait) and calls
// DispatchIncoming(), which hands each message to the deliver function with
// CurrentSource() reporting the other process. A broadcast reaches the deliver
// function once per announced window. It returns the handler's result.
using DeliverFn = std::function<LRESULT(HWND target, const Envelope& message)>;
void SetDeliver(DeliverFn deliver);
int IncomingFd();
void DispatchIncoming();
// Marks the calling thread as the one that dispatches (the UI thread).
void SetDispatchThread();

}  // namespace platform::bus

// Single instance: a named mutex is a lock file "<name>.lock" (mode 0600) in
// the bus directory, held while the handle is open. When another process
// holds it, a handle still comes back and GetLastError() is
// ERROR_ALREADY_EXISTS, as the Windows call reports. When the lock cannot be
// made in the bus directory (the folder or the lock path is broken), it is
// made in $XDG_CONFIG_HOME/ZELMORA instead, so that every copy still meets
// the same lock; the reason goes to the debug output. Null when neither place
// can hold it.
HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name);

// --- Windows names over the bus ------------------------------------------------

#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF)))
#define BSF_POSTMESSAGE 0x00000010
#define BSF_IGNORECURRENTTASK 0x00000002
#define BSM_APPLICATIONS 0x00000008
#define BSM_ALLCOMPONENTS 0x00000000

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// The first window, of this process or another, with that class and caption
// (null matches any).
HWND FindWindowW(LPCWSTR class_name, LPCWSTR caption);
// Every process on the bus runs as the same user, so there is no lower
// standing to filter: this accepts and changes nothing. What a window takes
// from outside is decided by its handler (platform::msg::IsExternalMessage).
#define MSGFLT_ADD 1
#define MSGFLT_REMOVE 2
BOOL ChangeWindowMessageFilter(UINT msg, DWORD action);
// Posts (BSF_POSTMESSAGE) or sends a registered message to the windows of
// every process of this user; > 0 on success.
long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT msg, WPARAM wparam, LPARAM lparam);

namespace platform::bus {
// Hands messages from other processes to the windows of this process on the
// calling (UI) thread and makes the process reachable. Done by the window host.
void AttachToUiThread();
// The message functions of platform/msg call this for handles that are not
// local windows: true when the handle was remote or HWND_BROADCAST and the
// message was dealt with (*ok tells whether it was delivered).
bool RouteOutgoing(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool send, DWORD timeout_ms, LRESULT* result,
                   bool* ok);
}  // namespace platform::bus
