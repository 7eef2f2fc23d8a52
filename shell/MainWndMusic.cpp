// The music light of the main window: the link to the audio-record program
// (its start and stop commands, the selected style's colour, the spectra and
// the external colour it sends), the audio light styles in "AudioFile.json"
// with the music-light window that edits them, and the device list for the
// "WorkTool" window.
#include <signal.h>

#include <cstring>

#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "shell/FileBackup.h"
#include "shell/MainWnd.h"
#include "shell/MusicWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

// Upper limit on how long the main window waits for the audio-record program to take a style
// colour.
constexpr UINT kStyleSendTimeoutMs = 1500;
constexpr int kMusicWidth = 369;
constexpr int kMusicHeight = 276;
const wchar_t* const kWorkToolCaption = L"WorkTool";

// Compares the address of the model entry, so every kind that ModelOfKind maps to the keyboard
// model counts as a keyboard.
bool IsKeyboardKind(int kind) { return ModelOfKind(kind) == &kKeyboardModel; }
bool IsMouseKind(int kind) { return ModelOfKind(kind) == &kMouseModel; }

// The "Device" object of a document; null when there is none.
Json::Value DeviceMember(const Json::Value& document) {
  // JsonCpp allows a lookup by name only on an object or null value, so an array or plain value
  // has to be turned away before the lookup.
  if (!document.isObject()) return Json::Value();
  const Json::Value& device = document["Device"];
  return device.isObject() ? device : Json::Value();
}

}  // namespace

HWND CMainWnd::FindAudioRecordWindow() { return FindWindowW(audiorecord::kWindowClass, audiorecord::kWindowCaption); }

// Looks the window up afresh and announces this window first, then switches colour on and starts.
// When the program is not running the stored handle becomes null, which turns later sends into
// no-ops.
void CMainWnd::StartAudioHelper() {
  m_hAudioRecordWnd = FindAudioRecordWindow();
  if (!m_hAudioRecordWnd) return;
  const UINT message = ShellMessages().audioRecord;
  // Other processes reach this window by its id on the bus.
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandHello,
                 static_cast<LPARAM>(platform::bus::WindowId(m_hWnd)));
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandColorOn, 0);
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandStart, 0);
}

// Undoes the start sequence in reverse order: stop, colour off, goodbye. The window is searched
// again because the program may have ended or restarted since the link was made.
void CMainWnd::StopAudioHelper() {
  m_hAudioRecordWnd = FindAudioRecordWindow();
  if (!m_hAudioRecordWnd) return;
  const UINT message = ShellMessages().audioRecord;
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandStop, 0);
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandColorOff, 0);
  ::SendMessageW(m_hAudioRecordWnd, message, audiorecord::kCommandGoodbye, 0);
}

// Does nothing while no audio-record window is linked. The block is a local that must live until
// the send returns, which holds because the call is synchronous; the timeout keeps a hung receiver
// from freezing this window for good.
void CMainWnd::SendAudioLightInfo(AudioLightInfo info) {
  if (!m_hAudioRecordWnd) return;
  auto block = audiolink::StyleColorBlock(info);
  COPYDATASTRUCT cds{audiorecord::kStyleColorKind, static_cast<DWORD>(block.size()), block.data()};
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(m_hAudioRecordWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
                        reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK, kStyleSendTimeoutMs, &result);
  DebugOutput(L"2222222222");
}

// Prefers the user's "Device" object and falls back to the default file when it is absent or not
// an object. The default is then written to the user's file, and the resulting style goes to the
// audio-record program if it is linked.
void CMainWnd::LoadAudioFileAtStart() {
  const std::wstring user = (GetUserDataFolder() + L"AudioFile.json").GetData();
  m_AudioDocument = DeviceMember(m_JsonHelper.LoadJsonFile(user));
  SetAudioFilePath(user.c_str());
  if (m_AudioDocument.isNull()) {
    const Json::Value defaults = m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"AudioFile.json").GetData());
    m_AudioDocument = DeviceMember(defaults);
    // Without a default there is nothing to seed the user's file with.
    if (!m_AudioDocument.isNull()) WriteJsonDeviceMember(m_AudioDocument, user.c_str());
  }
  SendAudioLightInfo(LoadAudioLightInfo());
}

