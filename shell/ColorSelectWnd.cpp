/*
 * Runs a colour picker in which a palette, three number fields, preset colours and collectable
 * slots stay in step. A change from any of them updates the others, and the preview holds the
 * colour that the OK button finally takes. New colours also go through StoreCollectedColor, which
 * fills the selected slot and saves it. Presets and slots live in one JSON file per user, loaded
 * when the window initialises and rewritten by SaveMembers on each saved change.
 */
#include "shell/ColorSelectWnd.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/TextHelpers.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "shell/ChildWindowDpi.h"
#include "shell/FileBackup.h"
#include "update/UpdateMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kFileName = L"color_option_info.config";
const wchar_t* const kSevenColorImage = L"common/base1.png";
const wchar_t* const kEdits[3] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};
const char* const kRoot = "coloroptioninfo";
const char* const kPresetList = "palletDialogcoloroption";
const char* const kPresetIndex = "palletDialogcoloroption_selectitem";
const char* const kSlotList = "palletDialogcollectcoloroption";
const char* const kSlotIndex = "palletDialogcollectcoloroption_selectitem";

// Eight hexadecimal digits of an ARGB colour; false for anything else.
bool ParseColor(const Json::Value& v, DWORD* out) {
  if (!v.isString()) return false;
  const std::string text = v.asString();
  // Eight hexadecimal digits fill a DWORD exactly, so longer text is turned down before the
  // conversion.
  if (text.empty() || text.size() > 8) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // The whole text must be consumed: "12G" stops at the G and is refused.
  if (!end || *end) return false;
  *out = static_cast<DWORD>(value);
  return true;
}

const Json::Value* Member(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object.isMember(key)) return nullptr;
  const Json::Value& v = object[key];
  // An explicit null counts as absent. The pointer refers into the object passed in, so it must
  // not outlive that object or a change to it.
  return v.isNull() ? nullptr : &v;
}

// A component typed into a field: a leading decimal number, 0 when there is none, within 0..255.
int ComponentOf(const CDuiString& text) { return std::clamp(WideToInt(text.GetData()), 0, 255); }

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CColorSelectWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CColorSelectWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CColorSelectWnd::OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CColorSelectWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, CColorSelectWnd::OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, CColorSelectWnd::OnEditKillFocus)
DUI_END_MESSAGE_MAP()

std::wstring CColorSelectWnd::UserFile() {
  std::wstring folder = platform::LocalAppDataFolder() + L"\\ZELMORA";
  // Asking for the path also creates the folder, so that a later write finds it.
  if (!platform::IsDirectory(folder)) platform::CreateDirectories(folder);
  return folder + L"\\" + kFileName;
}

std::wstring CColorSelectWnd::DefaultFile() {
  return (CPaintManagerUI::GetInstancePath() + L"DefaultData\\" + kFileName).GetData();
}

HWND CColorSelectWnd::CreateHeadless() { return WindowImplBase::CreateHeadless(L"PalletDialog"); }

void CColorSelectWnd::ShowTitle() {
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"colour_window_title"));
}

void CColorSelectWnd::InitWindow() {
  ShowTitle();
  m_pCloseBtn = Find(L"closebtn");
  m_pMaxBtn = Find(L"maxbtn");
  m_pRestoreBtn = Find(L"restorebtn");
  m_pMinBtn = Find(L"minbtn");
  m_pMenuBtn = Find(L"menubtn");
  m_pLaterBtn = Find(L"laterbtn");
  m_pPallet = static_cast<CColorPaletteUI*>(Find(L"Pallet"));
}

void CColorSelectWnd::SetDPI(int dpi) {
  // Normalised before the comparison, so an unlisted value such as 100 counts as 96 and causes no
  // change when 96 is already set.
  dpi = ChildWindowDpi(dpi);
  if (dpi == m_nDpi) return;
  m_nDpi = dpi;
  m_pm.SetDPI(dpi);
}

COptionUI* CColorSelectWnd::Preset(int n) {
  // Null when the skin has no such control, so callers test the result. The cast is unchecked: the
  // skin must use these names for options only.
  return static_cast<COptionUI*>(Find((L"color_option_" + std::to_wstring(n)).c_str()));
}

