// Small rules of the custom controls, kept apart from painting and events so
// they can be checked without a window.
#pragma once

#include <optional>

#include "platform/win32.h"

namespace DuiLib {

// Rubber band spanned by two points, normalised (left <= right, top <= bottom).
RECT SelectionRect(POINT start, POINT current);
// 1 when a child rectangle meets the band (touching edges do not), else 0.
int RangeSelectedFlag(const RECT& child, const RECT& band);

// Sweep of the progress ring in whole degrees, 0..360. No value when the
// range is empty (maximum <= minimum): the ring then shows no progress.
std::optional<int> RingSweepDegrees(int value, int minimum, int maximum);

// Number of level bars a control of that width shows (one bar every two
// pixels, at most one per sample).
constexpr int kLevelSampleCount = 500;
constexpr int kLevelFullScale = 8192;
int LevelBarCount(int width);
// Distance from the top of the control to the top of a bar of that sample.
int LevelBarOffset(int sample, int height);

// One step of the pulsing image: the fade falls by 20 to 80, then rises by
// 20 to 255 and so on. direction 1 = fading in, 0 = fading out.
struct PulseState {
  int fade = 255;
  int direction = 0;
};
PulseState NextPulse(PulseState state);

// Pans a source window over a picture by a mouse step from last to now.
// Dragging left or up shows more of the right or bottom of the picture. The
// window never leaves the picture; a picture no larger than the window in a
// direction does not pan in that direction.
void PanSourceWindow(RECT& window, POINT last, POINT now, int pictureWidth, int pictureHeight);

// System cursor id for a "cursor" attribute value (any case); 0 when unknown.
int CursorIdForName(const wchar_t* name);

// Message box rules.
bool IsSupportedMsgDpi(int dpi);
struct MsgButtons {
  bool confirm;
  bool cancel;
};
// Visibility of the confirm and cancel buttons for a mode; none for an
// unknown mode, which leaves the buttons as they are.
std::optional<MsgButtons> MsgButtonsForMode(int mode);
// Result a click on the named control closes the box with (1 confirm, 0 the
// other button, 2 the close button); none when the control does not close it. Names are compared without regard to
// case.
std::optional<int> MsgResultForClick(const wchar_t* name, bool isCloseButton);

}  // namespace DuiLib
