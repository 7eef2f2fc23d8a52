#include "shell/MusicWnd.h"

#include <algorithm>

#include "platform/debug.h"
#include "platform/msg/window.h"
#include "shell/ChildWindowDpi.h"
#include "update/UpdateMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kTabNames[kAudioStyles] = {L"audio_select_tab1", L"audio_select_tab2", L"audio_select_tab3",
                                                L"audio_select_tab4"};
const wchar_t* const kNameEdits[kAudioStyles] = {L"audio_edit_name1", L"audio_edit_name2", L"audio_edit_name3",
                                                 L"audio_edit_name4"};
const wchar_t* const kSliderNames[3] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};
// A style whose name is emptied gets its default name back.
const wchar_t* const kDefaultNames[kAudioStyles] = {L"第一组", L"第二组", L"第三组", L"第四组"};

}  // namespace

DUI_BEGIN_MESSAGE_MAP(MusicWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, MusicWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, MusicWnd::OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, MusicWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, MusicWnd::OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_VALUECHANGED, MusicWnd::OnValueChanged)
DUI_END_MESSAGE_MAP()

HWND MusicWnd::CreateHeadless() { return WindowImplBase::CreateHeadless(L"  "); }

void MusicWnd::InitWindow() {
  m_pCloseBtn = m_pm.FindControl(L"closebtn");
  ShowTitle();
}

void MusicWnd::ShowTitle() {
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"music_window_title"));
}

void MusicWnd::SetDPI(int dpi) {
  dpi = ChildWindowDpi(dpi);
  if (dpi == m_nDpi) return;
  m_nDpi = dpi;
  m_pm.SetDPI(dpi);
}

bool MusicWnd::FindControls() {
  bool all = true;
  for (int i = 0; i < kAudioStyles; ++i) {
    if (!m_pTabs[i]) m_pTabs[i] = static_cast<COptionUI*>(m_pm.FindControl(kTabNames[i]));
    all = all && m_pTabs[i];
  }
  for (int c = 0; c < 3; ++c) {
    if (!m_pSliders[c]) m_pSliders[c] = static_cast<CSliderUI*>(m_pm.FindControl(kSliderNames[c]));
    all = all && m_pSliders[c];
  }
  if (!all) OutputDebugStringW(L"GetAudioLightInfo control is NULL");
  return all;
}

int MusicWnd::GetSelectedGroup() {
  if (!FindControls()) return -1;
  for (int i = 0; i < kAudioStyles; ++i) {
    if (m_pTabs[i]->IsSelected()) return i;
  }
  return 0;
}

void MusicWnd::SetGroupSliders(int group) {
  if (!FindControls() || group < 0 || group >= kAudioStyles) return;
  for (int c = 0; c < 3; ++c) m_pSliders[c]->SetValue(m_Info.colors[group][c]);
}

void MusicWnd::OnWindowInit(TNotifyUI&) {
  for (const wchar_t* name : kSliderNames) {
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(name))) {
      slider->SetMinValue(0);
      slider->SetMaxValue(kAudioStyleMaxValue);
    }
  }
  const int style = m_Info.style < kAudioStyles ? m_Info.style : 0;
  if (auto* tab = static_cast<COptionUI*>(m_pm.FindControl(kTabNames[style]))) tab->Selected(true, true);
  SetGroupSliders(style);
  for (int i = 0; i < kAudioStyles; ++i) {
    if (CControlUI* edit = m_pm.FindControl(kNameEdits[i])) edit->SetText(m_Info.names[i].GetData());
  }
}

void MusicWnd::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  for (int k = 0; k < kAudioStyles; ++k) {
    if (name.CompareNoCase(kTabNames[k]) != 0) continue;
    if (!FindControls()) return;
    m_Info.style = static_cast<std::uint8_t>(k);
    SetGroupSliders(k);
    return;
  }
}

void MusicWnd::OnValueChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  for (int c = 0; c < 3; ++c) {
    if (name != kSliderNames[c]) continue;
    const int group = GetSelectedGroup();
    if (group < 0) return;
    const int value = static_cast<CSliderUI*>(msg.pSender)->GetValue();
    m_Info.colors[group][c] = static_cast<std::uint8_t>(std::clamp(value, 0, kAudioStyleMaxValue));
    return;
  }
}

void MusicWnd::OnGroupNameEdited(CControlUI* edit) {
  if (!edit) return;
  const CDuiString name = edit->GetName();
  for (int i = 0; i < kAudioStyles; ++i) {
    if (name != kNameEdits[i]) continue;
    CDuiString text = edit->GetText();
    if (text.IsEmpty()) {
      text = kDefaultNames[i];
      edit->SetText(text.GetData());
    }
    m_Info.names[i] = text;
    return;
  }
}

void MusicWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_KILLFOCUS) OnGroupNameEdited(msg.pSender);
  WindowImplBase::Notify(msg);
}

void MusicWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender == m_pCloseBtn) {
    Close(0);
  } else if (msg.pSender && msg.pSender->GetName() == L"okbtn") {
    Close(1);
  }
}

LRESULT MusicWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Closes this window only; the program goes on.
    Close(0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

// The window arms no timer itself; only timer 1 is ended here.
void MusicWnd::OnTimer(WPARAM) { ::KillTimer(m_hWnd, 1); }

LRESULT MusicWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_TIMER) {
    OnTimer(wParam);
  } else if (uMsg == WM_DPICHANGED) {
    ApplyDpiChange(wParam, lParam);
  } else if (uMsg == kMsgLanguageChanged && !platform::msg::IsExternalMessage()) {
    // The labels show language keys: painting again shows the new language.
    ShowTitle();
    if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
    m_pm.NeedUpdate();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  return 0;
}
