// The GTK host of a DuiLib window: one undecorated GTK window with one drawing
// area per HWND. Its sections, in order (each opens with a "// ---" line):
//   The message queue as a GLib source  our queue and timers on GTK's loop
//   Input translation                   GDK events to WM_* messages, focus, DPI, close
//   The kept picture                    the back buffer (on X11 memory shared with the
//                                       server as a pixmap), painting into it, the
//                                       first frame and the picture shown at the map
//   Events and start-up                 expose bookkeeping, the desktop's DPI, opening
//                                       the display (EnsureStarted)
//   Windows                             creating, showing, painting ahead, destroying
//   Window calls                        modality, moving, cursor, text input, tooltip,
//                                       input grabs

#include "dui/UIWindowGtk.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dui/UIDisplayCheck.h"
#include "dui/UIWindow.h"
#include "dui/UIWindowGtkNative.h"
#include "platform/hook/capture.h"
#include "platform/hook/desktop.h"
#include "platform/hook/keymap.h"
#include "platform/gtk/file_dialog.h"
#include "platform/msg/bus.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

#ifndef WM_XBUTTONDOWN
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#endif

namespace DuiLib::gtkhost {
namespace {

constexpr guint kHoverMs = 400;

std::function<void(HWND, POINT)>& PressObserver() {
  static auto* f = new std::function<void(HWND, POINT)>;
  return *f;
}

// --- The message queue as a GLib source --------------------------------------------

struct LoopSource {
  GSource source;
  gpointer wake_tag;
  gpointer bus_tag;
};

gboolean LoopPrepare(GSource*, gint* timeout) {
  *timeout = platform::msg::NextTimerDelayMs();
  return *timeout == 0;
}

gboolean LoopCheck(GSource* s) {
  auto* ls = reinterpret_cast<LoopSource*>(s);
  return g_source_query_unix_fd(s, ls->wake_tag) != 0 || g_source_query_unix_fd(s, ls->bus_tag) != 0 ||
         platform::msg::NextTimerDelayMs() == 0;
}

gboolean LoopDispatch(GSource* s, GSourceFunc, gpointer) {
  auto* ls = reinterpret_cast<LoopSource*>(s);
  if (g_source_query_unix_fd(s, ls->bus_tag) != 0) platform::bus::DispatchIncoming();
  platform::msg::DispatchPending();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_loop_funcs = {LoopPrepare, LoopCheck, LoopDispatch, nullptr, nullptr, nullptr};

// --- Input translation -------------------------------------------------------------

WPARAM MouseKeys(guint state) {
  WPARAM k = 0;
  if (state & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) k |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) k |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) k |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) k |= MK_CONTROL;
  return k;
}

LPARAM ClientPoint(double x, double y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }

POINT ScreenPoint(double x_root, double y_root) { return POINT{static_cast<LONG>(x_root), static_cast<LONG>(y_root)}; }

DWORD EventTime(guint32 t) { return t ? static_cast<DWORD>(t) : GetTickCount(); }

// Feeds the capture; true when it swallowed the event.
bool Captured(UINT msg, const GdkEventButton* e, WORD xbutton) {
  // The desktop's raw events report these buttons already.
  if (!platform::hook::HasMouseCapture() || platform::hook::DesktopButtonsWatched()) return false;
  platform::hook::MouseEvent m;
  m.message = msg;
  m.point = ScreenPoint(e->x_root, e->y_root);
  m.xbutton = xbutton;
  m.time = EventTime(e->time);
  return platform::hook::FeedMouse(m);
}

// A message handler may destroy the window, and its native record with it:
// after a send, code that still needs the record checks this first.
bool Gone(HWND hwnd) { return Find(hwnd) == nullptr; }

gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hwnd = n->hwnd;
  bool down = e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS;
  bool dbl = e->type == GDK_2BUTTON_PRESS;
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
  if (down && PressObserver()) {
    PressObserver()(hwnd, ScreenPoint(e->x_root, e->y_root));
    if (Gone(hwnd)) return TRUE;  // the observer closed this window
  }
  UINT msg = 0;
  WPARAM extra = 0;
  WORD xbutton = 0;
  switch (e->button) {
    case 1:
      msg = dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      extra = MK_LBUTTON;
      break;
    case 2:
      msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      extra = MK_MBUTTON;
      break;
    case 3:
      msg = dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      extra = MK_RBUTTON;
      break;
    case 8:
    case 9:
      xbutton = e->button == 8 ? 1 : 2;
      msg = dbl ? WM_XBUTTONDBLCLK : down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
      break;
    default:
      return TRUE;
  }
  if (Captured(msg, e, xbutton)) return TRUE;
  if (msg == WM_LBUTTONDOWN) {
    // The skin's caption area moves the window, as a title bar would.
    POINT pt = ScreenPoint(e->x_root, e->y_root);
    LRESULT hit = Send(n, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (Gone(hwnd)) return TRUE;
    if (hit == HTCAPTION) {
      gtk_window_begin_move_drag(GTK_WINDOW(n->window), 1, pt.x, pt.y, e->time);
      return TRUE;
    }
  }
  WPARAM keys = MouseKeys(e->state);
  keys = down ? (keys | extra) : (keys & ~extra);
  if (xbutton) keys |= static_cast<WPARAM>(xbutton) << 16;
  Send(n, msg, keys, ClientPoint(e->x, e->y));
  return TRUE;
}

// Presses that reach the top-level window itself: those outside the program's
// windows during a grab.
gboolean OnWindowPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (PressObserver()) PressObserver()(n->hwnd, ScreenPoint(e->x_root, e->y_root));
  return TRUE;
}

