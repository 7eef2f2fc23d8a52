// What the main window and zelmora-audiorecord say to each other over the
// desktop bus. The main window finds the program's window by class and
// caption, sends it commands with one registered message and the selected
// style's colour as a WM_COPYDATA block; the program sends back spectra and
// an external colour as WM_COPYDATA blocks.
#pragma once

namespace audiorecord {

inline constexpr const wchar_t* kWindowClass = L"ZELMORAAudioRecord";
inline constexpr const wchar_t* kWindowCaption = L"ZELMORAAUDIORECORD";
// The main window, looked for once at start: a recorder started after it was
// never greeted, since the main window greets only the recorder it finds at
// its own start.
inline constexpr const wchar_t* kMainWindowClass = L"MainWnd";
inline constexpr const wchar_t* kMainWindowCaption = L"ZELMORA";
inline constexpr const wchar_t* kCommandMessage = L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

// Commands, in wParam of the registered message.
enum Command {
  // lParam: the id by which other processes reach the main window on the
  // bus; the program sends its blocks to that window of the sending process.
  kCommandHello = 0,
  kCommandStart = 1,     // capture and send spectra
  kCommandStop = 2,      // stop capturing
  kCommandColorOn = 3,   // send the style colour now and whenever it changes
  kCommandColorOff = 4,  // send no more colours
  kCommandGoodbye = 5,   // the main window is going: forget it
  // lParam: a slider value 0..255 for red, green or blue of the colour.
  kCommandRed = 6,
  kCommandGreen = 7,
  kCommandBlue = 8,
};

// WM_COPYDATA kinds.
inline constexpr unsigned long kSpectrumKind = 1;       // from the program: 500 int32
inline constexpr unsigned long kExternalColorKind = 2;  // from the program: 6 int32, red, green, blue first
inline constexpr unsigned long kStyleColorKind = 10;    // to the program: 40 bytes, red, green, blue int32 (0..9)

inline constexpr int kSpectrumValues = 500;
inline constexpr int kExternalColorValues = 6;
inline constexpr int kStyleBlockBytes = 40;
// The values of a spectrum run from 0 (silence) to this.
inline constexpr int kSpectrumFullScale = 8192;
// Spectra a second: enough for every frame of the keyboard's music light
// (about 32 a second) to see fresh levels, which reach it every third spectrum.
inline constexpr int kSpectraPerSecond = 100;

}  // namespace audiorecord
