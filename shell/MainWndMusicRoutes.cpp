// The notifications of the music light and the colour picker: the music
// window's button, the audio-record program's colour sliders and the mouse's
// DPI stage colours.
#include <string>

#include "core/TextHelpers.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kRecordSliders[3] = {L"R_light_slider", L"G_light_slider", L"B_light_slider"};
const wchar_t* const kRecordLabels[3] = {L"R_light_label", L"G_light_label", L"B_light_label"};
const wchar_t* const kRecordLetters[3] = {L"R ", L"G ", L"B "};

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
    if (name.CompareNoCase(L"music_setting_btn") == 0) {
      ShowMusicLightWindow();
      return true;
    }
    CDuiString prefix;
    int stage = -1;
    if (SplitNameNumber(name, prefix, stage) && prefix.CompareNoCase(L"DPI_color_option_") == 0) {
      ShowColourPicker(stage);
      return true;
    }
  }
  if (msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    for (int c = 0; c < 3; ++c) {
      if (name.CompareNoCase(kRecordSliders[c]) != 0) continue;
      OnAudioRecordSlider(c, static_cast<CProgressUI*>(msg.pSender)->GetValue());
      return true;
    }
  }
  return false;
}
