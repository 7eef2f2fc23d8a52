/*
 * Turns a state number into the whole look of one update list row. SetState looks the number up in
 * kLooks and hands the entry to the status, progress, mark, check and colour setters, which can
 * also be called singly. The setters find their controls through Child, by name inside the row,
 * and do nothing for a control that is not there. State and percentage are stored regardless.
 */
#include "update/UpdateInfoListItemUI.h"

#include <new>

using namespace DuiLib;

namespace {

// The look of one row state. The state is the index into kLooks, so the entries must keep their
// order: state 4 gives "DownloadIngText" with the progress shown, no OK mark and the check box
// disabled.
struct StateLook {
  const wchar_t* statusKey;
  bool progress;
  bool okMark;
  bool checkEnabled;
  DWORD text, selectedText, disabledText;
};

constexpr DWORD kWhite = 0xFFFFFFFF, kGrey = 0xFF666666, kBlue = 0xFF0099FF, kDarkBlue = 0xFF0078C8;

// clang-format off
constexpr StateLook kLooks[] = {
    {L"LessUpdateText",   false, false, false, kWhite, kWhite, kGrey},
    {L"NeedUpdateText",   false, false, true,  kBlue,  kBlue,  kDarkBlue},
    {L"NeedUpdateText",   false, false, true,  kBlue,  kBlue,  kDarkBlue},
    {L"DownloadWaitText", false, false, false, kBlue,  kBlue,  kDarkBlue},
    {L"DownloadIngText",  true,  false, false, kBlue,  kBlue,  kDarkBlue},
    {L"DownloadOkText",   false, true,  false, kBlue,  kBlue,  kDarkBlue},
    {L"UpdateIngText",    true,  false, false, kBlue,  kBlue,  kDarkBlue},
    {L"UpdateOkText",     false, false, false, kWhite, kWhite, kGrey},
    {L"UpdateFailText",   false, false, true,  kBlue,  kBlue,  kDarkBlue},
};
// clang-format on

}  // namespace

CControlUI* CreateUpdateInfoListItemUI() { return new (std::nothrow) CUpdateInfoListItemUI(); }

LPCTSTR CUpdateInfoListItemUI::GetClass() const { return L"UpdateInfoListItemUI"; }

LPVOID CUpdateInfoListItemUI::GetInterface(LPCTSTR pstrName) {
  // Hands out a pointer of this very class, so a caller must cast it back to CUpdateInfoListItemUI
  // and to nothing else.
  if (pstrName && CDuiString(pstrName) == L"UpdateInfoListItem") return this;
  return CListContainerElementUI::GetInterface(pstrName);
}

bool CUpdateInfoListItemUI::Activate() {
  if (!CContainerUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event) {
  // Hover tracking sees the event first; one it reports as handled reaches neither the menu case
  // nor the base class.
  if (TrackRowHover(*this, m_uButtonState, event)) return;
  switch (event.Type) {
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    default:
      CListContainerElementUI::DoEvent(event);
  }
}

void CUpdateInfoListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // The frame is for a hovered, unchecked row in a list that has a hot image; it borrows the
  // list's hot text colour.
  if (!info || IsChecked() || !(m_uButtonState & UISTATE_HOT) || info->sHotImage.IsEmpty()) return;
  CRenderEngine::DrawRect(hDC, rcItem, 1, info->dwHotTextColor);
}

CControlUI* CUpdateInfoListItemUI::Child(CControlUI*& cache, LPCTSTR name) {
  // A failed lookup leaves the cache null and is tried again next time. A found control is not
  // looked up again, so it must stay in the row as long as the row is used.
  if (!cache && m_pManager) cache = m_pManager->FindSubControlByName(this, name);
  return cache;
}

COptionUI* CUpdateInfoListItemUI::NameOption() {
  CControlUI* c = Child(m_pName, L"check_name_select");
  return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

void CUpdateInfoListItemUI::SetName(LPCTSTR text) {
  if (CControlUI* c = NameOption()) c->SetText(text);
}

void CUpdateInfoListItemUI::SetOldRevision(LPCTSTR text) {
  if (CControlUI* c = Child(m_pOldRev, L"OldRev")) c->SetText(text);
}

void CUpdateInfoListItemUI::SetNewRevision(LPCTSTR text) {
  CControlUI* c = Child(m_pNewRev, L"updateRev");
  if (!c) return;
  c->SetText(text);
  c->SetVisible(text && *text);
}

CDuiString CUpdateInfoListItemUI::GetNewRevision() {
  CControlUI* c = Child(m_pNewRev, L"updateRev");
  return c ? c->GetText() : CDuiString();
}

void CUpdateInfoListItemUI::SetStatusText(LPCTSTR languageKey) {
  CControlUI* c = Child(m_pStatusText, L"update_status_text");
  if (!c) return;
  c->SetResourceText(true);
  c->SetText(languageKey);
}

void CUpdateInfoListItemUI::SetProgressVisible(bool visible) {
  if (CControlUI* c = Child(m_pProgress, L"update_status_ing")) c->SetVisible(visible);
  if (CControlUI* c = Child(m_pProgressValue, L"update_progress_value")) c->SetVisible(visible);
  // Runs on hiding too, so a percentage has to be set after SetState, not before.
  SetProgress(0);
}

void CUpdateInfoListItemUI::SetOkMarkVisible(bool visible) {
  if (CControlUI* c = Child(m_pOkMark, L"update_status_ok")) c->SetVisible(visible);
}

void CUpdateInfoListItemUI::SetState(int state) {
  // A repeated state returns here, which keeps a running percentage from being reset to 0. It also
  // means the look is not applied again, so the row needs its child controls before its state is
  // set.
  if (state == m_nState) return;
  m_nState = state;
  if (state < 0 || state >= static_cast<int>(sizeof kLooks / sizeof kLooks[0])) return;
  const StateLook& look = kLooks[state];
  SetStatusText(look.statusKey);
  SetProgressVisible(look.progress);
  SetOkMarkVisible(look.okMark);
  SetCheckEnabled(look.checkEnabled);
  SetNameTextColor(look.text);
  SetNameSelectedTextColor(look.selectedText);
  SetNameDisabledTextColor(look.disabledText);
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
  m_nProgress = percent;
  CDuiString text;
  // The percent sign is passed as an argument, since a bare one in the format would begin a
  // specifier: 45 gives "45%".
  text.Format(L"%d%s", percent, L"%");
  if (CControlUI* c = Child(m_pProgressValue, L"update_progress_value")) c->SetText(text);
  CControlUI* bar = Child(m_pProgress, L"update_status_ing");
  if (auto* progress = bar ? static_cast<CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr) {
    progress->SetValue(percent);
  }
}

bool CUpdateInfoListItemUI::IsChecked() {
  COptionUI* o = NameOption();
  return o && o->IsSelected();
}

void CUpdateInfoListItemUI::SetChecked(bool checked) {
  if (COptionUI* o = NameOption()) o->Selected(checked, true);
}

void CUpdateInfoListItemUI::SetCheckEnabled(bool enabled) {
  if (COptionUI* o = NameOption()) o->SetEnabled(enabled);
}

void CUpdateInfoListItemUI::SetNameTextColor(DWORD color) {
  if (COptionUI* o = NameOption()) o->SetTextColor(color);
}

void CUpdateInfoListItemUI::SetNameDisabledTextColor(DWORD color) {
  if (COptionUI* o = NameOption()) o->SetDisabledTextColor(color);
}

void CUpdateInfoListItemUI::SetNameSelectedTextColor(DWORD color) {
  if (COptionUI* o = NameOption()) o->SetSelectedTextColor(color);
}
