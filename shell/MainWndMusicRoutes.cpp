// The notifications of the music light and the colour picker: the music
// window's button, the music light's controls of the lighting panel, the
// audio-record program's colour sliders and the mouse's DPI stage colours.
#include <string>

#include "core/TextHelpers.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kRecordSliders[3] = {L"R_light_slider", L"G_light_slider", L"B_light_slider"};
const wchar_t* const kRecordLabels[3] = {L"R_light_label", L"G_light_label", L"B_light_label"};
const wchar_t* const kRecordLetters[3] = {L"R ", L"G ", L"B "};
const wchar_t* const kAudioEdits[3] = {L"deng_audioedit_R", L"deng_audioedit_G", L"deng_audioedit_B"};

bool Is(const CDuiString& name, const wchar_t* expected) { return name.CompareNoCase(expected) == 0; }

}  // namespace

void CMainWnd::OnAudioRecordSlider(int channel, int value) {
  if (channel < 0 || channel > 2) return;
  if (m_hAudioRecordWnd) {
    ::SendMessageW(m_hAudioRecordWnd, ShellMessages().audioRecord, audiorecord::kCommandRed + channel,
                   static_cast<LPARAM>(value));
  }
  if (CControlUI* label = Find(kRecordLabels[channel])) {
    label->SetText((kRecordLetters[channel] + std::to_wstring(value)).c_str());
  }
}

bool CMainWnd::RouteMusicAndColours(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (Is(name, L"music_setting_btn")) {
      ShowMusicLightWindow();
      return true;
    }
    if (Is(name, L"Close_bkColor_btn")) {
      OnAudioBackgroundOff();
      return true;
    }
    CDuiString prefix;
    int n = -1;
    if (SplitNameNumber(name, prefix, n) && Is(prefix, L"DPI_color_option_")) {
      ShowColourPicker(n);
      return true;
    }
    if (SplitNameNumber(name, prefix, n) && Is(prefix, L"audiocolor_option_")) {
      OnAudioPresetColor(n);
      return true;
    }
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && Is(name, L"light_combo_audiomodeSelect")) {
    OnAudioModeChanged();
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    if (Is(name, L"deng_7audiocolor_check")) {
      OnAudioModeChanged();
      return true;
    }
    if (Is(name, L"audio_BkColor_check") || Is(name, L"audio_FgColor_check")) {
      OnAudioTargetChanged();
      return true;
    }
  }
  if (msg.sType == DUI_MSGTYPE_COLORCHANGED && Is(name, L"deng_audioColor_Pallet")) {
    OnAudioPaletteColor();
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
    for (int c = 0; c < 3; ++c) {
      if (!Is(name, kAudioEdits[c])) continue;
      OnAudioColorEdit(c);
      return true;
    }
  }
  if (msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    for (int c = 0; c < 3; ++c) {
      if (!Is(name, kRecordSliders[c])) continue;
      OnAudioRecordSlider(c, static_cast<CProgressUI*>(msg.pSender)->GetValue());
      return true;
    }
  }
  return false;
}
