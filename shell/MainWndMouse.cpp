// The mouse page's own controls: each DPI stage, polling-rate and pointer
// change is written into the page's records and the profile file, and the
// settings the mouse holds are sent in its profile block; the recoil editor's
// guns, bullets and buttons. Each acts on the current device only when it is
// a mouse page.
#include <cwchar>

#include "devices/MarluneMouseDevice.h"
#include "panels/ShootControlUI.h"
#include "platform/gtk/file_dialog.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

namespace {

// The recoil files' filter in the file dialogs' form.
constexpr wchar_t kShootFilter[] = L"Shoot Files(*.shoot)\0*.shoot;\0\0";

// The n of "<prefix>n" (exact prefix, digits only); -1 otherwise.
int Numbered(const CDuiString& name, const wchar_t* prefix) {
  // The name must be longer than the prefix, so a bare "DPI_slider_" gives -1 and "DPI_slider_3"
  // gives 3.
  const std::size_t n = std::wcslen(prefix);
  if (static_cast<std::size_t>(name.GetLength()) <= n || std::wcsncmp(name.GetData(), prefix, n) != 0) return -1;
  int v = 0;
  for (const wchar_t* p = name.GetData() + n; *p; ++p) {
    // The bound is tested before the next digit is added: at most 1000 is multiplied by ten, so
    // the result cannot pass 10009 and the int never overflows. "10010" is refused at its last
    // digit, when v is already 1001.
    if (*p < L'0' || *p > L'9' || v > 1000) return -1;
    v = v * 10 + (*p - L'0');
  }
  return v;
}

// Stage numbers in control names run from 0 to 4; a higher one matches no stage branch in
// RouteMouse.
constexpr int kStages = 5;

// The stage list grown to hold stage n.
std::vector<DpiStage> StagesWith(CMarluneMouseDevice& page, int n) {
  // This is a local list, so a caller's edit counts only once it is handed back through
  // SetDpiStages. With two stages stored and n = 3 it grows to four entries, which makes index 3
  // valid; a longer list is never cut. n must not be negative.
  std::vector<DpiStage> list = page.GetDpiStages();
  if (list.size() < static_cast<std::size_t>(n) + 1) list.resize(static_cast<std::size_t>(n) + 1);
  return list;
}

}  // namespace

// Null when there is no current device or it is of another kind. The kind test is what makes the
// downcast valid, so it has to come first.
CMarluneMouseDevice* CMainWnd::CurrentMouse() {
  CMarluneUSBDevice* device = GetCurrentDevice();
  return device && device->GetDeviceKind() == kDeviceMouse ? static_cast<CMarluneMouseDevice*>(device) : nullptr;
}

