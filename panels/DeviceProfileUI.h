// The profile panel of a device page: the device's named profiles in a combo
// box, kept in step with "ProfileList.ini" and the profile files of the
// device's user folder (panels/ProfileStore.h). It adds, copies, imports,
// exports, renames, deletes and resets profiles, remembers the selected one,
// and selects the page's feature tab, hiding the tabs a device kind lacks.
// Every operation reads the list afresh and writes it back at once. UI thread.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

class CDeviceProfileUI : public DuiLib::CHorizontalLayoutUI, public IProfilePanel {
 public:
  static constexpr int kFeatureTabCount = 8;

  CDeviceProfileUI() = default;
  ~CDeviceProfileUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  // "openwidth": the width a panel takes while its commands are shown, where
  // its header leaves it too little room for them beside the combo.
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  void SetDeviceKind(int kind) override { m_nDeviceKind = kind; }
  int GetDeviceKind() const { return m_nDeviceKind; }
  void SetPaths(DuiLib::CDuiString folder, DuiLib::CDuiString templatePath) override;
  void LoadProfileList() override;
  // An index outside the list selects entry 0.
  void SelectProfile(int index, bool raiseEvent);
  int GetSelectedIndex();
  DuiLib::CDuiString GetCurrentProfileId() const override { return m_strCurrentId; }
  DuiLib::CDuiString GetNameEditText();
  void SetNameEditText(const DuiLib::CDuiString& text);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuVisible();
  int ProfileCount();
  DuiLib::CDuiString ProfileFilePath(int index);

  // Add, copy and import add an item only when the new profile's file and
  // its list entry were both written; false, and nothing changed, otherwise
  // (the list full, no profile of this device, a write that failed).
  bool AddProfile();
  bool CopyProfile();
  bool ImportProfile(const DuiLib::CDuiString& source);
  bool ExportProfile(const DuiLib::CDuiString& target);
  // 1 done, 2 blank name, 0 name taken or nothing to rename, 3 the list could
  // not be written (the name is left as it was).
  int RenameProfile(const DuiLib::CDuiString& name);
  // Removes the selected profile and selects the one that takes its place;
  // nothing when the list cannot be written.
  void DeleteProfile();
  void ResetProfile() override;
  void SelectFeatureTab(int tab) override;
  // The selection could not be written when it changed: the list is written
  // now. False while it still cannot be.
  bool WritePendingList();
  // The folder was removed and made again: once the page wrote the selected
  // profile there, the list is written again with the profiles whose files
  // are there, and the combo keeps only those.
  void RestoreList();

 private:
  DuiLib::CComboUI* Combo();
  DuiLib::CControlUI* Find(DuiLib::CControlUI*& cache, LPCTSTR name);
  // The feature tab options live on the page that holds the panel.
  DuiLib::COptionUI* FeatureTab(int tab);
  void ApplyTabsForKind();
  std::vector<std::wstring> ItemNames();
  void AddItem(const std::wstring& name);
  // Shows "message_text_30" and returns true when no profile can be added
  // (also, without a message, when the list cannot be written).
  bool RefuseWhenFull();
  bool RefuseWhenReadOnly();
  // Selects in the combo and in m_List as it stands; the list is written
  // only when its selection changed.
  void SelectInList(int index, bool raiseEvent);
  std::wstring ProfileFile(const std::string& id) const;
  // Writes doc (given its new "profilename" and "profileUUID") as a new
  // profile's file and appends its list entry and its item; all or nothing.
  bool AppendProfile(const std::wstring& name, Json::Value doc);
  // The list entry by entry as the combo shows it: the file's when it names
  // the same profiles in the same order, else the panel's own.
  Json::Value ListInStep();
  // Writes list; once written it is the panel's.
  bool WriteListInStep(const Json::Value& list);
  // A failed write that nothing will make again (the operation was undone).
  static void GiveUp(const std::wstring& path);

  int m_nDeviceKind = 0;
  std::wstring m_strFolder;
  std::wstring m_strTemplate;
  DuiLib::CDuiString m_strCurrentId;
  Json::Value m_List;
  Json::Value m_SecondList;
  // The list file is there but cannot be read: the folder's profiles are
  // shown from memory and nothing is written beside it.
  bool m_bListReadOnly = false;
  // The list in memory holds a selection the file did not get.
  bool m_bListPending = false;
  CJsonFileHelper m_Json;
  DuiLib::CControlUI* m_pCombo = nullptr;
  DuiLib::CControlUI* m_pNameEdit = nullptr;
  DuiLib::CControlUI* m_pMenuLayout = nullptr;
  int m_nOpenWidth = 0;
  DWORD m_dwOpenBkColor = 0;  // "openbkcolor": the background while open over the header
  int m_nClosedWidth = 0;
  DuiLib::CControlUI* m_pTabs[kFeatureTabCount] = {};
};

DuiLib::CControlUI* CreateDeviceProfileUI();
