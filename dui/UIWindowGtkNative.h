// The native side of a window, shared by the GTK host and the window calls.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <vector>

#include "dui/UIWindowGtk.h"
#include "platform/msg/window.h"

namespace DuiLib::gtkhost {

struct SharedPicture;

struct Native {
  HWND hwnd = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  PaintFn paint;
  RECT bounds{};
  SIZE min_size{0, 0};
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  int dpi = 96;  // last DPI the window was told of
  GdkMonitor* monitor = nullptr;
  guint hover_source = 0;
  bool inside = false;
  bool text_input = false;
  int cursor = 0;
  std::set<guint> keys_down;  // hardware keycodes held
  // Rectangles invalidated since the loop last ran, handed to GTK as one
  // region (one call per rectangle costs GTK a region merge each).
  std::vector<cairo_rectangle_int_t> invalid;
  guint invalid_source = 0;
  // The window's picture, kept across frames: a frame repaints only what is
  // invalid in it and copies that to the display, where GTK would allocate,
  // clear and upload a buffer for every frame.
  cairo_surface_t* back = nullptr;
  // On X11, the memory of that picture, shared with the server (null when
  // the server cannot share it).
  SharedPicture* shared = nullptr;
  // What GDK asked to be shown in the coming draw (the expose), and what was
  // invalidated but may not have been painted yet (GDK drops invalidations
  // of a window that is not shown).
  cairo_region_t* exposed = nullptr;
  cairo_region_t* stale = nullptr;
  // The kept picture was painted whole ahead of the window's showing or
  // resizing: the draw that follows only shows it.
  bool painted_ahead = false;
  // A copy of that picture on the X server is the window's background: the
  // server shows it the moment the window appears, before the program has
  // seen the expose. Until the first draw.
  bool map_picture = false;
  // Counts ShowWindow calls: a paint ahead of a showing may itself hide the
  // window (a first layout does), and then the showing is given up.
  unsigned show_calls = 0;
};

inline std::map<HWND, Native*>& Natives() {
  static auto* m = new std::map<HWND, Native*>;
  return *m;
}

inline Native* Find(HWND hwnd) {
  auto it = Natives().find(hwnd);
  return it == Natives().end() ? nullptr : it->second;
}

inline LRESULT Send(Native* n, UINT msg, WPARAM wp, LPARAM lp) { return ::SendMessageW(n->hwnd, msg, wp, lp); }

}  // namespace DuiLib::gtkhost
