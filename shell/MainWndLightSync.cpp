// The light-sync thread of the main window: while a page takes part, it steps
// the shared effect and writes its colour into the LED colours of every page
// whose light-sync flag is set; each page's LED-frame timer sends them on.
#include "core/LightEngine.h"
#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "shell/MainWnd.h"

namespace {

constexpr DWORD kPassWaitMs = 1;
constexpr DWORD kIdleWaitMs = 1000;

bool TakesPart(CMarluneUSBDevice* page) {
  CDeviceCommandChannel& channel = page->GetCommandChannel();
  return channel.IsOpen() && channel.IsLightSync();
}

}  // namespace

void CMainWnd::SetLightSyncSettings(const LightSyncSettings& settings) { m_LightSyncSettings.Set(settings); }

LightSyncSettings CMainWnd::GetLightSyncSettings() const { return m_LightSyncSettings.Get(); }

void CMainWnd::StartLightSyncThread() {
  if (m_LightSyncThread.IsRunning()) return;
  m_LightSyncThread.Start([this](HANDLE stop) { LightSyncThread(stop); }, L"light sync");
}

void CMainWnd::LightSyncThread(HANDLE stopEvent) {
  m_LightSyncEffect.Begin(GetTickCount());
  while (!platform::StopRequested(stopEvent, kPassWaitMs)) {
    if (!IsLightSyncActive()) {
      // Nobody takes part: look again in a second, unless told to stop.
      if (platform::StopRequested(stopEvent, kIdleWaitMs)) break;
      continue;
    }
    RunLightSyncPass(GetTickCount());
  }
  DebugOutput(L"同步灯光线程设定退出");
}

bool CMainWnd::IsLightSyncActive() {
  std::lock_guard<std::mutex> hold(m_PageListLock);
  for (auto* list : {&m_MousePages, &m_KeyboardPages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *list) {
      if (TakesPart(page)) return true;
    }
  }
  return false;
}

void CMainWnd::RunLightSyncPass(DWORD now) {
  const LightSyncSettings s = m_LightSyncSettings.Get();
  if (!m_LightSyncEffect.PassDue(s, now)) return;
  switch (s.type) {
    case kSyncBreathing:
      SyncLightBreathingStep();
      break;
    case kSyncStatic:
      SyncLightStatic();
      break;
    case kSyncBlink:
      SyncLightBlinkStep();
      break;
    case kSyncColourCycle:
      SyncLightColourCycleStep();
      break;
    case kSyncOff:
      SyncLightOff();
      break;
    default:
      break;
  }
}

void CMainWnd::SyncLightBreathingStep() {
  const SyncColour c = m_LightSyncEffect.Breathing(m_LightSyncSettings.Get());
  SetSyncColourAll(c.red, c.green, c.blue, c.level);
}

void CMainWnd::SyncLightStatic() {
  const SyncColour c = m_LightSyncEffect.Static(m_LightSyncSettings.Get());
  SetSyncColourAll(c.red, c.green, c.blue, c.level);
}

void CMainWnd::SyncLightBlinkStep() {
  const SyncColour c = m_LightSyncEffect.Blink(m_LightSyncSettings.Get(), GetTickCount());
  SetSyncColourAll(c.red, c.green, c.blue, c.level);
}

void CMainWnd::SyncLightColourCycleStep() {
  const SyncColour c = m_LightSyncEffect.ColourCycle(m_LightSyncSettings.Get());
  SetSyncColourAll(c.red, c.green, c.blue, c.level);
}

void CMainWnd::SyncLightOff() {
  const SyncColour c = CLightSyncEffect::Off();
  SetSyncColourAll(c.red, c.green, c.blue, c.level);
}

void CMainWnd::SetSyncColourAll(BYTE red, BYTE green, BYTE blue, BYTE level) {
  const DWORD colour = light::PackLed(red, green, blue, level);
  // Pages that are not attached keep the colour until their next frame.
  std::lock_guard<std::mutex> hold(m_PageListLock);
  for (auto* list : {&m_MousePages, &m_MousePadPages, &m_HeadsetPages, &m_KeyboardPages}) {
    for (CMarluneUSBDevice* page : *list) {
      if (!page->GetCommandChannel().IsLightSync()) continue;
      for (int i = 0, n = page->GetLightCount(); i < n; ++i) page->SetLedColor(i, colour);
    }
  }
}
