// The mouse and keyboard setting handlers: the mouse's DPI stages, polling
// rate and pointer options, the keyboard's polling rate, repeat and key
// option flags. Each reads the value from the page's control, shows it
// where the page needs it, writes it into the page's record, saves the
// profile and, for what the device holds, sends the profile block. Each acts
// only when the current device is a page of its kind.
#include <string>

#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

namespace {

constexpr int kStages = 5;
constexpr int kSecondDpiMin = 200;
constexpr int kSecondDpiMax = 6500;

bool IsStage(int n) { return n >= 0 && n < kStages; }

// The stage list grown to hold stage n.
std::vector<DpiStage> StagesWith(const CMarluneMouseDevice& page, int n) {
  std::vector<DpiStage> list = page.GetDpiStages();
  if (list.size() < static_cast<std::size_t>(n) + 1) list.resize(static_cast<std::size_t>(n) + 1);
  return list;
}

void ChangeSystem(CMarluneMouseDevice& page, const std::function<void(MouseSystemSettings&)>& change) {
  MouseSystemSettings s = page.GetSystemStages();
  change(s);
  page.SetSystemStages(s);
  page.SaveProfileData();
}

CSliderUI* SliderOf(CControlUI* control) {
  return control ? static_cast<CSliderUI*>(control->GetInterface(L"Slider")) : nullptr;
}

CDuiString Numbered(const wchar_t* prefix, int n) { return CDuiString((prefix + std::to_wstring(n)).c_str()); }

}  // namespace

CMarluneMouseDevice* CMainWnd::CurrentMouse() {
  CMarluneUSBDevice* device = GetCurrentDevice();
  return device && device->GetDeviceKind() == kDeviceMouse ? dynamic_cast<CMarluneMouseDevice*>(device) : nullptr;
}

void CMainWnd::OnDpiStageEnableChanged(int n) {
  CMarluneMouseDevice* page = CurrentMouse();
  if (!page || !IsStage(n)) return;
  const int enabled = page->IsDpiStageEnabled(n);
  page->SetDpiStageEnabled(n, enabled);
  std::vector<DpiStage> list = StagesWith(*page, n);
  list[static_cast<std::size_t>(n)].enabled = static_cast<std::uint8_t>(enabled);
  page->SetDpiStages(list);
  page->SaveProfileData();
  SendProfileBlock(page);
}

void CMainWnd::OnDpiStageSelected(int n) {
  CMarluneMouseDevice* page = CurrentMouse();
  if (!page || !IsStage(n)) return;
  page->SelectDpiStage(n);
  std::vector<DpiStage> list = StagesWith(*page, kStages - 1);
  for (int s = 0; s < kStages; ++s) {
    const int v = page->GetDpiSliderValue(s);
    page->SetDpiStageValue(s, v);
    list[static_cast<std::size_t>(s)].dpiX = static_cast<std::uint16_t>(v);
  }
  page->SetDpiStages(list);
  page->SaveProfileData();
  SendProfileBlock(page);
}

void CMainWnd::SetDpiStage(int n, int value) {
  CMarluneMouseDevice* page = CurrentMouse();
  page->SetDpiStageValue(n, value);
  std::vector<DpiStage> list = StagesWith(*page, n);
  list[static_cast<std::size_t>(n)].dpiX = static_cast<std::uint16_t>(value);
  page->SetDpiStages(list);
  page->SaveProfileData();
  SendProfileBlock(page);
}

void CMainWnd::OnDpiSliderChanged(int n) {
  if (CMarluneMouseDevice* page = CurrentMouse(); page && IsStage(n)) SetDpiStage(n, page->GetDpiSliderValue(n));
}

void CMainWnd::OnDpiSliderMoving(int n) {
  // While dragging the stage only shows its value; the end of the drag stores and sends it.
  CMarluneMouseDevice* page = CurrentMouse();
  if (page && IsStage(n)) page->SetDpiStageValue(n, page->GetDpiSliderValue(n));
}

void CMainWnd::OnDpiEditDone(int n) {
  if (CMarluneMouseDevice* page = CurrentMouse(); page && IsStage(n)) SetDpiStage(n, page->GetDpiEditValue(n));
}

void CMainWnd::OnSecondDpiSliderMoving(int n) {
  CSliderUI* slider = SliderOf(Find(Numbered(L"drumo_DPI_slider_", n)));
  CControlUI* edit = Find(Numbered(L"drumo_DPI_edit_", n));
  if (slider && edit) edit->SetText(std::to_wstring(slider->GetValue()).c_str());
}

void CMainWnd::OnSecondDpiEditDone(int n) {
  CControlUI* edit = Find(Numbered(L"drumo_DPI_edit_", n));
  if (!edit) return;
  int v = WideToInt(edit->GetText().GetData());
  v = v < kSecondDpiMin ? kSecondDpiMin : v > kSecondDpiMax ? kSecondDpiMax : v;
  edit->SetText(std::to_wstring(v).c_str());
  if (CSliderUI* slider = SliderOf(Find(Numbered(L"drumo_DPI_slider_", n)))) slider->SetValue(v);
}