COptionUI* CColorSelectWnd::Slot(int n) {
  return static_cast<COptionUI*>(Find((L"collect_color_option_" + std::to_wstring(n)).c_str()));
}

void CColorSelectWnd::OnWindowInit(TNotifyUI&) {
  const std::wstring user = UserFile();
  m_Document = m_Json.LoadJsonFile(user);
  // Without a readable user file the defaults serve for this session; they are written to the
  // user's path only when KeepUnreadableFile returns true.
  if (m_Document.isNull()) {
    m_Document = m_Json.LoadJsonFile(DefaultFile());
    if (KeepUnreadableFile(user, L"colour picker")) m_Json.WriteJsonFile(user, m_Document);
  }
  // SetColor clears the preview's image, so Set7ColorState has to come after it to put the
  // seven-colour image back.
  SetColor(m_dwColor);
  Set7ColorState(m_b7Color);
  LoadColorOptions();
  LoadCollectedColors();
}

void CColorSelectWnd::ShowComponents(DWORD color) {
  // Shifts bind tighter than the mask: 0xFF336699 gives 51, 102 and 153. The alpha byte is not
  // shown.
  const int parts[3] = {static_cast<int>(color >> 16 & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                        static_cast<int>(color & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    if (CControlUI* edit = Find(kEdits[i])) edit->SetText(std::to_wstring(parts[i]).c_str());
  }
}

// The background set here is more than decoration: the OK button reads its result from this
// control.
void CColorSelectWnd::ShowPreview(DWORD color) {
  if (CControlUI* preview = Find(L"color_show_btn")) {
    preview->SetBkColor(color);
    preview->Invalidate();
  }
}

void CColorSelectWnd::SetColor(DWORD color) {
  if (CControlUI* preview = Find(L"color_show_btn")) preview->SetBkImage(L"");
  ShowPreview(color);
  if (m_pPallet) m_pPallet->SetSelectColor(color);
  m_dwColor = color;
  ShowComponents(color);
}

void CColorSelectWnd::Set7ColorState(bool on) {
  m_b7Color = on;
  if (auto* option = static_cast<COptionUI*>(Find(L"7color"))) option->Selected(on, false);
  if (CControlUI* preview = Find(L"color_show_btn")) preview->SetBkImage(on ? kSevenColorImage : L"");
}

void CColorSelectWnd::Show7ColorOption(bool show) {
  auto* option = static_cast<COptionUI*>(Find(L"7color"));
  if (option) option->SetEnabled(show);
  if (CControlUI* layout = Find(L"7color_layout")) layout->SetVisible(show);
  // A hidden option must not stay checked, so its mark is removed too.
  if (option && !show) option->Selected(false, false);
}

// Puts m_dwColor into the selected slot and the preview, so callers set m_dwColor first.
void CColorSelectWnd::StoreCollectedColor() {
  COptionUI* slot = Slot(m_nSlotIndex);
  // The index is -1 after a saved choice is loaded, so nothing is overwritten until a slot has
  // been picked in this window.
  if (m_nSlotIndex >= 0 && slot && slot->IsSelected()) {
    slot->SetBkColor(m_dwColor);
    slot->SetSelectedBkColor(m_dwColor);
    slot->Selected(true, true);
    // "1" marks the slot as filled. It has to be set before the save below, which writes it to the
    // file; loading and selecting a slot both depend on it.
    slot->SetUserData(L"1");
    slot->SetBorderSize(0);
    slot->SetBkImage(L"");
    SaveCollectedColors();
  }
  // Runs with or without a selected slot, so the preview follows each new colour. Choosing a plain
  // colour also ends the seven-colour choice.
  ShowPreview(m_dwColor);
  Set7ColorState(false);
}

void CColorSelectWnd::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  // The seven-colour choice is an option: its change is its check click.
  if (name == L"7color") {
    OnCheckClick(msg);
    return;
  }
  CDuiString prefix;
  int n = -1;
  // Separates a name such as "color_option_3" into "color_option_" and 3; controls whose names do
  // not split this way are ignored.
  if (!SplitNameNumber(name, prefix, n)) return;
  if (prefix.CompareNoCase(L"color_option_") == 0 && n >= 0 && n < kPresets) {
    m_nPresetIndex = n;
    SaveColorOptions();
    // Set before StoreCollectedColor, which copies this member into the selected slot.
    m_dwColor = msg.pSender->GetBkColor();
    if (m_pPallet) m_pPallet->SetSelectColor(m_dwColor);
    StoreCollectedColor();
    ShowComponents(m_dwColor);
  } else if (prefix.CompareNoCase(L"collect_color_option_") == 0 && n >= 0 && n < kSlots) {
    m_nSlotIndex = n;
    // An empty slot has no colour to show, but it is already the current one, so the next colour
    // chosen will fill it.
    if (msg.pSender->GetUserData().CompareNoCase(L"1") != 0) return;
    // The slots are unchanged here; this save records the newly selected index.
    SaveCollectedColors();
    // m_dwColor is left alone: the kept colour reaches the caller through the preview, which the
    // OK button reads.
    const DWORD kept = msg.pSender->GetBkColor();
    ShowPreview(kept);
    Set7ColorState(false);
    if (m_pPallet) m_pPallet->SetSelectColor(kept);
    ShowComponents(kept);
  }
}

void CColorSelectWnd::OnCheckClick(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName() != L"7color") return;
  m_b7Color = static_cast<COptionUI*>(msg.pSender)->IsSelected();
  if (CControlUI* preview = Find(L"color_show_btn")) preview->SetBkImage(m_b7Color ? kSevenColorImage : L"");
}