gboolean OnHover(gpointer data) {
  auto* n = static_cast<Native*>(data);
  n->hover_source = 0;
  if (n->inside) {
    gint x = 0, y = 0;
    GdkWindow* w = gtk_widget_get_window(n->area);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (w) gdk_window_get_device_position(w, gdk_seat_get_pointer(seat), &x, &y, nullptr);
    Send(n, WM_MOUSEHOVER, 0, MAKELPARAM(x, y));
  }
  return G_SOURCE_REMOVE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (platform::hook::HasMouseCapture()) {
    platform::hook::MouseEvent m;
    m.message = WM_MOUSEMOVE;
    m.point = ScreenPoint(e->x_root, e->y_root);
    m.time = EventTime(e->time);
    if (platform::hook::FeedMouse(m)) return TRUE;
  }
  n->inside = true;
  if (n->hover_source) g_source_remove(n->hover_source);
  n->hover_source = g_timeout_add(kHoverMs, OnHover, n);
  Send(n, WM_MOUSEMOVE, MouseKeys(e->state), ClientPoint(e->x, e->y));
  return TRUE;
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  if (e->type == GDK_ENTER_NOTIFY) {
    n->inside = true;
    return FALSE;
  }
  if (e->mode == GDK_CROSSING_GRAB || e->mode == GDK_CROSSING_UNGRAB) return FALSE;
  n->inside = false;
  if (n->hover_source) {
    g_source_remove(n->hover_source);
    n->hover_source = 0;
  }
  Send(n, WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * WHEEL_DELTA);
  if (delta == 0) return TRUE;
  POINT pt = ScreenPoint(e->x_root, e->y_root);
  if (platform::hook::HasMouseCapture()) {
    platform::hook::MouseEvent m;
    m.message = WM_MOUSEWHEEL;
    m.point = pt;
    m.wheel = static_cast<short>(delta);
    m.time = EventTime(e->time);
    if (platform::hook::FeedMouse(m)) return TRUE;
  }
  // The paint manager takes wheel positions in client coordinates.
  Send(n, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(e->state), static_cast<WORD>(static_cast<short>(delta))),
       ClientPoint(e->x, e->y));
  return TRUE;
}

bool AltHeld(guint state) { return (state & GDK_MOD1_MASK) != 0; }

// Characters a key makes that no input method commits: Backspace, Tab, Enter,
// Escape and Ctrl + letter.
wchar_t ControlChar(const GdkEventKey* e) {
  switch (e->keyval) {
    case GDK_KEY_BackSpace:
      return 8;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 9;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 13;
    case GDK_KEY_Escape:
      return 27;
    default:
      break;
  }
  if (e->state & GDK_CONTROL_MASK) {
    guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_lower(e->keyval));
    if (c >= 'a' && c <= 'z') return static_cast<wchar_t>(c - 'a' + 1);
  }
  return 0;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hwnd = n->hwnd;
  bool down = e->type == GDK_KEY_PRESS;
  platform::hook::KeyCode key;
  bool known = platform::hook::KeyFromX11Keycode(e->hardware_keycode, &key);
  bool was_down = n->keys_down.count(e->hardware_keycode) != 0;
  if (down) n->keys_down.insert(e->hardware_keycode);
  else n->keys_down.erase(e->hardware_keycode);
  bool alt = AltHeld(e->state) || key.vk == VK_LMENU || key.vk == VK_RMENU;
  bool sys = known && (alt || key.vk == VK_F10) && !(e->state & GDK_CONTROL_MASK);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Every key reaches the capture; one without a virtual-key code comes as
  // vk 0 and goes on untouched.
  platform::hook::KeyEvent k;
  k.message = msg;
  k.vk = key.vk;
  k.scan = key.scan;
  k.extended = key.extended;
  k.down = down;
  k.time = EventTime(e->time);
  if (platform::hook::FeedKey(k) || Gone(hwnd)) return TRUE;
  if (known) {
    Send(n, msg, platform::hook::WindowMessageVk(key.vk), platform::hook::KeyMessageLParam(key, down, alt, was_down));
    if (Gone(hwnd)) return TRUE;  // Escape closing a menu, Enter a dialog
  }
  if (n->text_input && gtk_im_context_filter_keypress(n->im, e)) return TRUE;
  if (Gone(hwnd)) return TRUE;
  if (down) {
    wchar_t c = ControlChar(e);
    if (!c && !n->text_input && !(e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
      guint32 u = gdk_keyval_to_unicode(e->keyval);
      if (u >= 0x20 && u != 0x7F) c = static_cast<wchar_t>(u);
    }
    if (c) Send(n, WM_CHAR, c, 1);
  }
  return TRUE;
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hwnd = n->hwnd;
  for (wchar_t c : platform::FromUtf8(text)) {
    if (c >= 0x20) ::SendMessageW(hwnd, WM_IME_CHAR, static_cast<WPARAM>(c), 1);
    if (Gone(hwnd)) return;
  }
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hwnd = n->hwnd;
  if (e->in) {
    if (n->text_input) gtk_im_context_focus_in(n->im);
    Send(n, WM_ACTIVATE, WA_ACTIVE, 0);
    if (!Gone(hwnd)) ::SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
  } else {
    gtk_im_context_focus_out(n->im);
    Send(n, WM_ACTIVATE, WA_INACTIVE, 0);
    if (!Gone(hwnd)) ::SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
  }
  return FALSE;
}

// GTK lays out in logical pixels and scales to the device itself, so the DPI a
// window is told of is the desktop's text resolution (96 unless the user
// enlarged text): skins grow with it like they do with Windows' scaling.
int DesktopDpi() {
  gint xft = -1;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-xft-dpi", &xft, nullptr);
  int dpi = xft > 0 ? (xft + 512) / 1024 : 96;
  return dpi >= 48 && dpi <= 480 ? dpi : 96;
}

