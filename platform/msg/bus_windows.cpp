// The Windows message calls over the bus: remote handles, HWND_BROADCAST,
// FindWindowW and WM_COPYDATA between processes.
#include <algorithm>

#include "platform/debug.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"

namespace platform::bus {
namespace {

// Default wait for a message sent without a time-out: a hung peer must not
// freeze the program for ever.
constexpr DWORD kSendTimeoutMs = 5000;

// Registered messages whose lParam points to a record in this process: only
// the program's own key capture and hook library send them. From another
// process such a value would be read as a pointer, so they never cross.
bool CarriesPointer(UINT msg) {
  static const std::vector<UINT> ids = [] {
    std::vector<UINT> v;
    for (const wchar_t* name :
         {L"WM_HOOK_KEY_SINGLEKEY_MSG", L"WM_HOOK_KEY_HITKEY_MSG", L"WM_HOOK_KEY_KBMACRO_MSG",
          L"WM_HOOK_KEY_MSMACRO_MSG", L"WM_HOOK_KEY_KBMACROSINGLE_MSG", L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
          L"WM_HOOK_KEY_KBMACROLATER_MSG", L"WM_HOOK_MOU_SINGLEKEY_MSG", L"WM_HOOK_MOU_HITKEY_MSG",
          L"WM_HOOK_MOU_KBMACRO_MSG", L"WM_HOOK_MOU_MSMACRO_MSG", L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
          L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", L"WM_HOOK_KEY_MSMACROLATER_MSG", L"UWM_MOUSERBUTTONDOWN_USER_MSG",
          L"UWM_MOUSELBUTTONUP_USER_MSG", L"UWM_MOUSELBUTTONDOWN_USER_MSG", L"UWM_MOUSERBUTTONUP_USER_MSG",
          L"UWM_MOUSEMOVE_USER_MSG"}) {
      v.push_back(RegisterWindowMessageW(name));
    }
    return v;
  }();
  return std::find(ids.begin(), ids.end(), msg) != ids.end();
}

LRESULT DeliverLocally(HWND target, const Envelope& e) {
  if (CarriesPointer(e.message)) {
    OutputDebugStringW(L"bus: dropped a hook message from another process\n");
    return 0;
  }
  if (e.message == kCopyDataMessage) {
    // The block lives here, only while the handler runs.
    std::vector<unsigned char> copy = e.data;
    COPYDATASTRUCT cds{e.data_kind, static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data()};
    pid_t pid = CurrentSource().pid;
    HWND sender = e.sender_window ? MakeRemote(pid, e.sender_window) : nullptr;
    return msg::SendExternal(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds));
  }
  return msg::SendExternal(target, e.message, e.wparam, e.lparam);
}

// The message as it can travel; false for what other processes are never sent.
bool Pack(UINT msg, WPARAM wparam, LPARAM lparam, Envelope* out) {
  out->message = msg;
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!cds || cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData)) return false;
    auto* bytes = static_cast<const unsigned char*>(cds->lpData);
    out->data.assign(bytes, bytes + cds->cbData);
    out->data_kind = cds->dwData;
    out->sender_window = WindowId(reinterpret_cast<HWND>(wparam));
    return true;
  }
  out->wparam = wparam;
  out->lparam = lparam;
  return IsTransportable(*out);
}

// Top-level windows of this process, for a broadcast.
std::vector<HWND> LocalTopLevel() {
  std::vector<HWND> out;
  for (HWND h : msg::EnumWindows()) {
    if (!msg::GetParent(h)) out.push_back(h);
  }
  return out;
}

}  // namespace

void AttachToUiThread() {
  SetDispatchThread();
  SetDeliver(DeliverLocally);
  Start();
}

bool RouteOutgoing(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool send, DWORD timeout_ms, LRESULT* result,
                   bool* ok) {
  if (hwnd != HWND_BROADCAST && !IsRemote(hwnd)) return false;
  *result = 0;
  *ok = false;
  Envelope e;
  bool transportable = Pack(msg, wparam, lparam, &e);
  if (hwnd == HWND_BROADCAST) {
    // Every top-level window here, then every other process.
    for (HWND h : LocalTopLevel()) {
      if (send) {
        *result = SendMessageW(h, msg, wparam, lparam);
      } else {
        PostMessageW(h, msg, wparam, lparam);
      }
    }
    if (transportable && msg != WM_COPYDATA) PostToAllOthers(e);
    *ok = true;
    return true;
  }
  if (!transportable) return true;
  *ok = send ? Send(hwnd, e, timeout_ms == INFINITE ? kSendTimeoutMs : timeout_ms, result) : Post(hwnd, e);
  return true;
}

}  // namespace platform::bus

HWND FindWindowW(LPCWSTR class_name, LPCWSTR caption) {
  HWND local = platform::msg::FindLocalWindow(class_name ? class_name : L"", caption ? caption : L"");
  if (local) return local;
  return platform::bus::FindRemote(class_name, caption);
}

BOOL ChangeWindowMessageFilter(UINT, DWORD) { return TRUE; }

long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT msg, WPARAM wparam, LPARAM lparam) {
  platform::bus::Envelope e;
  e.message = msg;
  e.wparam = wparam;
  e.lparam = lparam;
  if (!platform::bus::IsTransportable(e) || msg == WM_COPYDATA) return -1;
  if (!(flags & BSF_IGNORECURRENTTASK)) {
    for (HWND h : platform::msg::EnumWindows()) {
      if (platform::msg::GetParent(h)) continue;
      if (flags & BSF_POSTMESSAGE) {
        PostMessageW(h, msg, wparam, lparam);
      } else {
        SendMessageW(h, msg, wparam, lparam);
      }
    }
  }
  platform::bus::PostToAllOthers(e);
  return 1;
}
