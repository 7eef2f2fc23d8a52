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
  // "openwidth": the width a panel takes while its commands are shown;
  // "openhide": a part of it hidden meanwhile, where the header leaves too
  // little room for the commands beside it.
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  void SetDeviceKind(int kind) override { m_nDeviceKind = kind; }
  int GetDeviceKind() const { return m_nDeviceKind; }
  void SetPaths(DuiLib::CDuiString folder, DuiLib::CDuiString templatePath) override;
  void LoadProfileList() override;
  // An index outside the list selects entry 0.
  void SelectProfile(int index, bool raiseEvent);
  int GetSelectedIndex();
  DuiLib::CDuiString GetCurrentProfileId() const override { return m_strCurrentId; }
  bool MadeAtThisStart(const DuiLib::CDuiString& id) const override {
    return !m_strMadeId.IsEmpty() && id == m_strMadeId;
  }
  DuiLib::CDuiString GetNameEditText();
  void SetNameEditText(const DuiLib::CDuiString& text);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuVisible();
  int ProfileCount();
  DuiLib::CDuiString ProfileFilePath(int index);

  // Add, copy and import hand the new profile's file and then the list to
  // the writer and add the item; false, and nothing changed, when the list
  // is full, the source is no profile of this device or the list may not be
  // written (it cannot be read, or a damaged one could not be kept aside).
  bool AddProfile();
  bool CopyProfile();
  bool ImportProfile(const DuiLib::CDuiString& source);
  bool ExportProfile(const DuiLib::CDuiString& target);
  // 1 done, 2 blank name, 0 name taken or nothing to rename, 3 the list may
  // not be written (the name is left as it was).
  int RenameProfile(const DuiLib::CDuiString& name);
  // Removes the selected profile and selects the one that takes its place;
  // nothing when the list cannot be written.
  void DeleteProfile();
  void ResetProfile() override;
  void SelectFeatureTab(int tab) override;
  // "ProfileList.ini" changed on disk: one that reads whole is taken (true);
  // false for a damaged one, which the panel's list is to replace.
  bool TakeChangedList();
  void WriteBackList();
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
  // Reads the list afresh: one that reads whole, changed by another program
  // (order, names, entries), is taken and the combo follows it. False when
  // the file is there but damaged (the panel's list stands).
  bool Refresh();
  // Shows list in the combo; the selected profile stays selected, and when
  // the list no longer names it, it stays as an item of its own (the
  // orphan, never written to the list) until another is chosen.
  void Adopt(Json::Value list);
  int OrphanIndex() const;
  // Hands list (less the orphan) to the writer; it is the panel's then.
  bool WriteListInStep(const Json::Value& list);

  int m_nDeviceKind = 0;
  std::wstring m_strFolder;
  std::wstring m_strTemplate;
  DuiLib::CDuiString m_strCurrentId;
  Json::Value m_List;
  Json::Value m_SecondList;
  // The list file is there but cannot be read: the folder's profiles are
  // shown from memory and nothing is written beside it.
  bool m_bListReadOnly = false;
  // The profile this panel made because it found none.
  DuiLib::CDuiString m_strMadeId;
  // The selected profile, which another program took off the list.
  std::string m_strOrphanId;
  CJsonFileHelper m_Json;
  DuiLib::CControlUI* m_pCombo = nullptr;
  DuiLib::CControlUI* m_pNameEdit = nullptr;
  DuiLib::CControlUI* m_pMenuLayout = nullptr;
  int m_nOpenWidth = 0;
  DuiLib::CDuiString m_strOpenHide;
  int m_nClosedWidth = 0;
  DuiLib::CControlUI* m_pTabs[kFeatureTabCount] = {};
};

DuiLib::CControlUI* CreateDeviceProfileUI();
