/*
 * Holds two independent captures, each with its own global record: g_keys for the keyboard grab
 * and g_buttons for the button watch. The grab goes through GDK, so grabbed keys arrive by the
 * toolkit's normal event path and nothing here handles them. Buttons take another path: a second
 * Xlib connection is polled by the GLib main loop, and OnButtons turns its raw events into
 * MouseEvents for FeedMouse. A record is filled only once its capture works and is emptied before
 * teardown, so its seat or display pointer doubles as the "on" flag.
 */
#include "platform/hook/desktop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <set>
#include <string>

#include "platform/debug.h"
#include "platform/hook/capture.h"
#include "platform/msg/window.h"

// Last: Xlib's macros (None, Status, Bool) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::hook {
namespace {

// Allocated once and never freed, so the resolver stays usable while other statics are being
// destroyed at exit.
std::function<void*(HWND)>& Resolver() {
  static auto* f = new std::function<void*(HWND)>;
  return *f;
}

// Each reason is told once: a grab refused at every recording is one line.
void Tell(const std::wstring& why) {
  static auto* told = new std::set<std::wstring>;
  if (!told->insert(why).second) return;
  const std::wstring line =
      L"key capture: " + why + L"; keys and buttons are taken in the program's own windows only\n";
  OutputDebugStringW(line.c_str());
}

bool IsX11(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  return display && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

struct KeyGrab {
  HWND window = nullptr;
  GdkSeat* seat = nullptr;
};
// Window and seat are set together after a successful grab; the seat belongs to GDK and is not
// released here.
KeyGrab g_keys;

// Null without a resolver, for a handle it maps to no widget, and for a widget not yet realized.
GdkWindow* NativeOf(HWND window) {
  void* native = Resolver() ? Resolver()(window) : nullptr;
  return native && GTK_IS_WIDGET(native) ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
}

const wchar_t* Refusal(GdkGrabStatus status) {
  switch (status) {
    case GDK_GRAB_ALREADY_GRABBED:
      return L"another program holds the keyboard";
    case GDK_GRAB_NOT_VIEWABLE:
      return L"the window is not on the screen, so the keyboard cannot be grabbed";
    case GDK_GRAB_FROZEN:
      return L"the keyboard is frozen by another program's grab";
    default:
      return L"the X server refused the keyboard grab";
  }
}

// The raw button events come over a connection of their own, so the
// selection on the root window never meets the toolkit's own.
struct ButtonWatch {
  Display* x = nullptr;
  int opcode = 0;
  guint source = 0;
};
ButtonWatch g_buttons;

// Fills only the message and the X button (8 becomes 1, 9 becomes 2); time and position are the
// caller's. False leaves the event untouched.
bool ToMouse(int button, bool down, MouseEvent* m) {
  switch (button) {
    case 1:
      m->message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      return true;
    case 2:
      m->message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      return true;
    case 3:
      m->message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      return true;
    case 8:
    case 9:
      m->message = down ? 0x020B : 0x020C;  // WM_XBUTTONDOWN, WM_XBUTTONUP
      m->xbutton = button == 8 ? 1 : 2;
      return true;
    default:
      return false;  // the wheel's steps and buttons without a message
  }
}

gboolean OnButtons(int, GIOCondition, gpointer) {
  Display* x = g_buttons.x;
  // Drains the whole queue, because XQueryPointer below may read further events into Xlib's queue,
  // after which the descriptor no longer signals them. g_buttons.x is compared before XPending
  // since a capture run by FeedMouse may stop the watch and close x.
  while (x && x == g_buttons.x && XPending(x)) {
    XEvent e;
    XNextEvent(x, &e);
    XGenericEventCookie* cookie = &e.xcookie;
    // XGetEventData comes last, so an event skipped here has no data to free.
    if (cookie->type != GenericEvent || cookie->extension != g_buttons.opcode || !XGetEventData(x, cookie)) continue;
    MouseEvent m;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    const bool known = ToMouse(raw->detail, cookie->evtype == XI_RawButtonPress, &m);
    m.time = static_cast<DWORD>(raw->time);
    // raw points into this data, so button and time are read before it is freed.
    XFreeEventData(x, cookie);
    if (!known) continue;
    // Raw events carry no position: the pointer's, as the button went.
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int state = 0;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &state);
    m.point = POINT{rx, ry};
    FeedMouse(m);
  }
  // The source lives until StopDesktopButtons removes it by id; ending it here would leave a stale
  // id in g_buttons.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void SetNativeWindowResolver(std::function<void*(HWND)> resolver) { Resolver() = std::move(resolver); }

bool GrabDesktopKeys(HWND window) {
  // The previous grab goes first, so any failure below leaves no grab at all.
  ReleaseDesktopKeys();
  GdkWindow* native = NativeOf(window);
  if (!native) {
    Tell(L"the window to grab the keyboard for is not on the screen");
    return false;
  }
  GdkDisplay* display = gdk_window_get_display(native);
  if (!IsX11(display)) {
    Tell(L"the desktop is no X11 session");
    return false;
  }
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // Owner events: keys aimed at the program's own windows still go to them.
  const GdkGrabStatus status =
      gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr, nullptr);
  if (status != GDK_GRAB_SUCCESS) {
    Tell(Refusal(status));
    return false;
  }
  gdk_display_flush(display);
  g_keys = {window, seat};
  return true;
}

void ReleaseDesktopKeys() {
  if (!g_keys.seat) return;
  GdkSeat* seat = g_keys.seat;
  g_keys = {};
  gdk_seat_ungrab(seat);
  gdk_display_flush(gdk_seat_get_display(seat));
}

bool DesktopKeysGrabbed() { return g_keys.seat != nullptr; }
HWND DesktopKeysWindow() { return g_keys.window; }

void RenewDesktopKeys() {
  if (HWND window = g_keys.window) {
    // Emptied first so that GrabDesktopKeys does not ungrab a grab that has already ended. If the
    // new one is refused, the record stays empty and DesktopKeysGrabbed turns false.
    g_keys = {};
    GrabDesktopKeys(window);
  }
}

bool WatchDesktopButtons() {
  if (g_buttons.x) return true;
  GdkDisplay* display = gdk_display_get_default();
  if (!IsX11(display)) {
    Tell(L"the desktop is no X11 session");
    return false;
  }
  Display* x = XOpenDisplay(gdk_display_get_name(display));
  if (!x) {
    Tell(L"no second connection to the X server for the mouse buttons");
    return false;
  }
  // major and minor go in as the version asked for and come back as the one the server offers: 2.0
  // gives 20 and is refused, 2.1 gives 21 and passes.
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  // Raw events reach every client that asks for them, grabs or not, since 2.1.
  if (!XQueryExtension(x, "XInputExtension", &opcode, &event, &error) || XIQueryVersion(x, &major, &minor) != Success ||
      major * 10 + minor < 21) {
    XCloseDisplay(x);
    Tell(L"the X server has no XInput 2.1 for the mouse buttons");
    return false;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  // Master devices only: selecting all devices would also report the same press for the slave
  // device behind it.
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(x, DefaultRootWindow(x), &mask, 1);
  // Pushes the selection out now; left in Xlib's output buffer, the main loop would wait for
  // events the server was never asked for.
  XSync(x, False);
  g_buttons = {x, opcode, g_unix_fd_add(ConnectionNumber(x), G_IO_IN, OnButtons, nullptr)};
  return true;
}

void StopDesktopButtons() {
  if (!g_buttons.x) return;
  // The cleared record ends an OnButtons loop that led here. The source is removed before the
  // connection closes, so the main loop never polls a closed descriptor.
  ButtonWatch w = g_buttons;
  g_buttons = {};
  g_source_remove(w.source);
  XCloseDisplay(w.x);
}

bool DesktopButtonsWatched() { return g_buttons.x != nullptr; }

void EndDesktopCapture() {
  ReleaseDesktopKeys();
  StopDesktopButtons();
}

}  // namespace platform::hook