// Parses the document in memory, not the file, and refreshes the cached style as well as returning
// it.
AudioLightInfo CMainWnd::LoadAudioLightInfo() {
  m_AudioLightInfo = ReadAudioLightInfo(m_AudioDocument);
  return m_AudioLightInfo;
}

// Changes only the cached style and the document in memory; WriteAudioFile must follow for the
// change to reach the disk.
void CMainWnd::SaveAudioLightInfo(AudioLightInfo info) {
  m_AudioLightInfo = info;
  WriteAudioLightInfo(m_AudioDocument, info);
}

bool CMainWnd::WriteAudioFile() { return WriteJsonDeviceMember(m_AudioDocument, m_strAudioFilePath); }

bool CMainWnd::WriteJsonDeviceMember(const Json::Value& value, const CDuiString& path) {
  if (path.IsEmpty()) return false;
  const std::wstring file = path.GetData();
  // The file is read again and only its "Device" member replaced, so its other members survive the
  // write.
  Json::Value document = m_JsonHelper.LoadJsonFile(file);
  if (!document.isObject()) {
    // Content that is not an object is about to be replaced, so it has to be kept aside first; if
    // that fails, nothing is written.
    if (!KeepUnreadableFile(file, L"audio styles")) return false;
    document = Json::Value(Json::objectValue);
  }
  document["Device"] = value;
  return m_JsonHelper.WriteJsonFile(file, document) == 1;
}

// An empty path is ignored, so a path once set cannot be cleared by accident.
void CMainWnd::SetAudioFilePath(const CDuiString& path) {
  if (!path.IsEmpty()) m_strAudioFilePath = path;
}

void CMainWnd::ResetAudioFile() {
  const Json::Value defaults = m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"AudioFile.json").GetData());
  // Checked before anything is touched, so a missing default leaves both the file and the styles
  // in memory alone.
  if (!defaults.isObject()) {
    DebugOutput(L"audio styles: no default file to reset to; the styles stay as they are");
    return;
  }
  const std::wstring user = m_strAudioFilePath.GetData();
  // Unlike WriteJsonDeviceMember this replaces the whole file. The styles in memory are reset
  // below even when the file could not be written.
  if (!user.empty() && KeepUnreadableFile(user, L"audio styles")) m_JsonHelper.WriteJsonFile(user, defaults);
  m_AudioDocument = DeviceMember(defaults);
  LoadAudioLightInfo();
}

void CMainWnd::ShowMusicLightWindow() {
  // The modal loop goes on dispatching messages, so this can be called again while the window is
  // open; the handle, set until the loop ends, stops a second one.
  if (m_hMusicWnd) return;
  MusicWnd music;
  // Shown by its modal loop, once it holds the styles and is centred.
  if (!music.Create(m_hWnd, L"  ", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, kMusicWidth, kMusicHeight)) return;
  music.SetDPI(m_nDpi);
  AudioLightInfo info = LoadAudioLightInfo();
  m_hMusicWnd = music.GetHWND();
  music.SetAudioLightInfo(info);
  music.CenterWindow();
  // Only a result of 1 takes over the edits: they are sent, put into the document and then
  // written, in that order, since the file is written from the document. Any other result drops
  // them.
  if (music.ShowModal() == 1) {
    info = music.GetAudioLightInfo();
    SendAudioLightInfo(info);
    SaveAudioLightInfo(info);
    WriteAudioFile();
  }
  // Must be cleared on both outcomes, or the window could not be opened again.
  m_hMusicWnd = nullptr;
}

CMarluneUSBDevice* CMainWnd::CurrentKeyboardPage() {
  const int index = m_nCurrentKeyboardIndex;
  // An index outside the list, such as -1, gives null, and callers take that as nothing to feed.
  if (index < 0 || index >= static_cast<int>(m_KeyboardPages.size())) return nullptr;
  return m_KeyboardPages[index];
}

CMarluneUSBDevice* CMainWnd::CurrentMousePage() {
  const int index = m_nCurrentTab;
  if (index < 0 || index >= static_cast<int>(m_MousePages.size())) return nullptr;
  return m_MousePages[index];
}