void CMainWnd::OnPollingRateSelected(int n) {
  // Both kinds store n as the control's name gives it.
  if (CMarluneMouseDevice* mouse = CurrentMouse()) {
    mouse->SetPollingRateOption(n);
    ChangeSystem(*mouse, [n](MouseSystemSettings& s) { s.reportRate = static_cast<std::uint16_t>(n); });
    SendProfileBlock(mouse);
  } else if (CurrentKeyboard()) {
    ChangeKeyboardOptions(
        [n](CMarluneKeyboardDevice& keyboard, KeyboardSystemSettings& o) {
          keyboard.SetPollingRateOption(n);
          o.pollingRate = static_cast<std::uint16_t>(n);
        },
        true);
  }
}

void CMainWnd::ChangeKeyboardOptions(
    const std::function<void(CMarluneKeyboardDevice&, KeyboardSystemSettings&)>& change, bool send) {
  CMarluneKeyboardDevice* keyboard = CurrentKeyboard();
  if (!keyboard) return;
  KeyboardSystemSettings options = keyboard->GetKeyOptions();
  change(*keyboard, options);
  keyboard->SetKeyOptions(options);
  keyboard->SaveProfileData();
  if (send) SendProfileBlock(keyboard);
}

void CMainWnd::OnRepeatDelaySelected(int n) {
  ChangeKeyboardOptions(
      [n](CMarluneKeyboardDevice& keyboard, KeyboardSystemSettings& o) {
        keyboard.SetRepeatDelayOption(n);
        o.repeatDelay = static_cast<std::uint16_t>(n);
      },
      false);
}

void CMainWnd::OnRepeatRateChanged() {
  ChangeKeyboardOptions(
      [](CMarluneKeyboardDevice& keyboard, KeyboardSystemSettings& o) {
        o.repeat = static_cast<std::uint16_t>(keyboard.GetRepeatRate());
      },
      false);
}

void CMainWnd::OnWinLockChanged() {
  ChangeKeyboardOptions([](CMarluneKeyboardDevice& keyboard,
                           KeyboardSystemSettings& o) { o.winFlag = keyboard.IsWinLockOption() ? 1 : 0; },
                        true);
}

void CMainWnd::OnWFlagChanged() {
  ChangeKeyboardOptions(
      [](CMarluneKeyboardDevice& keyboard, KeyboardSystemSettings& o) { o.wFlag = keyboard.IsWFlagOption() ? 1 : 0; },
      true);
}

void CMainWnd::OnSixKeyChanged() {
  ChangeKeyboardOptions([](CMarluneKeyboardDevice& keyboard,
                           KeyboardSystemSettings& o) { o.key6Flag = keyboard.IsSixKeyOption() ? 1 : 0; },
                        true);
}

void CMainWnd::ClearRepeatTestInput() {
  if (CMarluneKeyboardDevice* keyboard = CurrentKeyboard()) keyboard->ClearRepeatTestInput();
}

void CMainWnd::OnPointerPrecisionChanged() {
  if (CMarluneMouseDevice* page = CurrentMouse()) {
    const int precision = page->GetPointerPrecision();
    ChangeSystem(*page,
                 [precision](MouseSystemSettings& s) { s.pointerPrecision = static_cast<std::uint16_t>(precision); });
  }
}

void CMainWnd::OnScrollPageChanged() {
  CMarluneMouseDevice* page = CurrentMouse();
  if (!page) return;
  const int speed = page->GetScrollSpeed();
  const int paged = page->GetScrollPage() ? 1 : 0;
  page->SetScrollSettings(paged, speed);
  ChangeSystem(*page, [paged, speed](MouseSystemSettings& s) {
    s.scrollPage = static_cast<std::uint16_t>(paged);
    s.wheelScrollLines = static_cast<std::uint16_t>(speed);
  });
}

void CMainWnd::OnPointerSpeedChanged() {
  if (CMarluneMouseDevice* page = CurrentMouse()) {
    const int speed = page->GetPointerSpeed();
    ChangeSystem(*page, [speed](MouseSystemSettings& s) { s.mouseSpeed = static_cast<std::uint16_t>(speed); });
  }
}

void CMainWnd::OnScrollSpeedChanged() {
  CMarluneMouseDevice* page = CurrentMouse();
  if (!page) return;
  // Moving the lines slider turns page scrolling off.
  const int speed = page->GetScrollSpeed();
  page->SetScrollSettings(0, speed);
  ChangeSystem(*page, [speed](MouseSystemSettings& s) {
    s.scrollPage = 0;
    s.wheelScrollLines = static_cast<std::uint16_t>(speed);
  });
}

void CMainWnd::OnDoubleClickChanged() {
  if (CMarluneMouseDevice* page = CurrentMouse()) {
    const int time = page->GetDoubleClickSpeed();
    ChangeSystem(*page, [time](MouseSystemSettings& s) { s.doubleClickTime = static_cast<std::uint16_t>(time); });
  }
}

void CMainWnd::OnMouseOptionTab(int n) {
  if (CMarluneMouseDevice* page = CurrentMouse()) page->SelectOptionTab(n);
}
