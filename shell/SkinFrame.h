// The skin chooser: a small pop-up below the main window's skin button that
// offers background images and colours, the standard image and an image of
// the user's own. Each choice goes to the skin-change broadcast; image
// choices are also recorded in "main.ini". It deletes itself when closed.
#pragma once

#include <string>

#include "dui/UIWindow.h"
#include "dui/UIlib.h"

class CSkinFrame : public DuiLib::WindowImplBase {
 public:
  // Creates and shows the window at once, below the anchor of the owner.
  CSkinFrame(HWND owner, DuiLib::CControlUI* anchor);

  LPCTSTR GetWindowClassName() const override { return L"UISkinFrame"; }
  UINT GetClassStyle() const override { return 8; }  // CS_DBLCLKS
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  // "main.ini" in the settings folder (the folder is made when missing).
  static std::wstring SettingsFile();
  // The background image the user chose last, as "main.ini" records it:
  // empty when none is recorded, the file is missing or damaged, or the
  // image is no image of the skin (then the skin's own background stays).
  static DuiLib::CDuiString StoredImage();

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"skin.xml"; }
  void OnFinalMessage(HWND hWnd) override;

 private:
  ~CSkinFrame() override = default;
  void Reposition();

  HWND m_hOwner;
  DuiLib::CControlUI* m_pAnchor;
  bool m_bPicking = false;
};
