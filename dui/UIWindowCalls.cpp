// The window calls (ShowWindow, SetWindowPos, monitors ...) on the GTK windows
// of the handles.
#include <gtk/gtk.h>

#include <algorithm>

#include "dui/UIWindow.h"
#include "dui/UIWindowGtkNative.h"
#include "platform/msg/bus.h"
#include "platform/text.h"

namespace DuiLib::gtkhost {

namespace {
// The handle last passed to SetCapture, kept as given without checking it against a window;
// ReleaseCapture clears it.
HWND g_capture = nullptr;
// The last known window given to SetFocus. GetFocus falls back on it when GTK reports none of our
// windows as active.
HWND g_focus = nullptr;

// GDK picks a monitor close to the point when none contains it, so null here mostly means there is
// no display.
GdkMonitor* MonitorAt(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  return d ? gdk_display_get_monitor_at_point(d, x, y) : nullptr;
}
}  // namespace

}  // namespace DuiLib::gtkhost

using DuiLib::gtkhost::Find;
using DuiLib::gtkhost::Native;
using DuiLib::gtkhost::Send;

// Returns whether the window was visible before the call, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int command) {
  Native* n = Find(hwnd);
  if (!n) return FALSE;
  BOOL was_visible = n->visible ? TRUE : FALSE;
  // Stamps this call so that one nested inside PaintAhead can be noticed: if this show takes
  // number 5 and the first layout hides the window, that hide takes 6, and the show gives up below
  // instead of mapping the window again.
  const unsigned call = ++n->show_calls;
  const bool minimized = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  if (command != SW_HIDE && !minimized && !n->visible) {
    // The first frame is there when the window is mapped. Painting may run a
    // first layout that hides the window or closes it: then that holds.
    DuiLib::gtkhost::PaintAhead(hwnd);
    // The paint handler may have destroyed the window and its record, so the old pointer must not
    // be used before this lookup.
    n = Find(hwnd);
    if (!n || n->show_calls != call) return was_visible;
    DuiLib::gtkhost::ShowPaintedOnMap(hwnd);
  }
  GtkWindow* win = GTK_WINDOW(n->window);
  int w = n->bounds.right - n->bounds.left, h = n->bounds.bottom - n->bounds.top;
  switch (command) {
    case SW_HIDE:
      // Has to come before the hide: it acts only while the drawing area is still mapped.
      DuiLib::gtkhost::HideToolTipBeforeUnmap(hwnd);
      gtk_widget_hide(n->window);
      // Set before the message goes out, so a handler that asks IsWindowVisible already sees the
      // window as hidden.
      n->visible = false;
      Send(n, WM_SHOWWINDOW, FALSE, 0);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      gtk_widget_show_all(n->window);
      n->visible = true;
      gtk_window_iconify(win);
      if (!n->iconic) {
        // Recorded now rather than when the window manager answers: OnWindowState then finds no
        // change and does not send SIZE_MINIMIZED a second time.
        n->iconic = true;
        Send(n, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(w, h));
      }
      break;
    // Neither zoomed nor WM_SIZE is touched here; OnConfigure and OnWindowState handle them once
    // the window manager has really maximized the window.
    case SW_MAXIMIZE:
      gtk_widget_show_all(n->window);
      n->visible = true;
      gtk_window_maximize(win);
      gtk_window_present(win);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      gtk_window_deiconify(win);
      gtk_window_unmaximize(win);
      if (n->iconic) {
        n->iconic = false;
        Send(n, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
      }
      [[fallthrough]];
    default:
      // WM_SHOWWINDOW goes out only on the change from hidden to shown; showing a visible window
      // again sends nothing.
      if (!n->visible) Send(n, WM_SHOWWINDOW, TRUE, 0);
      gtk_widget_show_all(n->window);
      n->visible = true;
      // Presenting asks for activation, so the two no-activate commands stop at mapping the
      // window.
      if (command != SW_SHOWNOACTIVATE && command != SW_SHOWNA) gtk_window_present(win);
      break;
  }
  return was_visible;
}

BOOL IsWindowVisible(HWND hwnd) {
  Native* n = Find(hwnd);
  return n && n->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Native* n = Find(hwnd);
  return n && n->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Native* n = Find(hwnd);
  return n && n->zoomed ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Native* n = Find(hwnd);
  // The rectangle comes from the record, which SetWindowPos and OnConfigure keep current; the
  // display server is not asked.
  if (!n || !rect) return FALSE;
  *rect = n->bounds;
  return TRUE;
}