// Tells the window of a new DPI with the rectangle Windows would suggest:
// the same corner, the size scaled by the change.
void CheckDpi(Native* n) {
  int dpi = DesktopDpi();
  if (dpi == n->dpi) return;
  RECT r = n->bounds;
  RECT suggested{r.left, r.top, r.left + (r.right - r.left) * dpi / n->dpi, r.top + (r.bottom - r.top) * dpi / n->dpi};
  n->dpi = dpi;
  Send(n, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

gboolean OnConfigure(GtkWidget* w, GdkEventConfigure* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hwnd = n->hwnd;
  RECT old = n->bounds;
  n->bounds = RECT{e->x, e->y, e->x + e->width, e->y + e->height};
  if (old.left != e->x || old.top != e->y) Send(n, WM_MOVE, 0, MAKELPARAM(e->x, e->y));
  if (Gone(hwnd)) return FALSE;
  if (old.right - old.left != e->width || old.bottom - old.top != e->height) {
    Send(n, WM_SIZE, n->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(e->width, e->height));
    if (Gone(hwnd)) return FALSE;
  }
  // Moving to another monitor is when Windows re-checks the DPI.
  GdkDisplay* d = gtk_widget_get_display(w);
  GdkWindow* gw = gtk_widget_get_window(w);
  GdkMonitor* monitor = d && gw ? gdk_display_get_monitor_at_window(d, gw) : nullptr;
  if (monitor != n->monitor) {
    n->monitor = monitor;
    CheckDpi(n);
  }
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  bool iconic = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  bool zoomed = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (iconic == n->iconic && zoomed == n->zoomed) return FALSE;
  n->iconic = iconic;
  n->zoomed = zoomed;
  int w = n->bounds.right - n->bounds.left, h = n->bounds.bottom - n->bounds.top;
  Send(n, WM_SIZE, iconic ? SIZE_MINIMIZED : zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(w, h));
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // The window manager's close button is the system menu's close command.
  Send(static_cast<Native*>(data), WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;
}

// The region as one path, for a clip.
void PathOf(cairo_t* cr, const cairo_region_t* region) {
  cairo_new_path(cr);
  for (int i = 0, count = cairo_region_num_rectangles(region); i < count; ++i) {
    cairo_rectangle_int_t box;
    cairo_region_get_rectangle(region, i, &box);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  }
}

}  // namespace

// --- The kept picture --------------------------------------------------------------

#ifdef GDK_WINDOWING_X11
// The kept picture of a window on X11, in memory the server shares as a
// pixmap: the server copies a frame to the window from it, and shows the
// picture painted ahead of a map as the window's background with no copy.
struct SharedPicture {
  Display* x = nullptr;
  XShmSegmentInfo segment{};
  Pixmap pixmap = 0;
  cairo_surface_t* source = nullptr;  // the pixmap, for cairo
  GC copy_gc = nullptr;               // PaintNow's copies to the window
  GC answered_gc = nullptr;           // and the one the server answers
  // The last request that reads the memory (a copy to the window): the
  // memory is not painted into again before the server has done it.
  unsigned long read_by = 0;
};
#else
struct SharedPicture {};
#endif

namespace {

void FreeSharedPicture(Native* n) {
#ifdef GDK_WINDOWING_X11
  SharedPicture* shared = std::exchange(n->shared, nullptr);
  if (!shared) return;
  cairo_surface_destroy(shared->source);
  if (shared->copy_gc) XFreeGC(shared->x, shared->copy_gc);
  if (shared->answered_gc) XFreeGC(shared->x, shared->answered_gc);
  XFreePixmap(shared->x, shared->pixmap);
  XShmDetach(shared->x, &shared->segment);
  // The server lets go of the memory before it goes.
  XSync(shared->x, False);
  shmdt(shared->segment.shmaddr);
  delete shared;
#else
  (void)n;
#endif
}

// Waits, where it must, until the server has read what it was asked to copy
// from the kept picture, or shown as the background of a map: painting into
// it changes the memory the server reads.
void AwaitServerReads(Native* n) {
#ifdef GDK_WINDOWING_X11
  SharedPicture* shared = n->shared;
  if (!shared) return;
  if (n->map_picture) {
    XSync(shared->x, False);
    return;
  }
  auto unread = [&] {
    return shared->read_by && static_cast<long>(LastKnownRequestProcessed(shared->x) - shared->read_by) < 0;
  };
  if (!unread()) return;
  // The server's answer to PaintNow's last copy has mostly come by now: read
  // without waiting, and wait only when it has not.
  XEventsQueued(shared->x, QueuedAfterReading);
  if (unread()) XSync(shared->x, False);
#else
  (void)n;
#endif
}

// The kept picture in memory shared with the X server; null where the server
// cannot share a pixmap (not on this machine, another display).
cairo_surface_t* MakeSharedPicture(Native* n, int width, int height) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* window = gtk_widget_get_window(n->window);
  GdkDisplay* display = window ? gdk_window_get_display(window) : nullptr;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  // Asked first, so that a server without the extension is not reported.
  if (!XShmQueryExtension(x) || !XShmQueryVersion(x, &major, &minor, &pixmaps) || !pixmaps ||
      XShmPixmapFormat(x) != ZPixmap)
    return nullptr;
  GdkVisual* visual = gdk_window_get_visual(window);
  const int depth = gdk_visual_get_depth(visual);
  // The server's rows of 32-bit pixels must be cairo's.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if ((depth != 24 && depth != 32) || stride != width * 4) return nullptr;
  const size_t size = static_cast<size_t>(stride) * height;
  auto* shared = new SharedPicture;
  shared->x = x;
  shared->segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  void* memory = shared->segment.shmid >= 0 ? shmat(shared->segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (shared->segment.shmid >= 0) shmctl(shared->segment.shmid, IPC_RMID, nullptr);
    delete shared;
    return nullptr;
  }
  shared->segment.shmaddr = static_cast<char*>(memory);
  shared->segment.readOnly = False;
#ifdef MADV_POPULATE_WRITE
  // Its pages at once: taken one fault at a time as the first frame is
  // painted, they cost that frame several times as long.
  madvise(memory, size, MADV_POPULATE_WRITE);
#endif
  gdk_x11_display_error_trap_push(display);
  XShmAttach(x, &shared->segment);
  shared->pixmap =
      XShmCreatePixmap(x, GDK_WINDOW_XID(window), shared->segment.shmaddr, &shared->segment, width, height, depth);
  XSync(x, False);
  const bool refused = gdk_x11_display_error_trap_pop(display) != 0;
  // Gone with the last of the two that use it.
  shmctl(shared->segment.shmid, IPC_RMID, nullptr);
  if (refused) {
    gdk_x11_display_error_trap_push(display);
    XFreePixmap(x, shared->pixmap);
    XShmDetach(x, &shared->segment);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    shmdt(memory);
    delete shared;
    return nullptr;
  }
  shared->source = cairo_xlib_surface_create(x, shared->pixmap, GDK_VISUAL_XVISUAL(visual), width, height);
  n->shared = shared;
  return cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory), CAIRO_FORMAT_ARGB32, width, height,
                                             stride);
#else
  (void)n, (void)width, (void)height;
  return nullptr;
#endif
}

