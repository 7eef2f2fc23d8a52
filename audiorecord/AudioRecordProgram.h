// zelmora-audiorecord's window on the desktop bus: it takes the main window's
// commands and style colour, and while started sends it a spectrum of what
// it hears kSpectraPerSecond times a second, and the colour whenever it
// changes.
#pragma once

#include <cstdint>
#include <memory>

#include "audiorecord/Capture.h"
#include "audiorecord/Spectrum.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"

namespace audiorecord {

class CAudioRecordProgram {
 public:
  explicit CAudioRecordProgram(std::unique_ptr<ISoundSource> source);
  ~CAudioRecordProgram();
  CAudioRecordProgram(const CAudioRecordProgram&) = delete;
  CAudioRecordProgram& operator=(const CAudioRecordProgram&) = delete;

  // Creates the window and makes it reachable over the bus. False when the
  // bus cannot be reached (the main window could never find it).
  bool Create();
  // Serves messages and sends spectra until stopFd becomes readable; the exit code.
  int Run(int stopFd);

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM command, LPARAM value);
  void OnStyleColor(const COPYDATASTRUCT& block);
  // The message comes from the process of the main window that said hello.
  bool FromMainWindow() const;
  void SendSpectrum();
  void SendColor();
  bool SendBlock(unsigned long kind, const void* data, DWORD size);
  void Forget();
  void JoinRunningMainWindow();

  CCapture capture_;
  CSpectrumAnalyser analyser_;
  HWND window_ = nullptr;
  UINT command_ = 0;
  HWND main_ = nullptr;
  bool started_ = false;
  bool colorOn_ = false;
  std::uint8_t rgb_[3] = {};
  int failedSends_ = 0;
};

}  // namespace audiorecord