// The window has no decorations, so its client area is as large as the window: bounds of
// 100,50,400,250 give 0,0,300,200.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Native* n = Find(hwnd);
  if (!n || !rect) return FALSE;
  *rect = RECT{0, 0, n->bounds.right - n->bounds.left, n->bounds.bottom - n->bounds.top};
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Native* n = Find(hwnd);
  if (!n) return FALSE;
  GtkWindow* win = GTK_WINDOW(n->window);
  RECT old = n->bounds;
  RECT r = old;
  // Shifts all four edges, so the size survives when SWP_NOSIZE is set: 100,50,400,250 moved to
  // 120,60 becomes 120,60,420,260.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - old.left, y - old.top);
  if (!(flags & SWP_NOSIZE)) {
    // The size never drops below one pixel or the minimum from SetMinSize: with a minimum width of
    // 200, a cx of 150 gives 200.
    r.right = r.left + std::max<LONG>({1, cx, n->min_size.cx});
    r.bottom = r.top + std::max<LONG>({1, cy, n->min_size.cy});
  }
  if (!(flags & SWP_NOZORDER)) {
    // Only these three special values have an effect. HWND_TOP is the null handle, so passing null
    // without SWP_NOZORDER raises a visible window.
    if (insert_after == HWND_TOPMOST) gtk_window_set_keep_above(win, TRUE);
    else if (insert_after == HWND_NOTOPMOST) gtk_window_set_keep_above(win, FALSE);
    else if (insert_after == HWND_TOP && n->visible && !(flags & SWP_NOACTIVATE)) gtk_window_present(win);
  }
  // Stored before any message is sent, so a WM_SIZE handler calling GetClientRect gets the new
  // size. A later configure event with the same rectangle then finds nothing changed in
  // OnConfigure and repeats no message.
  n->bounds = r;
  if (!(flags & SWP_NOMOVE)) gtk_window_move(win, r.left, r.top);
  if (!(flags & SWP_NOSIZE)) gtk_window_resize(win, r.right - r.left, r.bottom - r.top);
  // Messages now, as Windows sends them, not when the window manager answers.
  if (r.left != old.left || r.top != old.top) Send(n, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top) {
    Send(n, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    // The window takes its new size on the display once this returns: its
    // picture at that size is ready by then.
    if (Native* shown = Find(hwnd); shown && shown->visible) DuiLib::gtkhost::PaintAhead(hwnd);
  }
  // Works from the handle, because the handlers above may have destroyed the record; ShowWindow
  // looks it up again. With both flags set, the hide comes last and wins.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Idle callback that hands GTK all rectangles collected by InvalidateRect as one region. The raw
// record pointer stays valid because DestroyNative removes the pending source before deleting the
// record.
gboolean FlushInvalid(gpointer data) {
  auto* n = static_cast<Native*>(data);
  // The source ends with this run. A leftover id would make InvalidateRect believe a flush is
  // still pending, and it would never schedule another.
  n->invalid_source = 0;
  cairo_region_t* region = cairo_region_create_rectangles(n->invalid.data(), static_cast<int>(n->invalid.size()));
  n->invalid.clear();
  // Until it is painted, whether GDK shows the window by then or not.
  if (n->stale) cairo_region_union(n->stale, region);
  else n->stale = cairo_region_copy(region);
  gtk_widget_queue_draw_region(n->area, region);
  cairo_region_destroy(region);
  return G_SOURCE_REMOVE;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Native* n = Find(hwnd);
  if (!n) return FALSE;
  if (rect) {
    // Edges become origin and size: 10,20,110,50 is stored as 10,20,100,30. PaintNow may take this
    // list before the idle callback does.
    n->invalid.push_back({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
    // Ahead of GTK's redraw, which comes at a lower priority.
    if (!n->invalid_source) n->invalid_source = g_idle_add_full(G_PRIORITY_HIGH_IDLE, FlushInvalid, n, nullptr);
  } else {
    // All of it, until it is painted.
    const cairo_rectangle_int_t all{0, 0, G_MAXINT / 2, G_MAXINT / 2};
    if (n->stale) cairo_region_destroy(n->stale);
    // Replaces the old region instead of joining it, since this one covers everything; OnDraw cuts
    // it down to the real area.
    n->stale = cairo_region_create_rectangle(&all);
    gtk_widget_queue_draw(n->area);
  }
  return TRUE;
}

// What is invalid is painted now where the host can; otherwise with GTK's
// next frame, moments later.
BOOL UpdateWindow(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  // The result is dropped: when PaintNow declines, the rectangles stay queued for the idle
  // callback. TRUE only says that the window exists.
  DuiLib::gtkhost::PaintNow(hwnd);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Native* n = Find(hwnd);
  if (!n || !point) return FALSE;
  // Without a frame, the client origin is the window's corner: client point 10,5 in a window at
  // 100,50 is 110,55 on screen.
  point->x += n->bounds.left;
  point->y += n->bounds.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Native* n = Find(hwnd);
  if (!n || !point) return FALSE;
  point->x -= n->bounds.left;
  point->y -= n->bounds.top;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = POINT{0, 0};
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return FALSE;
  gint x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(d)), nullptr, &x, &y);
  *point = POINT{x, y};
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old = DuiLib::gtkhost::g_capture;
  DuiLib::gtkhost::g_capture = hwnd;  // GTK grabs the pointer for a pressed button by itself
  return old;
}

// Clears the capture whichever window holds it, and succeeds even when none does.
BOOL ReleaseCapture() {
  DuiLib::gtkhost::g_capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return DuiLib::gtkhost::g_capture; }

HWND SetFocus(HWND hwnd) {
  HWND old = DuiLib::gtkhost::g_focus;
  if (Native* n = Find(hwnd)) {
    gtk_widget_grab_focus(n->area);
    // Guarded because presenting a hidden window would show it.
    if (n->visible) gtk_window_present(GTK_WINDOW(n->window));
    DuiLib::gtkhost::g_focus = hwnd;
  }
  return old;
}

// GTK's active window comes first, so focus the user moved by hand is seen. The fallback may name
// a window while another program is active.
HWND GetFocus() {
  for (auto& [hwnd, n] : DuiLib::gtkhost::Natives()) {
    if (gtk_window_is_active(GTK_WINDOW(n->window))) return hwnd;
  }
  return DuiLib::gtkhost::g_focus;
}

HWND GetActiveWindow() { return GetFocus(); }

BOOL SetForegroundWindow(HWND hwnd) {
  Native* n = Find(hwnd);
  if (!n) return FALSE;
  // Activating never shows: a hidden owner stays hidden when its modal child ends.
  if (!gtk_widget_get_visible(n->window)) return FALSE;
  gtk_window_present(GTK_WINDOW(n->window));
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

// Returns whether the window was disabled before, so enabling a disabled window gives TRUE.
// WM_ENABLE is sent even when the state does not change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Native* n = Find(hwnd);
  if (!n) return FALSE;
  BOOL was_disabled = gtk_widget_get_sensitive(n->area) ? FALSE : TRUE;
  gtk_widget_set_sensitive(n->area, enable ? TRUE : FALSE);
  Send(n, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Native* n = Find(hwnd);
  return n && gtk_widget_get_sensitive(n->area) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  std::wstring t = text ? text : L"";
  platform::msg::SetTitle(hwnd, t);
  platform::bus::SetCaption(hwnd, t);
  // The title and caption above are set for any valid handle; this step applies only to one that
  // has a GTK window.
  if (Native* n = Find(hwnd)) gtk_window_set_title(GTK_WINDOW(n->window), platform::ToUtf8(t).c_str());
  return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::wstring t = platform::msg::GetTitle(hwnd);
  // Leaves room for the terminator: "Settings" with a size of 5 gives "Sett" and returns 4.
  int n = std::min<int>(static_cast<int>(t.size()), size - 1);
  std::copy(t.begin(), t.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

// The handle is GDK's own monitor object under another type, borrowed and not to be freed;
// GetMonitorInfoW casts it back. The flags are not consulted.
HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  GdkMonitor* m = DuiLib::gtkhost::MonitorAt(point.x, point.y);
  return reinterpret_cast<HMONITOR>(m);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r{};
  // Without a known window this yields the primary monitor, or the first one where the desktop
  // names no primary. GetSystemMetrics and SystemParametersInfoW pass a null handle to get this.
  if (!GetWindowRect(hwnd, &r)) {
    GdkDisplay* d = gdk_display_get_default();
    return d ? reinterpret_cast<HMONITOR>(gdk_display_get_primary_monitor(d) ? gdk_display_get_primary_monitor(d)
                                                                             : gdk_display_get_monitor(d, 0))
             : nullptr;
  }
  // The centre decides for a window across two monitors: spanning 1800 to 2200 beside a 1920-wide
  // screen, its centre at 2000 puts it on the second.
  return MonitorFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  auto* m = reinterpret_cast<GdkMonitor*>(monitor);
  if (!m || !info || !GDK_IS_MONITOR(m)) return FALSE;
  GdkRectangle g, w;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &w);
  // GDK gives origin and size, RECT wants edges: a 1920x1080 monitor at 1920,0 becomes
  // 1920,0,3840,1080.
  info->rcMonitor = RECT{g.x, g.y, g.x + g.width, g.y + g.height};
  info->rcWork = RECT{w.x, w.y, w.x + w.width, w.y + w.height};
  info->dwFlags = gdk_monitor_is_primary(m) ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  // Opens the display when needed, so metrics can be asked before the first window exists; without
  // a display the answer is 0.
  if (!DuiLib::gtkhost::EnsureStarted()) return 0;
  HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{sizeof info, {}, {}, 0};
  if (!GetMonitorInfoW(primary, &info)) return 0;
  if (index == SM_CXSCREEN) return info.rcMonitor.right - info.rcMonitor.left;
  if (index == SM_CYSCREEN) return info.rcMonitor.bottom - info.rcMonitor.top;
  return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID value, UINT win_ini) {
  // Work area is the one action supported, and value must then point to a RECT; it is left
  // untouched on failure.
  if (action != SPI_GETWORKAREA || !value || !DuiLib::gtkhost::EnsureStarted()) return FALSE;
  MONITORINFO info{sizeof info, {}, {}, 0};
  if (!GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &info)) return FALSE;
  *static_cast<RECT*>(value) = info.rcWork;
  return TRUE;
}