// Makes sure the kept picture has the drawing area's size; true when it was
// made anew (nothing of it is painted yet).
bool EnsureBackBuffer(Native* n, int width, int height, int scale) {
  if (n->back && cairo_image_surface_get_width(n->back) == width * scale &&
      cairo_image_surface_get_height(n->back) == height * scale)
    return false;
  if (n->back) cairo_surface_destroy(std::exchange(n->back, nullptr));
  FreeSharedPicture(n);
  if (scale == 1) n->back = MakeSharedPicture(n, width, height);
  // Elsewhere memory the display shares where it can, so a frame is shown
  // without a copy of its own.
  if (!n->back)
    n->back = gdk_window_create_similar_image_surface(gtk_widget_get_window(n->window), CAIRO_FORMAT_ARGB32, width,
                                                      height, scale);
  if (!n->back || cairo_surface_status(n->back) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(n->back) != CAIRO_SURFACE_TYPE_IMAGE) {
    if (n->back) cairo_surface_destroy(std::exchange(n->back, nullptr));
    FreeSharedPicture(n);
    return false;
  }
  return true;
}

void PaintInto(Native* n, GtkWidget* widget, cairo_t* cr, const cairo_region_t* region) {
  cairo_rectangle_int_t extents;
  cairo_region_get_extents(region, &extents);
  const RECT rc{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
  // Text is drawn in memory: it takes the desktop's antialiasing and
  // hinting from the screen, as a display surface would.
  if (const cairo_font_options_t* options = gdk_screen_get_font_options(gtk_widget_get_screen(widget)))
    cairo_set_font_options(cr, options);
  PathOf(cr, region);
  cairo_clip(cr);
  if (n->paint) n->paint(n->hwnd, cr, rc);
}

// Paints the region into the kept picture, once the server has read what
// it was last asked to copy from it.
void PaintBack(Native* n, const cairo_region_t* region) {
  cairo_surface_t* back = cairo_surface_reference(n->back);
  cairo_t* b = cairo_create(back);
  AwaitServerReads(n);
  PaintInto(n, n->area, b, region);
  cairo_destroy(b);
  cairo_surface_destroy(back);
}

struct FirstFrame {
  bool drawn = false;
  guint timeout = 0;
  std::vector<std::function<void()>> waiting;
};

FirstFrame& TheFirstFrame() {
  static auto* first = new FirstFrame;  // outlives every static user
  return *first;
}

gboolean RunAfterFirstFrame(gpointer) {
  FirstFrame& first = TheFirstFrame();
  first.drawn = true;
  if (first.timeout) g_source_remove(std::exchange(first.timeout, 0));
  std::vector<std::function<void()>> waiting = std::move(first.waiting);
  first.waiting.clear();
  for (std::function<void()>& fn : waiting) fn();
  return G_SOURCE_REMOVE;
}

// After the first draw the window's own frames show it: the server's copy
// goes, and what the server paints on its own (a part newly uncovered) is
// black again, as before.
void DropMapPicture(Native* n) {
  if (!n->map_picture) return;
#ifdef GDK_WINDOWING_X11
  if (GdkWindow* window = gtk_widget_get_window(n->window)) {
    Display* x = GDK_WINDOW_XDISPLAY(window);
    XSetWindowBackground(x, GDK_WINDOW_XID(window), BlackPixel(x, DefaultScreen(x)));
  }
#endif
  n->map_picture = false;
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* n = static_cast<Native*>(data);
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return TRUE;
  const cairo_rectangle_int_t whole{0, 0, width, height};
  const bool fresh = EnsureBackBuffer(n, width, height, gtk_widget_get_scale_factor(widget));
  // A picture painted ahead at this size is shown as it is.
  const bool ahead = std::exchange(n->painted_ahead, false) && !fresh && n->back;
  // What the display needs: what GDK exposed (in the window's coordinates),
  // or all of what this context covers when no expose came before it.
  cairo_region_t* region = nullptr;
  if (fresh || !n->back) {
    region = cairo_region_create_rectangle(&whole);
  } else if (n->exposed) {
    region = cairo_region_copy(n->exposed);
    GtkAllocation at;
    gtk_widget_get_allocation(widget, &at);
    cairo_region_translate(region, -at.x, -at.y);
  } else {
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
    region = cairo_region_create_rectangle(&clip);
  }
  if (n->exposed) cairo_region_destroy(std::exchange(n->exposed, nullptr));
  // What is painted before the copy: what was invalidated since the last
  // paint and, unless the picture was painted ahead, what is copied.
  cairo_region_t* painted = ahead ? cairo_region_create() : cairo_region_copy(region);
  if (n->stale) {
    cairo_region_union(region, n->stale);
    cairo_region_union(painted, n->stale);
    cairo_region_destroy(std::exchange(n->stale, nullptr));
  }
  cairo_region_intersect_rectangle(region, &whole);
  cairo_region_intersect_rectangle(painted, &whole);
  if (cairo_region_is_empty(region)) {
    cairo_region_destroy(painted);
    cairo_region_destroy(region);
    return TRUE;
  }
  if (!n->back) {
    // No memory for the kept picture: painted straight into GTK's context.
    PaintInto(n, widget, cr, region);
    cairo_region_destroy(painted);
    cairo_region_destroy(region);
    return TRUE;
  }
  cairo_surface_t* back = cairo_surface_reference(n->back);
  if (!cairo_region_is_empty(painted)) {
    cairo_t* b = cairo_create(back);
    AwaitServerReads(n);
    PaintInto(n, widget, b, painted);
    cairo_destroy(b);
  }
  cairo_region_destroy(painted);
  // A paint handler may have closed the window: the picture is held here.
  // One the server shares it copies to the window itself.
  cairo_surface_t* source = cairo_surface_reference(back);
#ifdef GDK_WINDOWING_X11
  SharedPicture* reader = nullptr;
  if (Native* still = Find(n->hwnd); still && still->shared && still->back == back &&
                                     cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_XLIB) {
    cairo_surface_destroy(source);
    source = cairo_surface_reference(still->shared->source);
    reader = still->shared;
  }
#endif
  cairo_save(cr);
  PathOf(cr, region);
  cairo_clip(cr);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  // The display surface may hold the copy in memory until it is flushed.
  cairo_surface_flush(cairo_get_target(cr));
  cairo_surface_destroy(source);
#ifdef GDK_WINDOWING_X11
  // The server reads the shared memory when it makes the copy, after this.
  if (reader) reader->read_by = NextRequest(reader->x) - 1;
#endif
  cairo_surface_destroy(back);
  cairo_region_destroy(region);
  DropMapPicture(n);
  if (!TheFirstFrame().drawn) {
    // The waiting work runs once this frame is out, behind GTK's own.
    TheFirstFrame().drawn = true;
    g_idle_add_full(G_PRIORITY_LOW, RunAfterFirstFrame, nullptr, nullptr);
  }
  return TRUE;
}

// --- Events and start-up -----------------------------------------------------------

// GDK hands every event to GTK through this. The expose of one of our
// windows is noted first: drawn without GTK's buffer, a window's draw is
// handed a context that covers all of it, and only the exposed part is to be
// shown.
void OnGdkEvent(GdkEvent* e, gpointer) {
  HWND exposed = nullptr;
  if (e->type == GDK_EXPOSE && e->expose.region) {
    for (auto& [hwnd, n] : Natives()) {
      if (gtk_widget_get_window(n->window) != e->expose.window) continue;
      if (n->exposed) cairo_region_union(n->exposed, e->expose.region);
      else n->exposed = cairo_region_copy(e->expose.region);
      exposed = hwnd;
      break;
    }
  }
  gtk_main_do_event(e);
  // The frame goes to the display now, not when the loop next waits.
  if (exposed) gdk_display_flush(gdk_window_get_display(e->expose.window));
  // An expose that drew nothing (the window not drawable) is not kept.
  if (Native* n = exposed ? Find(exposed) : nullptr; n && n->exposed)
    cairo_region_destroy(std::exchange(n->exposed, nullptr));
}

void OnDesktopDpiChanged(GObject*, GParamSpec*, gpointer) {
  // A window may close while it handles the change: walk a copy of the handles.
  std::vector<HWND> windows;
  for (auto& [hwnd, n] : Natives()) windows.push_back(hwnd);
  for (HWND hwnd : windows) {
    if (Native* n = Find(hwnd)) CheckDpi(n);
  }
}

std::string& StartFailureText() {
  static std::string text;
  return text;
}

}  // namespace

