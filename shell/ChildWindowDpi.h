// The DPI values a child window of the main window accepts.
#pragma once

// dpi when it is 48, 72, 96, 120, 144, 168 or 192; otherwise 96, after
// "SET_WND DPI SET ERROR" on the debug output.
int ChildWindowDpi(int dpi);
