// The music-light window: edits the four audio light styles (a name and a
// red, green, blue of 0..9 each) and which one is selected. It works on its
// own copy of the styles; the main window takes them back after OK.
#pragma once

#include "dui/UIWindow.h"
#include "dui/UIlib.h"
#include "shell/AudioLight.h"

class MusicWnd : public DuiLib::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"MusicWnd"; }
  // The object belongs to its caller.
  void OnFinalMessage(HWND hWnd) override {}
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);
  virtual void OnItemSelect(DuiLib::TNotifyUI& msg) {}
  virtual void OnValueChanged(DuiLib::TNotifyUI& msg);
  void OnWindowInit(DuiLib::TNotifyUI& msg);
  void Notify(DuiLib::TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()

 public:
  void SetDPI(int dpi);
  int GetDPI() const { return m_nDpi; }
  void SetAudioLightInfo(const AudioLightInfo& info) { m_Info = info; }
  AudioLightInfo GetAudioLightInfo() const { return m_Info; }
  // Builds the window without a native window (tests).
  HWND CreateHeadless();

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"music.xml"; }

 private:
  // The first selected style tab (0..3); 0 when none is; -1 when a tab or a
  // slider is missing from the skin.
  int GetSelectedGroup();
  // Shows style group's red, green and blue on the sliders.
  void SetGroupSliders(int group);
  void OnGroupNameEdited(DuiLib::CControlUI* edit);
  void OnTimer(WPARAM id);
  bool FindControls();
  // The window's name on the desktop, in the interface language.
  void ShowTitle();

  AudioLightInfo m_Info;
  int m_nDpi = 96;
  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  DuiLib::COptionUI* m_pTabs[kAudioStyles] = {};
  DuiLib::CSliderUI* m_pSliders[3] = {};
};
