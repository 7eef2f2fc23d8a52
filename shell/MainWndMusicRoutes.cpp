// The audio-record program's colour sliders: each value goes to the program
// and to the slider's label.
#include <string>

#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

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
