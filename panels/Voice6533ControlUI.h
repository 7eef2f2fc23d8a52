// The headset's equaliser and microphone panel. It keeps no model of its own:
// its child controls are the state, which the headset page writes when it
// shows a profile and reads back after the user changed something. Each
// child is looked up by name below the panel on first use and kept.
#pragma once

#include "devices/headset/HeadsetPanels.h"
#include "dui/UIlib.h"

class CVoice6533ControlUI : public DuiLib::CHorizontalLayoutUI, public IVoice6533Panel {
 public:
  static constexpr int kPresetCount = 13;

  CVoice6533ControlUI() = default;
  ~CVoice6533ControlUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceType(int kind) override { m_nDeviceKind = kind; }
  int GetDeviceType() const { return m_nDeviceKind; }
  void SelectEqPreset(int preset) override;
  int GetEqPreset() const override { return m_nPreset; }
  void SetCustomEqLayoutEnabled(bool enabled) override;
  void SetBandValue(int band, int value) override;
  int GetBandValue(int band) override;
  void SetMicInEnabled(bool on) override;
  void SetMicMonitorEnabled(bool on) override;
  void SetMicInLevel(int level) override;
  void SetMicMonitorLevel(int level) override;
  int GetMicInLevel() override;
  int GetMicMonitorLevel() override;
  void SetCustomEqNameText(const DuiLib::CDuiString& text) override;
  DuiLib::CDuiString GetCustomEqNameText() override;
  void AddCustomEqName(const DuiLib::CDuiString& name) override;
  int GetCustomEqSelection() override;
  int GetCustomEqCount() override;
  DuiLib::CDuiString GetCustomEqNameAt(int index) override;
  void SelectCustomEq(int index) override;
  void RemoveCustomEqAt(int index) override;
  void RemoveAllCustomEq() override;

 private:
  // A child of the panel by name, looked up once and kept (also when missing,
  // the look-up is tried again until it is found).
  DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::COptionUI* PresetOption(int preset);
  DuiLib::CSliderUI* BandSlider(int band);
  DuiLib::CComboUI* NameCombo();
  DuiLib::CEditUI* NameEdit();

  static constexpr int kMaxBands = 32;
  DuiLib::CControlUI* m_pPresets[kPresetCount] = {};
  DuiLib::CControlUI* m_pBands[kMaxBands] = {};
  DuiLib::CControlUI* m_pCustomLayout = nullptr;
  DuiLib::CControlUI* m_pMicInOption = nullptr;
  DuiLib::CControlUI* m_pMicInSlider = nullptr;
  DuiLib::CControlUI* m_pMonitorOption = nullptr;
  DuiLib::CControlUI* m_pMonitorSlider = nullptr;
  DuiLib::CControlUI* m_pNameEdit = nullptr;
  DuiLib::CControlUI* m_pNameCombo = nullptr;
  int m_nDeviceKind = 0;
  int m_nPreset = 0;
};

DuiLib::CControlUI* CreateVoice6533ControlUI();