// Picks the action by notification type, then by the sender's name, and returns true when the name
// was taken here. Most branches return true even with no mouse page and then change nothing; false
// means that no branch claimed the notification.
bool CMainWnd::RouteMouse(TNotifyUI& msg) {
  const CDuiString name = msg.pSender->GetName();
  const CDuiString& type = msg.sType;
  // May be null. The send, setStage and system lambdas below use it unchecked, so each branch has
  // to test page before calling one of them.
  CMarluneMouseDevice* page = CurrentMouse();
  // Stores the profile before sending it, so the records must already hold the new value when this
  // is called.
  auto send = [&] {
    page->SaveProfileData();
    page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
  };
  // One path for slider and edit field: the stage's shown value, then its record, then save and
  // send. n must already be checked against kStages, because it indexes the list.
  auto setStage = [&](int n, int value) {
    page->SetDpiStageValue(n, value);
    std::vector<DpiStage> list = StagesWith(*page, n);
    list[static_cast<std::size_t>(n)].dpiX = static_cast<std::uint16_t>(value);
    page->SetDpiStages(list);
    send();
  };
  // Reads the whole settings record, lets the caller change its own fields and writes it back, so
  // the other fields keep their values. It saves but does not send; a branch whose setting must
  // reach the mouse sends for itself.
  auto system = [&](auto change) {
    MouseSystemSettings s = page->GetSystemStages();
    change(s);
    page->SetSystemStages(s);
    page->SaveProfileData();
  };
  // Null without a mouse page, so the recoil branches need to test only this pointer.
  CShootControlUI* shoot = page ? page->GetShootPanel() : nullptr;

  // An option of a group reports its own selection and, when another one is
  // chosen, its clearing: the choice is the one that is selected.
  auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  // False also for a sender that is not an option at all.
  const bool chosen = option && option->IsSelected();
  int n = -1;
  if (type == L"selectchanged") {
    // Here both selecting and clearing count, so chosen is not consulted: the check's present
    // state is read from the page and stored as the stage's enabled flag.
    if ((n = Numbered(name, L"DPI_enable_check_")) >= 0 && n < kStages) {
      if (!page) return true;
      const int enabled = page->IsDpiStageEnabled(n);
      page->SetDpiStageEnabled(n, enabled);
      std::vector<DpiStage> list = StagesWith(*page, n);
      list[static_cast<std::size_t>(n)].enabled = static_cast<std::uint8_t>(enabled);
      page->SetDpiStages(list);
      send();
    } else if ((n = Numbered(name, L"DPI_select_check_")) >= 0 && n < kStages) {
      if (!page) return true;
      page->SelectDpiStage(n);
      // Asking for the last index guarantees at least five entries, so the loop can write each of
      // them. All five sliders are read again, not just the selected stage's.
      std::vector<DpiStage> list = StagesWith(*page, kStages - 1);
      for (int s = 0; s < kStages; ++s) {
        const int v = page->GetDpiSliderValue(s);
        page->SetDpiStageValue(s, v);
        list[static_cast<std::size_t>(s)].dpiX = static_cast<std::uint16_t>(v);
      }
      page->SetDpiStages(list);
      send();
    } else if ((n = Numbered(name, L"polling_rate_option_")) >= 0 && page) {
      // Without this test, the option being cleared would store its own number too and could
      // overwrite the new choice.
      if (!chosen) return true;
      page->SetPollingRateOption(n);
      // The record keeps the option's number as it stands in the name: "polling_rate_option_2"
      // stores 2.
      system([&](MouseSystemSettings& s) { s.reportRate = static_cast<std::uint16_t>(n); });
      page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
    } else if (name == L"pointer_precision_check") {
      if (page) system([&](MouseSystemSettings& s) { s.pointerPrecision = page->GetPointerPrecision(); });
    } else if (name == L"scrolls_page_check") {
      if (!page) return true;
      // Both values are read before anything is written, so the page and the record get the same
      // pair.
      const int speed = page->GetScrollSpeed(), paged = page->GetScrollPage() ? 1 : 0;
      page->SetScrollSettings(paged, speed);
      system([&](MouseSystemSettings& s) {
        s.scrollPage = static_cast<std::uint16_t>(paged);
        s.wheelScrollLines = static_cast<std::uint16_t>(speed);
      });
    } else if ((n = Numbered(name, L"shoot_gun_op_")) >= 0) {
      if (shoot && chosen) {
        // The gun is switched first, so that the bullet loaded next belongs to the new gun.
        shoot->SelectGun(n);
        shoot->LoadCurrentBullet();
      }
    } else if ((n = Numbered(name, L"bullet_op_")) >= 0) {
      if (shoot && chosen) shoot->SelectBullet(n);
    } else if (name == L"bullet_x_check") {
      if (shoot) shoot->UpdateXDirectionText();
    } else if (name == L"bullet_y_check") {
      if (shoot) shoot->UpdateYDirectionText();
    } else {
      return false;
    }
    return true;
  }
  if (type == L"valuechanged" || type == L"movevaluechanged") {
    const bool moving = type == L"movevaluechanged";
    if ((n = Numbered(name, L"DPI_slider_")) >= 0 && n < kStages) {
      if (!page) return true;
      // While dragging the stage only shows its value; the end of the drag stores and sends it.
      if (moving) page->SetDpiStageValue(n, page->GetDpiSliderValue(n));
      else setStage(n, page->GetDpiSliderValue(n));
    } else if (moving) {
      // Of the sliders handled here only the DPI ones follow a drag; the others act on the final
      // "valuechanged".
      return false;
    } else if (name == L"pointer_speed_slider") {
      if (page)
        system([&](MouseSystemSettings& s) { s.mouseSpeed = static_cast<std::uint16_t>(page->GetPointerSpeed()); });
    } else if (name == L"scroll_speed_slider") {
      if (!page) return true;
      const int speed = page->GetScrollSpeed();
      // Moving the line-count slider also turns page scrolling off, in the page and in the record
      // alike.
      page->SetScrollSettings(0, speed);
      system([&](MouseSystemSettings& s) {
        s.scrollPage = 0;
        s.wheelScrollLines = static_cast<std::uint16_t>(speed);
      });
    } else if (name == L"double_click_slider") {
      if (page)
        system([&](MouseSystemSettings& s) {
          s.doubleClickTime = static_cast<std::uint16_t>(page->GetDoubleClickSpeed());
        });
    } else {
      return false;
    }
    return true;
  }
  if (type == L"killfocus") {
    if ((n = Numbered(name, L"DPI_edit_")) >= 0 && n < kStages) {
      // A typed value takes effect when the field loses focus, and is then stored and sent as at
      // the end of a slider drag.
      if (page) setStage(n, page->GetDpiEditValue(n));
    } else if (name == L"bullet_x_eidt" || name == L"bullet_y_eidt" || name == L"bullet_delay_eidt") {
      // Leaving any one of the three fields saves the whole current bullet.
      if (shoot) shoot->SaveCurrentBullet();
    } else {
      return false;
    }
    return true;
  }
  if (type == L"click") {
    if (name == L"bullet_selected_next" || name == L"bullet_selected_prev") {
      if (shoot) name == L"bullet_selected_next" ? shoot->SelectNextBullet() : shoot->SelectPreviousBullet();
    } else if (name == L"shootdate_reset_btn") {
      if (shoot) shoot->ResetCurrentGun();
    } else if (name == L"shootdate_save_btn") {
      if (page) page->SendShootData();
    } else if (name == L"shootdate_import_btn" || name == L"shootdate_export_btn") {
      if (!shoot) return true;
      const bool import = name == L"shootdate_import_btn";
      std::wstring path;
      // The filter contains embedded nulls, so its length is given explicitly; built from the
      // pointer alone, the view would end after "Shoot Files(*.shoot)". The minus one drops only
      // the literal's implicit terminator and keeps the two written nulls.
      const std::wstring_view filter(kShootFilter, sizeof kShootFilter / sizeof kShootFilter[0] - 1);
      const bool picked = import ? platform::ShowOpenFileDialog(m_hWnd, filter, &path)
                                 : platform::ShowSaveFileDialog(m_hWnd, filter, &path);
      // A cancelled dialog or an empty path leaves the recoil data untouched, yet the click still
      // counts as handled.
      if (picked && !path.empty()) import ? shoot->ImportFile(path.c_str()) : shoot->ExportFile(path.c_str());
    } else {
      return false;
    }
    return true;
  }
  return false;
}