const std::string& StartFailure() { return StartFailureText(); }

bool EnsureStarted() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  // Every pixel is drawn with cairo: without GDK_GL GTK probes OpenGL at
  // start and maps the whole GL stack for nothing. With GDK_RENDERING a
  // frame is drawn in our own memory and sent to the display once, not as
  // one display request per image, mask and glyph run (hundreds a frame on
  // a page whose keys light up). GDK reads both while it starts; programs
  // started later get the user's own values back.
  struct Setting {
    const char* name;
    const char* value;
    std::optional<std::string> user;
  } settings[] = {{"GDK_GL", "disable", {}}, {"GDK_RENDERING", "image", {}}};
  for (Setting& s : settings) {
    if (const gchar* user = g_getenv(s.name)) s.user = user;
    g_setenv(s.name, s.value, TRUE);
  }
  // GTK opens the display again on a second call: a server that refused the
  // first connection and takes the next is used, not given up on.
  constexpr int kDisplayRetries = 3;
  ok =
      StartWithRetry([] { return gtk_init_check(nullptr, nullptr) != FALSE; }, DisplayTakesConnection, kDisplayRetries);
  for (const Setting& s : settings) {
    if (s.user) g_setenv(s.name, s.user->c_str(), TRUE);
    else g_unsetenv(s.name);
  }
  if (!ok) {
    StartFailureText() = DisplayFailure();
    return false;
  }
  gdk_event_handler_set(OnGdkEvent, nullptr, nullptr);
  platform::msg::SetUiThread();
  auto* source = reinterpret_cast<LoopSource*>(g_source_new(&g_loop_funcs, sizeof(LoopSource)));
  source->wake_tag = g_source_add_unix_fd(&source->source, platform::msg::WakeFd(), G_IO_IN);
  source->bus_tag = g_source_add_unix_fd(&source->source, platform::bus::IncomingFd(), G_IO_IN);
  // Modal loops run inside message handlers: the queue must keep flowing there.
  g_source_set_can_recurse(&source->source, TRUE);
  g_source_attach(&source->source, nullptr);
  platform::msg::SetLoopRunner([] {
    RunUntil(nullptr);
    return platform::msg::QuitCode();
  });
  platform::bus::AttachToUiThread();
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(OnDesktopDpiChanged), nullptr);
  }
  platform::SetDialogParentResolver([](HWND h) -> void* { return NativeWindowOf(h); });
  platform::hook::SetNativeWindowResolver([](HWND h) -> void* { return NativeWindowOf(h); });
  return true;
}

