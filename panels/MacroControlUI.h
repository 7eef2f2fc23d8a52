// The macro panel of the keyboard and mouse pages. On its list side it keeps
// the device's macros ("macro.config" and the macro files, panels/MacroStore.h)
// in the list "macro_name_list"; on its action side it shows the selected
// macro's events as rows of "macro_action_list", each row carrying its event
// as JSON text, edits them, inserts mouse events and records key and mouse
// events that the key-capture hook reports. The rows are the state: the main
// window saves the macro after every edit. UI thread only.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

class CMacroControlUI : public DuiLib::CHorizontalLayoutUI, public IMacroPanel, public DuiLib::IVirtualListSource {
 public:
  static constexpr UINT kScrollTimer = 4101;
  static constexpr int kDefaultFixedDelay = 50;

  CMacroControlUI() = default;
  ~CMacroControlUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // The list side.
  void SetMacroFolder(const DuiLib::CDuiString& folder) override;
  void LoadMacroList() override;
  std::vector<DuiLib::CDuiString> GetMacroNames() const override { return m_MacroNames; }
  int GetSelectedMacroIndex();
  // The new macro's name; empty when nothing was added (50 macros).
  DuiLib::CDuiString AddMacro();
  DuiLib::CDuiString AddImportedMacroEntry();
  // Empty when the file is no macro file or the list is full; then nothing changes.
  DuiLib::CDuiString ImportMacro(const DuiLib::CDuiString& path);
  void ExportSelectedMacro(const DuiLib::CDuiString& path);
  // The new name and its index; index -1 for no selection or a blank name
  // ("IsEmpty"), an empty text with the index for a name in use.
  DuiLib::CDuiString RenameSelectedMacro(int& index);
  // The deleted index, -1 when nothing was deleted.
  int DeleteSelectedMacro();
  void OnMacroSelected();
  // A macro with an id is selected: what is recorded can be saved into it.
  bool HasRecordingTarget();
  // The list could not be written when it last changed: it is written now,
  // from the items. False when it is still not written.
  bool WritePendingList();
  bool HasPendingList() const { return m_bListPending; }
  // The folder was removed and made again: a list of macros is written again
  // from the items.
  void RestoreList();
  // "macro.config" changed on disk by another program: read again and shown.
  void ReloadMacroList();
  // Writes the list as the panel shows it over one another program damaged.
  void WriteBackList();

  // The action side.
  int LoadMacroFile(const DuiLib::CDuiString& path);
  void SaveSelectedMacro();
  void OnSaveMacro();
  void WriteMacroFile(const DuiLib::CDuiString& path);
  // Whether the macro's file, as last read whole or written, is held; one
  // another program damaged is then written back from it.
  bool HoldsMacro(const std::string& guid) const { return !guid.empty() && guid == m_HeldGuid && !m_HeldMacro.empty(); }
  bool WriteBackMacro(const std::string& guid);
  void OnCancelMacroEdit();
  void MoveActionToTop();
  void MoveActionToBottom();
  void MoveActionUp();
  void MoveActionDown();
  void DeleteSelectedAction();
  void DeleteAllActions();
  void InsertMouseAction(UINT message, int variant);
  void InsertLeftDown() { InsertMouseAction(WM_LBUTTONDOWN, 0); }
  void InsertLeftUp() { InsertMouseAction(WM_LBUTTONUP, 0); }
  void InsertRightDown() { InsertMouseAction(WM_RBUTTONDOWN, 0); }
  void InsertRightUp() { InsertMouseAction(WM_RBUTTONUP, 0); }
  void InsertMiddleDown() { InsertMouseAction(WM_MBUTTONDOWN, 0); }
  void InsertMiddleUp() { InsertMouseAction(WM_MBUTTONUP, 0); }
  void InsertForwardDown() { InsertMouseAction(kXButtonDown, 0); }
  void InsertForwardUp() { InsertMouseAction(kXButtonUp, 0); }
  void InsertBackDown() { InsertMouseAction(kXButtonDown, 1); }
  void InsertBackUp() { InsertMouseAction(kXButtonUp, 1); }
  void InsertHorizontalMove(bool left) { InsertMouseAction(WM_MOUSEMOVE, left ? 0 : 1); }
  void InsertVerticalMove(bool up) { InsertMouseAction(WM_MOUSEMOVE, up ? 2 : 3); }

  // Recording: the delay mode (1 measured, 2 constant, 3 none) and the look.
  void BeginRecording(int delayMode);
  void EndRecording();
  void SetEditingEnabled(bool enabled);
  bool IsFixedTimeChecked();
  void ReadFixedDelay();
  int GetDelayMode() const { return m_MacroRedioTime; }
  int GetFixedDelay() const { return m_nFixedDelay; }

