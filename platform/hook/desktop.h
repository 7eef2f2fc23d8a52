// Capture for the whole desktop. On X11 the keyboard is grabbed for one of
// the program's windows while a key capture is on: every key of the desktop
// then comes to the program's own key path (FeedKey) and to no other client;
// the lock keys still toggle, the X server keeps their state itself. During
// recording, mouse buttons anywhere are seen as XInput2 raw events on the root
// window and fed to FeedMouse, without taking them from the window under the
// pointer. Where neither is possible (Wayland, a grab held by another client)
// capture stays with the program's own windows and the debug output says why
// once. UI thread only.
#pragma once

#include <functional>

#include "platform/win32.h"

namespace platform::hook {

// How a window handle becomes the toolkit's window (a GtkWindow*); set by the
// window host.
void SetNativeWindowResolver(std::function<void*(HWND)> resolver);

// Grabs the keyboard for the window; false (with the reason in the debug
// output) when keys come from the program's own windows only.
bool GrabDesktopKeys(HWND window);
void ReleaseDesktopKeys();
bool DesktopKeysGrabbed();
HWND DesktopKeysWindow();
// After a popup's own grab ended, which also ends this one: grabbed again.
void RenewDesktopKeys();

// Raw button events of the root window to FeedMouse; false when not possible.
bool WatchDesktopButtons();
void StopDesktopButtons();
bool DesktopButtonsWatched();

// Ends both at once: the window goes, the program ends on a signal.
void EndDesktopCapture();

}  // namespace platform::hook