void RunUntil(const std::function<bool()>& done) {
  while (!platform::msg::QuitPosted() && !(done && done())) g_main_context_iteration(nullptr, TRUE);
}

// --- Windows -----------------------------------------------------------------------

bool CreateNative(HWND hwnd, const CreateParams& p, PaintFn paint) {
  if (!EnsureStarted() || Find(hwnd)) return false;
  auto* n = new Native;
  n->hwnd = hwnd;
  n->paint = std::move(paint);
  n->window = gtk_window_new(p.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(n->window);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_title(win, platform::ToUtf8(p.title).c_str());
  gtk_window_set_skip_taskbar_hint(win, p.tool_window || p.popup);
  if (p.parent) {
    if (Native* parent = Find(p.parent)) gtk_window_set_transient_for(win, GTK_WINDOW(parent->window));
  }
  if (p.popup) {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    // A modal window's grab holds only its own group: a menu opened while
    // one runs (the tray's, over Settings) still takes its clicks.
    static GtkWindowGroup* const popups = gtk_window_group_new();
    gtk_window_group_add_window(popups, win);
  }
  // The drawing area covers the window and paints every pixel of it: the
  // window's own background would only be painted over. It draws through a
  // picture of its own, kept across frames (OnDraw), not through a buffer
  // GTK makes and clears for every frame.
  gtk_widget_set_app_paintable(n->window, TRUE);
#ifdef GDK_WINDOWING_X11
  // On Wayland a frame reaches the screen only through GTK's buffer: drawn
  // straight into the surface it would never be committed.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(n->window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
#endif
  n->area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(n->area, TRUE);
  gtk_widget_add_events(n->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                     GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  gtk_widget_add_events(n->window, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(n->window), n->area);
  n->im = gtk_im_multicontext_new();
  g_signal_connect(n->im, "commit", G_CALLBACK(OnCommit), n);

  g_signal_connect(n->area, "draw", G_CALLBACK(OnDraw), n);
  g_signal_connect(n->area, "button-press-event", G_CALLBACK(OnButton), n);
  g_signal_connect(n->area, "button-release-event", G_CALLBACK(OnButton), n);
  g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(OnMotion), n);
  g_signal_connect(n->area, "enter-notify-event", G_CALLBACK(OnCrossing), n);
  g_signal_connect(n->area, "leave-notify-event", G_CALLBACK(OnCrossing), n);
  g_signal_connect(n->area, "scroll-event", G_CALLBACK(OnScroll), n);
  g_signal_connect(n->window, "button-press-event", G_CALLBACK(OnWindowPress), n);
  g_signal_connect(n->window, "key-press-event", G_CALLBACK(OnKey), n);
  g_signal_connect(n->window, "key-release-event", G_CALLBACK(OnKey), n);
  g_signal_connect(n->window, "focus-in-event", G_CALLBACK(OnFocus), n);
  g_signal_connect(n->window, "focus-out-event", G_CALLBACK(OnFocus), n);
  g_signal_connect(n->window, "configure-event", G_CALLBACK(OnConfigure), n);
  g_signal_connect(n->window, "window-state-event", G_CALLBACK(OnWindowState), n);
  g_signal_connect(n->window, "delete-event", G_CALLBACK(OnDelete), n);

  n->bounds = p.bounds;
  int w = std::max<LONG>(1, p.bounds.right - p.bounds.left), h = std::max<LONG>(1, p.bounds.bottom - p.bounds.top);
  gtk_window_set_default_size(win, w, h);
  gtk_widget_set_size_request(n->area, 1, 1);
  gtk_window_move(win, p.bounds.left, p.bounds.top);
  gtk_widget_realize(n->window);
  gtk_im_context_set_client_window(n->im, gtk_widget_get_window(n->window));
  n->dpi = DesktopDpi();
  Natives()[hwnd] = n;
  return true;
}

void PaintAhead(HWND hwnd) {
  Native* n = Find(hwnd);
  if (!n) return;
  // The layout first, on its own: the first one may hide the window again,
  // and a picture of a window that is not shown is wasted.
  const unsigned calls = n->show_calls;
  if (n->paint) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* s = cairo_create(scratch);
    cairo_rectangle(s, 0, 0, 0, 0);
    cairo_clip(s);
    n->paint(n->hwnd, s, RECT{0, 0, 0, 0});
    cairo_destroy(s);
    cairo_surface_destroy(scratch);
    n = Find(hwnd);
    if (!n || n->show_calls != calls) return;
  }
  const int width = std::max<LONG>(1, n->bounds.right - n->bounds.left);
  const int height = std::max<LONG>(1, n->bounds.bottom - n->bounds.top);
  EnsureBackBuffer(n, width, height, gtk_widget_get_scale_factor(n->area));
  if (!n->back) return;
  // All of it is painted now; what is invalidated while it paints is painted
  // with the next draw.
  if (n->stale) cairo_region_destroy(std::exchange(n->stale, nullptr));
  n->painted_ahead = true;
  const cairo_rectangle_int_t whole{0, 0, width, height};
  cairo_region_t* region = cairo_region_create_rectangle(&whole);
  PaintBack(n, region);
  cairo_region_destroy(region);
}