  // The hook messages' handlers: append, insert before or after the selected
  // row, or replace its key or button.
  void OnRecordKeyEvent(WPARAM wParam, LPARAM lParam);
  void OnInsertKeyEventBefore(WPARAM wParam, LPARAM lParam);
  void OnInsertKeyEventAfter(WPARAM wParam, LPARAM lParam);
  void OnReplaceKeyEvent(WPARAM wParam, LPARAM lParam);
  void OnRecordMouseEvent(WPARAM wParam, LPARAM lParam);
  void OnInsertMouseEventBefore(WPARAM wParam, LPARAM lParam);
  void OnInsertMouseEventAfter(WPARAM wParam, LPARAM lParam);
  void OnReplaceMouseEvent(WPARAM wParam, LPARAM lParam);

  // The event a row carries (null when its text does not parse), its delay edit.
  static Json::Value ParseEvent(const DuiLib::CDuiString& text);
  static Json::Value RowEvent(DuiLib::CControlUI* row);
  DuiLib::CEditUI* RowDelayEdit(DuiLib::CControlUI* row);

  // The action list's rows.
  DuiLib::CControlUI* CreateRow() override;
  void ShowRow(DuiLib::CControlUI* row, int index) override;
  void KeepRow(DuiLib::CControlUI* row, int index) override;

 private:
  // A row of the action list: its event as JSON text (what the row control
  // carries as user data, in UTF-8) and the text of its delay edit, once
  // there is one; until then the edit shows the event's delay.
  struct ActionRow {
    std::string event;
    std::string delay;
    bool hasDelay = false;
  };
  static constexpr UINT kXButtonDown = 0x020B;
  static constexpr UINT kXButtonUp = 0x020C;
  enum class Place { kAppend, kBefore, kAfter };

  DuiLib::CControlUI* Find(LPCTSTR name);
  DuiLib::CListUI* NameList();
  DuiLib::CVirtualListUI* ActionList();
  void ClearActions();
  std::vector<std::wstring> ItemNames();
  std::string SelectedGuid();
  // "macro.config" in step with the list's items: rebuilt from them when it
  // reads as no list or holds another number of entries.
  Json::Value ListInStep();
  std::string NewGuid(const Json::Value& list);
  // Writes the list; one that fails stays pending, one that is written ends
  // any notice about the list read at start.
  bool WriteMacroList(const Json::Value& doc);
  DuiLib::CDuiString AppendMacro(const std::wstring& name);
  void EnableMacroControls(bool enabled);
  // The line over the list that tells a list read at start was set aside and
  // made again (written: where it was kept), or could not be replaced.
  void ShowListNotice(bool written, const std::wstring& kept);
  // Record and save only with a macro to hold what is recorded; a hint says so.
  void ShowRecordingTarget();

  // A row control of the action list, its children filled from the event.
  DuiLib::CListContainerElementUI* NewRow();
  void FillRow(DuiLib::CListContainerElementUI* row, const Json::Value& event);
  static ActionRow RowFor(const Json::Value& event);
  void InsertRow(int at, const ActionRow& row);
  void SetRowDelay(int index, int delay);
  void MoveAction(int from, int to, int visibleRow, bool toEnd);

  // Recording steps.
  // The event of a hook message as a macro event; false when it is dropped.
  bool KeyToEvent(WPARAM wParam, LPARAM lParam, int memory, Json::Value* out);
  bool MouseToEvent(WPARAM wParam, LPARAM lParam, int memory, Json::Value* out);
  void PlaceRecorded(const Json::Value& event, Place place);
  void ReplaceSelected(const Json::Value& event);
  // The recording handlers' memories of the last event each let through.
  static void ForgetRepeats();

  int m_MacroRedioTime = 1;
  int m_nPreviousRow = 0;
  int m_nFixedDelay = kDefaultFixedDelay;
  DWORD m_dwLastTick = 0;
  std::wstring m_strFolder;
  CJsonFileHelper m_Json;
  std::vector<DuiLib::CDuiString> m_MacroNames;
  std::vector<ActionRow> m_Rows;
  // The shown macro's file as last read whole or written, and its guid.
  std::string m_HeldGuid;
  std::string m_HeldMacro;
  DuiLib::CVirtualListUI* m_pActions = nullptr;
  std::wstring m_strImportPath;
  // The items hold what "macro.config" could not be given.
  bool m_bListPending = false;
};

DuiLib::CControlUI* CreateMacroControlUI();