// Turns one received spectrum into band levels for the keyboard and mouse pages. The levels are
// updated on each spectrum, but a page is fed only on every third one, which limits the traffic to
// it.
void CMainWnd::OnMusicSpectrum() {
  ++m_nKeyboardFrames;
  ++m_nMouseFrames;
  std::int64_t diff[audiorecord::kSpectrumValues];
  audiolink::TakeSpectrumDiff(m_Spectrum, m_PrevSpectrum, diff);
  std::int32_t levels[audiorecord::kSpectrumValues] = {};
  for (const DeviceIdentity& entry : m_DeviceTable.Snapshot()) {
    // Table rows not in use are skipped, so without an active device of a kind its levels stay as
    // they were.
    if (entry.inUse != 1) continue;
    if (IsKeyboardKind(entry.deviceKind)) {
      audiolink::UpdateBandLevels(diff, m_KeyboardLevels, audiolink::kKeyboardBands);
      std::memcpy(levels, m_KeyboardLevels, sizeof(m_KeyboardLevels));
      // The counter goes 1, 2, 3: the first two spectra only update the levels, the third is fed
      // and sets it back to 0. It is reset even when there is no current page.
      if (m_nKeyboardFrames > 2) {
        if (CMarluneUSBDevice* page = CurrentKeyboardPage())
          page->FeedAudioLevels(levels, audiorecord::kSpectrumValues);
        m_nKeyboardFrames = 0;
      }
    } else if (IsMouseKind(entry.deviceKind)) {
      audiolink::UpdateBandLevels(diff, m_MouseLevels, audiolink::kMouseBands);
      std::memcpy(levels, m_MouseLevels, sizeof(m_MouseLevels));
      if (m_nMouseFrames > 2) {
        if (CMarluneUSBDevice* page = CurrentMousePage()) page->FeedAudioLevels(levels, audiorecord::kSpectrumValues);
        m_nMouseFrames = 0;
      }
    }
  }
}

void CMainWnd::OnMusicBytes() {
  // The external colour goes to the current keyboard page alone; mouse pages do not receive it.
  if (CMarluneUSBDevice* page = CurrentKeyboardPage()) {
    page->SetExternalColor(m_ExternalColor, audiorecord::kExternalColorValues);
  }
}

void CMainWnd::SendDeviceListToWorkTool() {
  // Found by caption only, whatever its window class; without such a window nothing is built or
  // sent.
  const HWND tool = FindWindowW(nullptr, kWorkToolCaption);
  if (!tool) return;
  const auto& rows = DeviceOptionTable();
  // The receiver may read the block only during the message, so a synchronous send is needed while
  // this local still exists.
  auto block = audiolink::WorkToolBlock(rows.data(), static_cast<int>(rows.size()));
  COPYDATASTRUCT cds{audiolink::kWorkToolKind, static_cast<DWORD>(block.size()), block.data()};
  ::SendMessageW(tool, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&cds));
}

// The sender is known by the bus's peer credentials, never by what it puts
// in the message.
bool CMainWnd::IsFromAudioRecordProcess() {
  const pid_t sender = platform::bus::CurrentSource().pid;
  // No sending process is known, so the message cannot be matched to the program.
  if (sender <= 0) return false;
  const pid_t linked = platform::bus::ProcessOf(m_hAudioRecordWnd);
  // Signal 0 delivers nothing and only tests that the process exists. While the linked process
  // lives it alone is accepted, and a second copy of the program is refused.
  if (linked > 0 && ::kill(linked, 0) == 0) return linked == sender;
  // Started after this program, or again: the audio-record window there now.
  if (platform::bus::ProcessOf(m_hAudioSourceWnd) != sender) m_hAudioSourceWnd = FindAudioRecordWindow();
  // The sender must own the audio-record window found now. For example, with linked process 4100
  // gone and a message from 4200, the search runs again, and the link moves only if that window
  // belongs to 4200.
  if (platform::bus::ProcessOf(m_hAudioSourceWnd) != sender) return false;
  // It joined on its own: the style colour and the stop commands go to it too.
  m_hAudioRecordWnd = m_hAudioSourceWnd;
  return true;
}