bool PaintNow(HWND hwnd) {
#ifdef GDK_WINDOWING_X11
  Native* n = Find(hwnd);
  if (!n) return false;
  if (n->invalid.empty()) return true;
  // Only what GTK has not been handed yet, on a shown window whose picture
  // the server shares and has shown since its map: anything else is left to
  // GTK's next frame, which also paints what it was handed.
  SharedPicture* shared = n->shared;
  GdkWindow* window = gtk_widget_get_window(n->window);
  if (!shared || !n->back || n->stale || n->exposed || n->map_picture || n->painted_ahead || !TheFirstFrame().drawn ||
      !window || !gdk_window_is_viewable(window) || gtk_widget_get_scale_factor(n->area) != 1)
    return false;
  GtkAllocation at;
  gtk_widget_get_allocation(n->area, &at);
  const int width = cairo_image_surface_get_width(n->back), height = cairo_image_surface_get_height(n->back);
  if (at.width != width || at.height != height) return false;
  if (n->invalid_source) g_source_remove(std::exchange(n->invalid_source, 0));
  cairo_region_t* region = cairo_region_create_rectangles(n->invalid.data(), static_cast<int>(n->invalid.size()));
  n->invalid.clear();
  const cairo_rectangle_int_t whole{0, 0, width, height};
  cairo_region_intersect_rectangle(region, &whole);
  if (!cairo_region_is_empty(region)) {
    PaintBack(n, region);
    // A paint handler may have closed the window or changed its picture.
    n = Find(hwnd);
    if (n && n->shared == shared) {
      auto gc = [&](Bool exposures) {
        XGCValues values{};
        values.graphics_exposures = exposures;
        return XCreateGC(shared->x, shared->pixmap, GCGraphicsExposures, &values);
      };
      if (!shared->copy_gc) shared->copy_gc = gc(False);
      if (!shared->answered_gc) shared->answered_gc = gc(True);
      const Window xid = GDK_WINDOW_XID(window);
      cairo_rectangle_int_t box{};
      for (int i = 0, count = cairo_region_num_rectangles(region); i < count; ++i) {
        cairo_region_get_rectangle(region, i, &box);
        XCopyArea(shared->x, shared->pixmap, xid, shared->copy_gc, box.x, box.y, box.width, box.height, box.x + at.x,
                  box.y + at.y);
      }
      // The last pixel once more, with the exposure event (NoExpose) the
      // server sends when it has done: the next paint sees the copies read
      // from that event, with no round trip of its own.
      XCopyArea(shared->x, shared->pixmap, xid, shared->answered_gc, box.x, box.y, 1, 1, box.x + at.x, box.y + at.y);
      shared->read_by = NextRequest(shared->x) - 1;
      XFlush(shared->x);
    }
  }
  cairo_region_destroy(region);
  return true;
#else
  (void)hwnd;
  return false;
#endif
}

void ShowPaintedOnMap(HWND hwnd) {
#ifdef GDK_WINDOWING_X11
  Native* n = Find(hwnd);
  if (!n || !n->back || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  GdkWindow* window = gtk_widget_get_window(n->window);
  // The server tiles a background from the window's corner, one pixel to a pixel.
  if (!window || gtk_widget_get_scale_factor(n->area) != 1) return;
  Display* x = GDK_WINDOW_XDISPLAY(window);
  if (n->shared) {
    // The server holds the picture already, in the memory it shares.
    XSetWindowBackgroundPixmap(x, GDK_WINDOW_XID(window), n->shared->pixmap);
    n->map_picture = true;
    return;
  }
  const int width = cairo_image_surface_get_width(n->back), height = cairo_image_surface_get_height(n->back);
  GdkVisual* visual = gdk_window_get_visual(window);
  const Pixmap pixmap = XCreatePixmap(x, GDK_WINDOW_XID(window), width, height, gdk_visual_get_depth(visual));
  cairo_surface_t* picture = cairo_xlib_surface_create(x, pixmap, GDK_VISUAL_XVISUAL(visual), width, height);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(picture);
    XFreePixmap(x, pixmap);
    return;
  }
  cairo_t* c = cairo_create(picture);
  cairo_set_source_surface(c, n->back, 0, 0);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  cairo_destroy(c);
  cairo_surface_flush(picture);
  cairo_surface_destroy(picture);
  // Straight to the server (GDK keeps a window's background to itself); the
  // server keeps the pixmap as long as it is the background.
  XSetWindowBackgroundPixmap(x, GDK_WINDOW_XID(window), pixmap);
  XFreePixmap(x, pixmap);
  n->map_picture = true;
#else
  (void)hwnd;
#endif
}

void AfterFirstFrame(std::function<void()> fn) {
  FirstFrame& first = TheFirstFrame();
  if (first.drawn && first.waiting.empty()) {
    fn();
    return;
  }
  first.waiting.push_back(std::move(fn));
  if (!first.drawn && !first.timeout) {
    first.timeout = g_timeout_add(
        2000,
        [](gpointer) -> gboolean {
          TheFirstFrame().timeout = 0;
          return RunAfterFirstFrame(nullptr);
        },
        nullptr);
  }
}

