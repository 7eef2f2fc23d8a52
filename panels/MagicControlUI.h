// The headset's voice changer panel: an on/off switch and four voices. Its
// child controls are the state; the headset page writes and reads them.
#pragma once

#include "devices/headset/HeadsetPanels.h"
#include "dui/UIlib.h"

class CMagicControlUI : public DuiLib::CHorizontalLayoutUI, public IMagicPanel {
 public:
  static constexpr int kVoiceCount = 4;

  CMagicControlUI() = default;
  ~CMagicControlUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceType(int kind) override { m_nDeviceKind = kind; }
  int GetDeviceType() const { return m_nDeviceKind; }
  bool IsMagicEnabled() override;
  void SetMagicEnabled(bool on) override;
  void SetLayoutEnabled(bool enabled) override;
  void SelectVoice(int voice) override;
  int GetVoice() const override { return m_nVoice; }

 private:
  DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::COptionUI* EnableOption();

  DuiLib::CControlUI* m_pEnable = nullptr;
  DuiLib::CControlUI* m_pLayout = nullptr;
  DuiLib::CControlUI* m_pVoices[kVoiceCount] = {};
  int m_nDeviceKind = 0;
  int m_nVoice = 0;
};

DuiLib::CControlUI* CreateMagicControlUI();
