// The mouse's recoil editor: guns, bullets, the pattern files and their
// transfer to the mouse. Each acts only when the current device is a mouse.
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/ShootControlUI.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

namespace {

// The recoil files' filter in the file dialogs' form.
constexpr wchar_t kShootFilter[] = L"Shoot Files(*.shoot)\0*.shoot;\0";

}  // namespace

CShootControlUI* CMainWnd::ShootPanel() {
  CMarluneMouseDevice* mouse = CurrentMouse();
  return mouse ? dynamic_cast<CShootControlUI*>(mouse->GetShootPanel()) : nullptr;
}

void CMainWnd::OnGunSelected(int n) {
  if (CShootControlUI* shoot = ShootPanel()) {
    shoot->SelectGun(n);
    shoot->LoadCurrentBullet();
  }
}

void CMainWnd::OnBulletSelected(int n) {
  if (CShootControlUI* shoot = ShootPanel()) shoot->SelectBullet(n);
}

void CMainWnd::StepBullet(bool next) {
  CShootControlUI* shoot = ShootPanel();
  if (!shoot) return;
  if (next) {
    shoot->SelectNextBullet();
  } else {
    shoot->SelectPreviousBullet();
  }
}

// A direction is part of the bullet as its moves and delay are: saved at
// once, so what "Save to mouse" sends is what the page shows.
void CMainWnd::OnBulletXDirection() {
  if (CShootControlUI* shoot = ShootPanel()) {
    shoot->UpdateXDirectionText();
    shoot->SaveCurrentBullet();
  }
}

void CMainWnd::OnBulletYDirection() {
  if (CShootControlUI* shoot = ShootPanel()) {
    shoot->UpdateYDirectionText();
    shoot->SaveCurrentBullet();
  }
}

void CMainWnd::SaveBullet() {
  if (CShootControlUI* shoot = ShootPanel()) shoot->SaveCurrentBullet();
}

void CMainWnd::ResetGun() {
  if (CShootControlUI* shoot = ShootPanel()) shoot->ResetCurrentGun();
}

void CMainWnd::SendRecoilPatterns() {
  if (CMarluneMouseDevice* mouse = CurrentMouse()) mouse->SendShootData();
}

void CMainWnd::ImportShootData() {
  if (!ShootPanel()) return;
  CDuiString path;
  if (!PickOpenFile(kShootFilter, m_hWnd, path, 1) || path.IsEmpty()) return;
  // The chooser's modal loop may have outlived the mouse.
  if (CShootControlUI* shoot = ShootPanel()) shoot->ImportFile(path);
}

void CMainWnd::ExportShootData() {
  if (!ShootPanel()) return;
  CDuiString path;
  if (!PickSaveFile(kShootFilter, m_hWnd, path, 1) || path.IsEmpty()) return;
  if (CShootControlUI* shoot = ShootPanel()) shoot->ExportFile(path);
}
