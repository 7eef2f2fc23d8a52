// The GTK side of a window: one undecorated GTK window with one drawing area
// per HWND. GTK input becomes window messages sent to the HWND; drawing asks
// the HWND to paint the invalid rectangle into a cairo context. The UI
// thread's message queue, window timers and the desktop bus run as a GLib
// source on GTK's main loop.
#pragma once

#include <functional>
#include <string>

#include "platform/msg/messages.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _cairo cairo_t;

namespace DuiLib::gtkhost {

// Starts GTK and hooks the message queue and the bus into its main loop.
// False when there is no display.
bool EnsureStarted();
// Why EnsureStarted failed (DisplayFailure's words); empty when it has not.
const std::string& StartFailure();

// Runs GTK's main loop until done() holds or WM_QUIT was posted.
void RunUntil(const std::function<bool()>& done);

// How the host reaches the toolkit for painting: paints rc of the window into cr.
using PaintFn = std::function<void(HWND hwnd, cairo_t* cr, const RECT& rc)>;

struct CreateParams {
  HWND parent = nullptr;
  bool popup = false;        // a menu or tooltip: no window-manager decoration or focus
  bool tool_window = false;  // kept off the task bar
  RECT bounds{};             // screen coordinates
  std::wstring title;
};

// The native window of a handle; nothing happens for handles without one.
bool CreateNative(HWND hwnd, const CreateParams& params, PaintFn paint);
void DestroyNative(HWND hwnd);
// Paints the whole window at its size into the picture it is drawn from,
// before it is shown or after it was resized: a window mapped first and
// painted on its expose is black on the screen until that paint is over.
void PaintAhead(HWND hwnd);
// Makes the picture painted ahead the window's background on the X server
// for its coming map, so that the first picture on the display is the
// painted window, not black until the program answers the expose. Nothing on
// other displays.
void ShowPaintedOnMap(HWND hwnd);
// Paints what was invalidated since the loop last ran into the window's
// picture and shows it now, not with GTK's next frame: a frame of a light
// animation costs GTK's whole frame cycle and a wake-up of its own
// otherwise. False when it cannot here (not on X11, not shown, GTK already
// handed a part): GTK's frame paints it then.
bool PaintNow(HWND hwnd);
// Runs fn once a window of the program has drawn its first frame (at once
// when one has, and after two seconds when none does): for work that would
// otherwise come before that frame.
void AfterFirstFrame(std::function<void()> fn);
bool HasNative(HWND hwnd);
GtkWindow* NativeWindowOf(HWND hwnd);
// The smallest size the window may take, by the window manager's resizing
// and SetWindowPos alike (0, 0: none).
void SetMinSize(HWND hwnd, int cx, int cy);
// Makes the window modal over its parent (or ends that).
void SetModal(HWND hwnd, bool modal);
// Starts a window move by the pointer, as a caption drag does.
void BeginMoveDrag(HWND hwnd);
// IDC_* cursor over the window.
void SetCursor(HWND hwnd, int cursor);
// Key presses go through the input method only while text input is active;
// the caret (client coordinates) places its candidate window.
void SetTextInput(HWND hwnd, bool active, const RECT& caret);
void SetToolTip(HWND hwnd, const std::wstring& text);
// Takes down the window's tooltip before the window itself is unmapped: a
// tooltip is a popup of its window, and on Wayland a window unmapped under
// its popup makes GDK warn.
void HideToolTipBeforeUnmap(HWND hwnd);
// Pointer and keyboard go to this window (and the program's other windows)
// until released; presses elsewhere on the screen reach it too.
void GrabInput(HWND hwnd);
void ReleaseInput(HWND hwnd);
// Called for every button press on a window of the program, and for presses
// outside them during a grab, before the press is handled.
void SetPressObserver(std::function<void(HWND hwnd, POINT screen)> observer);

}  // namespace DuiLib::gtkhost
