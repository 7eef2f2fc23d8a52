// The recoil-pattern editor of the mouse page: four guns of thirty bullets,
// each bullet a horizontal and a vertical move with their directions and a
// delay. Each gun's pattern is one file, "ShootData_<n>.Shoot" in the mouse's
// user data folder, which the page turns into the mouse's recoil image; the
// panel keeps no pattern of its own and shows one bullet at a time.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <string>

#include "core/JsonFileHelper.h"
#include "core/JsonFileMemo.h"
#include "devices/mouse/MousePanels.h"
#include "dui/UIlib.h"

class CShootControlUI : public DuiLib::CHorizontalLayoutUI, public IShootPanel {
 public:
  static constexpr int kGunCount = 4;
  static constexpr int kBulletCount = 30;
  // Events a bullet takes in a pattern file, and the most a pattern holds.
  static constexpr int kEventsPerBullet = 6;
  static constexpr int kMaxEvents = kBulletCount * kEventsPerBullet;

  CShootControlUI() = default;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  // Folders of the user's and of the default pattern files (ending in "\").
  void SetUserFolder(const DuiLib::CDuiString& folder) override { m_strUserFolder = folder; }
  void SetDefaultFolder(const DuiLib::CDuiString& folder) override { m_strDefaultFolder = folder; }
  // Finds the controls; a gun whose file is missing, empty or no pattern
  // document gets the default one (what it held kept as a .bak first).
  void InitControls() override;

  void SelectGun(int gun) override;
  int GetSelectedGun() const { return m_nGun; }
  void SelectBullet(int bullet) override;
  Json::Value Pattern(int gun) override;
  int GetSelectedBullet() const { return m_nBullet; }
  void SelectPreviousBullet();
  void SelectNextBullet();
  void LoadCurrentBullet();
  // The pattern files changed on disk: each is checked as at start (one no
  // longer valid is kept aside and the default takes its place) and the
  // current bullet shown again.
  void ReloadPatterns();
  // Whether the gun's file was read or written whole since the page was built.
  bool HasLastGood(int gun) const;
  // Writes the gun's last whole pattern back over a file another program
  // damaged, and shows the current bullet again.
  void WriteBackPattern(int gun);
  void LoadBullet(int gun, int bullet);
  void SaveCurrentBullet();
  // Writes the bullet's six events into the gun's file; bullets before it
  // that the file lacks become bullets without a move. False when the file
  // could not be written.
  bool SaveBullet(int gun, int bullet);
  void ResetCurrentGun();
  // The gun's default pattern over its file; the file stays as it was when
  // the default cannot be read.
  bool ResetGun(int gun);
  // A pattern file over the current gun's file, only when it is a recoil
  // pattern (an object whose "Events" are well-typed events, at most 180).
  bool ImportFile(const DuiLib::CDuiString& path);
  // The current gun's file copied to the path.
  bool ExportFile(const DuiLib::CDuiString& path);
  void UpdateXDirectionText();
  void UpdateYDirectionText();

  // The pattern file of a gun.
  DuiLib::CDuiString PatternFile(const DuiLib::CDuiString& folder, int gun) const;
  // Whether a document is a pattern the editor and the mouse can use.
  static bool IsRecoilPattern(const Json::Value& document);

 private:
  void RestoreUnreadablePattern(int gun);
  DuiLib::CControlUI* Find(const DuiLib::CDuiString& name);
  DuiLib::COptionUI* Option(const wchar_t* prefix, int n);

  DuiLib::CDuiString m_strUserFolder;
  DuiLib::CDuiString m_strDefaultFolder;
  CJsonFileHelper m_Json;
  // Each gun's file as last read or written: showing its bullets one after
  // the other, or building the page, reads it once.
  CJsonFileMemo m_Patterns[kGunCount];
  CJsonFileMemo& PatternMemo(int gun) { return m_Patterns[std::clamp(gun, 0, kGunCount - 1)]; }
  // The controls the editor works with, found by InitControls.
  DuiLib::COptionUI* m_pGunOption = nullptr;
  DuiLib::CControlUI* m_pImportButton = nullptr;
  DuiLib::CControlUI* m_pExportButton = nullptr;
  DuiLib::CControlUI* m_pSaveButton = nullptr;
  DuiLib::CControlUI* m_pResetButton = nullptr;
  DuiLib::CTabLayoutUI* m_pImageSwitch = nullptr;
  DuiLib::CControlUI* m_pBulletLayout = nullptr;
  DuiLib::CControlUI* m_pBulletIndex = nullptr;
  DuiLib::CControlUI* m_pPrevButton = nullptr;
  DuiLib::CControlUI* m_pNextButton = nullptr;
  DuiLib::COptionUI* m_pBulletOption = nullptr;
  DuiLib::COptionUI* m_pXCheck = nullptr;
  DuiLib::COptionUI* m_pYCheck = nullptr;
  DuiLib::CControlUI* m_pXEdit = nullptr;
  DuiLib::CControlUI* m_pYEdit = nullptr;
  DuiLib::CControlUI* m_pDelayEdit = nullptr;
  int m_nGun = 0;
  int m_nBullet = -1;
};

// Factory function registered as "CShootControlUI".
DuiLib::CControlUI* CreateShootControlUI();
