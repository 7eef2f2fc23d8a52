// The recoil pattern panel as the mouse page drives it. The panel sits above
// the page and implements this; the page finds it by its item name and asks
// the control for the interface by its name.
#pragma once

#include <json/json.h>

#include "dui/UIString.h"

// "ShootControlItem": the recoil patterns of the four guns.
class IShootPanel {
 public:
  static constexpr const wchar_t* kInterface = L"ShootPanel";

  // Folders of the user's and of the default pattern files (ending in "\").
  virtual void SetUserFolder(const DuiLib::CDuiString& folder) = 0;
  virtual void SetDefaultFolder(const DuiLib::CDuiString& folder) = 0;
  virtual void InitControls() = 0;
  virtual void SelectGun(int gun) = 0;
  virtual void SelectBullet(int bullet) = 0;
  // A gun's pattern file in the user's folder as the editor last read or
  // wrote it (null: none), read again only once it changed.
  virtual Json::Value Pattern(int gun) = 0;

 protected:
  ~IShootPanel() = default;
};
