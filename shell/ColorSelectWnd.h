// The modal colour picker: a colour palette, 20 preset colours, 20 slots of
// colours the user keeps, red, green and blue fields, a preview and an
// optional seven-colour choice. It returns the chosen colour on OK. The
// selected preset and the kept colours live in "color_option_info.config" in
// the per-user folder, which starts as a copy of the default one.
#pragma once

#include <json/json.h>

#include "core/JsonFileHelper.h"
#include "dui/UIWindow.h"
#include "dui/UIlib.h"

class CColorSelectWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kPresets = 20;
  static constexpr int kSlots = 20;

  LPCTSTR GetWindowClassName() const override { return L"ColorSelectWnd"; }
  // The object belongs to its caller.
  void OnFinalMessage(HWND hWnd) override {}
  void InitWindow() override;
  // The name the desktop lists it by, in the interface language.
  void ShowTitle();
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);
  virtual void OnCheckClick(DuiLib::TNotifyUI& msg);
  virtual void OnItemSelect(DuiLib::TNotifyUI& msg) {}
  virtual void OnEditKillFocus(DuiLib::TNotifyUI& msg);
  void OnWindowInit(DuiLib::TNotifyUI& msg);
  void Notify(DuiLib::TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()

 public:
  void SetDPI(int dpi);
  // Shows c: the preview, the palette and the fields take it.
  void SetColor(DWORD color);
  DWORD GetColor() const { return m_dwColor; }
  void Show7ColorOption(bool show);
  void Set7ColorState(bool on);
  bool Is7Color() const { return m_b7Color; }
  int GetSelectedPreset() const { return m_nPresetIndex; }
  int GetSelectedSlot() const { return m_nSlotIndex; }
  // Builds the window without a native window (tests).
  HWND CreateHeadless();

  // The per-user colour file and the default it is copied from.
  static std::wstring UserFile();
  static std::wstring DefaultFile();

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"PalletDialog.xml"; }

 private:
  void LoadColorOptions();
  void LoadCollectedColors();
  void SaveColorOptions();
  void SaveCollectedColors();
  // Writes one member of "coloroptioninfo" pairs into the file as it stands.
  void SaveMembers(const char* listKey, const Json::Value& list, const char* indexKey, int index);
  // The slot selected takes the chosen colour and is kept; the preview shows it.
  void StoreCollectedColor();
  void ShowComponents(DWORD color);
  void ShowPreview(DWORD color);
  DuiLib::CControlUI* Find(LPCTSTR name) { return m_pm.FindControl(name); }
  DuiLib::COptionUI* Preset(int n);
  DuiLib::COptionUI* Slot(int n);

  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  DuiLib::CControlUI* m_pMaxBtn = nullptr;
  DuiLib::CControlUI* m_pRestoreBtn = nullptr;
  DuiLib::CControlUI* m_pMinBtn = nullptr;
  DuiLib::CControlUI* m_pMenuBtn = nullptr;
  DuiLib::CControlUI* m_pLaterBtn = nullptr;
  DuiLib::CColorPaletteUI* m_pPallet = nullptr;
  CJsonFileHelper m_Json;
  Json::Value m_Document;
  int m_nDpi = 96;
  DWORD m_dwColor = 0;
  int m_nPresetIndex = 4;
  int m_nSlotIndex = 0;
  bool m_b7Color = false;
};