void CColorSelectWnd::OnEditKillFocus(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  // Other edit controls losing focus must not change the colour.
  if (std::none_of(std::begin(kEdits), std::end(kEdits), [&](const wchar_t* e) { return name == e; })) return;
  // A field that the skin lacks counts as 0.
  int parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    CControlUI* edit = Find(kEdits[i]);
    if (!edit) continue;
    parts[i] = ComponentOf(edit->GetText());
    // What is used is what the field shows: 300 becomes 255, -5 and an empty field 0.
    edit->SetText(std::to_wstring(parts[i]).c_str());
  }
  // The fields hold no alpha, so the colour is made opaque: 51, 102 and 153 give 0xFF336699.
  m_dwColor = 0xFF000000 | static_cast<DWORD>(parts[0]) << 16 | static_cast<DWORD>(parts[1]) << 8 |
              static_cast<DWORD>(parts[2]);
  if (m_pPallet) m_pPallet->SetSelectColor(m_dwColor);
  StoreCollectedColor();
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
  // The message map has no entry for palette changes, so they are handled here before the base
  // class gets the message.
  if (msg.sType == DUI_MSGTYPE_COLORCHANGED && msg.pSender && msg.pSender == m_pPallet) {
    m_dwColor = m_pPallet->GetSelectColor();
    StoreCollectedColor();
    ShowComponents(m_dwColor);
  }
  WindowImplBase::Notify(msg);
}

void CColorSelectWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender->GetName() == L"okbtn") {
    if (!m_pPallet) {
      // The window closes with 1 for a chosen colour, 0 for a dismissal and 2 when there is no
      // palette to choose from.
      Close(2);
      return;
    }
    CControlUI* preview = Find(L"color_show_btn");
    // Taken from the preview because selecting a filled slot changes only that, not m_dwColor. It
    // is stored before Close so that the result is in place by then.
    m_dwColor = preview ? preview->GetBkColor() : 0;
    Close(1);
  } else if (msg.pSender == m_pCloseBtn || msg.pSender == m_pLaterBtn) {
    Close(0);
  } else if (msg.pSender == m_pMinBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (msg.pSender == m_pMaxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (msg.pSender == m_pRestoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

void CColorSelectWnd::LoadColorOptions() {
  // The presets keep the skin's colours; a save writes them as they are.
  const Json::Value* root = Member(m_Document, kRoot);
  if (!root) return;
  if (const Json::Value* index = Member(*root, kPresetIndex); index && index->isInt()) {
    m_nPresetIndex = index->asInt();
  }
}

void CColorSelectWnd::LoadCollectedColors() {
  const Json::Value* root = Member(m_Document, kRoot);
  if (!root) return;
  const Json::Value* list = Member(*root, kSlotList);
  // Stops at the shorter of the list and the slots, so a file with too many or too few entries is
  // accepted.
  for (int n = 0; list && list->isArray() && n < kSlots && n < static_cast<int>(list->size()); ++n) {
    const Json::Value& entry = (*list)[n];
    DWORD color = 0;
    // A damaged entry is skipped, and its slot keeps the skin's look.
    if (!entry.isObject() || !ParseColor(entry["color"], &color)) continue;
    COptionUI* slot = Slot(n);
    if (!slot) continue;
    // White is the look of an unfilled slot; the saved colour replaces it only when the entry
    // carries the mark "1".
    slot->SetBkColor(0xFFFFFFFF);
    slot->SetSelectedBkColor(0xFFFFFFFF);
    const Json::Value& data = entry["UserData"];
    const CDuiString userData = data.isString() ? Utf8ToDuiString(data.asString()) : CDuiString();
    slot->SetUserData(userData.GetData());
    if (userData.CompareNoCase(L"1") == 0) {
      slot->SetBkColor(color);
      slot->SetSelectedBkColor(color);
      slot->SetBorderSize(0);
      slot->SetBkImage(L"");
    }
  }
  // A saved choice of slot is not taken again: colours go to a slot only once one is picked.
  if (Member(*root, kSlotIndex)) m_nSlotIndex = -1;
}

void CColorSelectWnd::SaveColorOptions() {
  Json::Value list(Json::arrayValue);
  for (int n = 0; n < kPresets; ++n) {
    // Indexing by n keeps each colour at its own position: if a control is missing, a later entry
    // does not move up into its place.
    if (COptionUI* preset = Preset(n)) list[n]["color"] = Hex8(preset->GetBkColor());
  }
  SaveMembers(kPresetList, list, kPresetIndex, m_nPresetIndex);
}

void CColorSelectWnd::SaveCollectedColors() {
  Json::Value list(Json::arrayValue);
  for (int n = 0; n < kSlots; ++n) {
    COptionUI* slot = Slot(n);
    if (!slot) continue;
    // Empty slots are written too, with whatever background they have; the UserData beside it
    // tells loading whether that colour counts.
    list[n]["color"] = Hex8(slot->GetBkColor());
    list[n]["UserData"] = WideToUtf8(slot->GetUserData().GetData());
  }
  SaveMembers(kSlotList, list, kSlotIndex, m_nSlotIndex);
}

void CColorSelectWnd::SaveMembers(const char* listKey, const Json::Value& list, const char* indexKey, int index) {
  const std::wstring user = UserFile();
  // The file is read again rather than written from m_Document, so members other than the two
  // replaced here keep what the file holds now.
  Json::Value document = m_Json.LoadJsonFile(user);
  // Anything but an object, including the null of a failed load, is replaced so that the members
  // can be set.
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  Json::Value& root = document[kRoot];
  if (!root.isObject()) root = Json::Value(Json::objectValue);
  root[listKey] = list;
  root[indexKey] = index;
  m_Json.WriteJsonFile(user, document);
  // The copy in memory follows the file, so later reads see the saved state.
  m_Document = document;
}

LRESULT CColorSelectWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The low four bits belong to the system and are masked off, so a close command is recognised
  // whatever they hold.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Closes this window only; the program goes on.
    Close(0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CColorSelectWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_DPICHANGED) {
    ApplyDpiChange(wParam, lParam);
  } else if (uMsg == kMsgLanguageChanged && !platform::msg::IsExternalMessage()) {
    // The title was set as finished text, so it has to be fetched again in the new language.
    ShowTitle();
    if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
    m_pm.NeedUpdate();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  return 0;
}
