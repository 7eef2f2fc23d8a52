// The headset's two audio panels as the headset page drives them. The panels
// sit above the pages and implement these; the page finds each panel by its
// item name and asks the control for the interface by its class name.
#pragma once

#include "dui/UIString.h"

// "Voice6533ControlItem": equaliser presets and bands, the custom equaliser
// names, microphone and monitoring switches and levels.
class IVoice6533Panel {
 public:
  static constexpr const wchar_t* kInterface = L"Voice6533Control";

  virtual void SetDeviceType(int kind) = 0;
  // 1 to 13 selects that preset option, 0 and anything else none (stored as 0).
  virtual void SelectEqPreset(int preset) = 0;
  virtual int GetEqPreset() const = 0;
  virtual void SetCustomEqLayoutEnabled(bool enabled) = 0;
  virtual void SetBandValue(int band, int value) = 0;
  // -1 when the skin has no slider of that band.
  virtual int GetBandValue(int band) = 0;
  virtual void SetMicInEnabled(bool on) = 0;
  virtual void SetMicMonitorEnabled(bool on) = 0;
  virtual void SetMicInLevel(int level) = 0;
  virtual void SetMicMonitorLevel(int level) = 0;
  // -1 when the slider is missing.
  virtual int GetMicInLevel() = 0;
  virtual int GetMicMonitorLevel() = 0;
  virtual void SetCustomEqNameText(const DuiLib::CDuiString& text) = 0;
  virtual DuiLib::CDuiString GetCustomEqNameText() = 0;
  virtual void AddCustomEqName(const DuiLib::CDuiString& name) = 0;
  // -1 when nothing is selected or the list is missing.
  virtual int GetCustomEqSelection() = 0;
  virtual int GetCustomEqCount() = 0;
  virtual DuiLib::CDuiString GetCustomEqNameAt(int index) = 0;
  // Selects entry index (-1: none) without a notification and empties the name field.
  virtual void SelectCustomEq(int index) = 0;
  virtual void RemoveCustomEqAt(int index) = 0;
  virtual void RemoveAllCustomEq() = 0;

 protected:
  ~IVoice6533Panel() = default;
};

// "MagicControlItem": the voice changer switch and its four voices.
class IMagicPanel {
 public:
  static constexpr const wchar_t* kInterface = L"MagicControl";

  virtual void SetDeviceType(int kind) = 0;
  virtual bool IsMagicEnabled() = 0;
  // Sets the switch without a notification and enables the voices to match.
  virtual void SetMagicEnabled(bool on) = 0;
  virtual void SetLayoutEnabled(bool enabled) = 0;
  // 1 to 4 selects that voice option, 0 none; anything else stores 0.
  virtual void SelectVoice(int voice) = 0;
  virtual int GetVoice() const = 0;

 protected:
  ~IMagicPanel() = default;
};