void DestroyNative(HWND hwnd) {
  Native* n = Find(hwnd);
  if (!n) return;
  // The desktop is never left grabbed for a window that is gone.
  if (platform::hook::DesktopKeysWindow() == hwnd) platform::hook::EndDesktopCapture();
  Natives().erase(hwnd);
  if (n->hover_source) g_source_remove(n->hover_source);
  if (n->invalid_source) g_source_remove(n->invalid_source);
  if (n->back) cairo_surface_destroy(n->back);
  FreeSharedPicture(n);
  if (n->exposed) cairo_region_destroy(n->exposed);
  if (n->stale) cairo_region_destroy(n->stale);
  g_signal_handlers_disconnect_by_data(n->im, n);
  gtk_im_context_set_client_window(n->im, nullptr);
  g_object_unref(n->im);
  g_signal_handlers_disconnect_by_data(n->window, n);
  g_signal_handlers_disconnect_by_data(n->area, n);
  if (gtk_widget_get_mapped(n->area)) gtk_widget_unmap(n->area);
  gtk_widget_destroy(n->window);
  delete n;
}

// --- Window calls ------------------------------------------------------------------

bool HasNative(HWND hwnd) { return Find(hwnd) != nullptr; }

GtkWindow* NativeWindowOf(HWND hwnd) {
  Native* n = Find(hwnd);
  return n ? GTK_WINDOW(n->window) : nullptr;
}

void SetMinSize(HWND hwnd, int cx, int cy) {
  Native* n = Find(hwnd);
  if (!n) return;
  n->min_size = SIZE{std::max(0, cx), std::max(0, cy)};
  GdkGeometry hints{};
  hints.min_width = std::max(1, cx);
  hints.min_height = std::max(1, cy);
  const bool limited = cx > 0 || cy > 0;
  gtk_window_set_geometry_hints(GTK_WINDOW(n->window), nullptr, limited ? &hints : nullptr,
                                limited ? GDK_HINT_MIN_SIZE : static_cast<GdkWindowHints>(0));
}

void SetModal(HWND hwnd, bool modal) {
  if (Native* n = Find(hwnd)) gtk_window_set_modal(GTK_WINDOW(n->window), modal);
}

void BeginMoveDrag(HWND hwnd) {
  Native* n = Find(hwnd);
  if (!n) return;
  POINT pt{};
  GetCursorPos(&pt);
  gtk_window_begin_move_drag(GTK_WINDOW(n->window), 1, pt.x, pt.y, GDK_CURRENT_TIME);
}

void SetCursor(HWND hwnd, int cursor) {
  Native* n = Find(hwnd);
  if (!n || n->cursor == cursor) return;
  n->cursor = cursor;
  const char* name = "default";
  switch (cursor) {
    case IDC_HAND:
      name = "pointer";
      break;
    case IDC_IBEAM:
      name = "text";
      break;
    case IDC_WAIT:
      name = "wait";
      break;
    case IDC_CROSS:
      name = "crosshair";
      break;
    case IDC_SIZEWE:
      name = "ew-resize";
      break;
    case IDC_SIZENS:
      name = "ns-resize";
      break;
    case IDC_SIZENWSE:
      name = "nwse-resize";
      break;
    case IDC_SIZENESW:
      name = "nesw-resize";
      break;
    case IDC_SIZEALL:
      name = "move";
      break;
    case IDC_NO:
      name = "not-allowed";
      break;
    default:
      break;
  }
  GdkWindow* w = gtk_widget_get_window(n->area);
  if (!w) return;
  GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(w), name);
  gdk_window_set_cursor(w, c);
  if (c) g_object_unref(c);
}

void SetTextInput(HWND hwnd, bool active, const RECT& caret) {
  Native* n = Find(hwnd);
  if (!n) return;
  if (active != n->text_input) {
    n->text_input = active;
    if (active) gtk_im_context_focus_in(n->im);
    else gtk_im_context_reset(n->im);
  }
  if (active) {
    GdkRectangle r{caret.left, caret.top, std::max<int>(1, caret.right - caret.left), caret.bottom - caret.top};
    gtk_im_context_set_cursor_location(n->im, &r);
  }
}

void SetToolTip(HWND hwnd, const std::wstring& text) {
  Native* n = Find(hwnd);
  if (!n) return;
  if (text.empty()) {
    gtk_widget_set_has_tooltip(n->area, FALSE);
  } else {
    gtk_widget_set_tooltip_text(n->area, platform::ToUtf8(text).c_str());
  }
  // A tooltip on screen is asked again at once: hidden, or given the new text.
  gtk_widget_trigger_tooltip_query(n->area);
}

void HideToolTipBeforeUnmap(HWND hwnd) {
  Native* n = Find(hwnd);
  // Unmapping the widget that has the tooltip hides the tooltip with it; the
  // widget maps again with its window.
  if (n && gtk_widget_get_mapped(n->area)) gtk_widget_unmap(n->area);
}

void GrabInput(HWND hwnd) {
  Native* n = Find(hwnd);
  if (!n) return;
  GdkWindow* w = gtk_widget_get_window(n->window);
  GdkDisplay* d = gdk_display_get_default();
  if (!w || !d) return;
  gdk_seat_grab(gdk_display_get_default_seat(d), w, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr);
}

void ReleaseInput(HWND hwnd) {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(d));
  // The popup's grab replaced the key capture's; it comes back.
  platform::hook::RenewDesktopKeys();
}

void SetPressObserver(std::function<void(HWND, POINT)> observer) { PressObserver() = std::move(observer); }

}  // namespace DuiLib::gtkhost
