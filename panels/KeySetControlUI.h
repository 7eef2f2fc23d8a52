// The key assignment panel of the keyboard and mouse pages
// ("KeySetControlItem"): what one key or button does. The page hands it the
// key's current and default record; the panel shows the current one in a
// function list and one page of inputs per function, and builds a record from
// the inputs again when the main window asks. Beyond the two records the
// controls are the state.
#pragma once

#include <vector>

#include "core/KeyAssignment.h"
#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

class CKeySetControlUI : public DuiLib::CHorizontalLayoutUI, public IKeySetPanel {
 public:
  // The function numbers: the user data of the function items and the page
  // numbers of the function pages.
  enum Function {
    kFunctionDefault = 0,
    kFunctionMouseButton = 1,
    kFunctionSwing = 2,
    kFunctionWheel = 3,
    kFunctionDpi = 4,
    kFunctionFire = 5,
    kFunctionKeyboard = 6,
    kFunctionMedia = 7,
    kFunctionSystem = 8,
    kFunctionMacro = 9,
    kFunctionGun = 10,
    kFunctionCombination = 11,
  };
  static constexpr int kRepeatCountItem = 4;  // the macro repeat item that takes a count

  CKeySetControlUI() = default;
  ~CKeySetControlUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // Set up by the device pages.
  void BindControls() override;
  // A keyboard offers neither DPI nor gun keys.
  void SetDeviceKind(int kind) override;
  // Whether the device kind has that function.
  bool IsOffered(int function) const;
  int GetDeviceKind() const { return m_nDeviceKind; }
  void SetOwnerWindow(HWND owner) override { m_hOwner = owner; }
  HWND GetOwnerWindow() const { return m_hOwner; }
  void FillMacroList(std::vector<DuiLib::CDuiString> names) override;
  void AddMacroName(const DuiLib::CDuiString& name);
  void RemoveMacroAt(int index);
  void RenameMacroAt(int index, const DuiLib::CDuiString& name);

  // The key being edited.
  void SetKeyAssignment(KeyAssignPair pair) override;
  void ShowDefaultAssignment();
  void ShowCurrentAssignment();
  void SetCurrentAssignment(KeyAssignment assignment) { m_Current = assignment; }
  // Builds the record the inputs describe and keeps it as the current one.
  KeyAssignPair GetKeyAssignment();
  void ShowKeyAssignment(KeyAssignment assignment);
  void ResetInputs();
  // A function just picked: its lists without a choice take their start
  // items (a macro list without macros stays empty).
  void PreselectInputs(int function);
  // Whether every list of the selected function has a choice: only then is
  // the record built from the inputs the one they show.
  bool IsAssignmentComplete();
  void ShowPanel(bool show) override;

  // The function list and pages.
  void SelectFunction(int item);
  int GetSelectedFunction();
  // The function number of an item, -1 when its user data is empty.
  int FunctionItemValue(int item);
  // The first item holding that function number, -1 when none.
  int FindFunctionItem(int function);
  void SelectFunctionTab(int function);
  int GetMacroOverMode();
  void ShowMacroCycle(bool show);
  bool IsMacroCycleShown();
  // Shows the translated name of a language key in the key name field.
  void SetKeyNameText(LPCTSTR key);
  // 0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Win; -1 clears all five.
  void SelectModifierCheck(int check);
  int GetModifierCheck();
  void EnableButtons(bool enabled);

  // Plain accessors of the inputs: a combo's selected item (-1 none), an
  // edit's number (text that is no number reads as 0).
  enum Input {
    kInputMouseKey,
    kInputSwingDirection,
    kInputWheelDirection,
    kInputDpi,
    kInputMedia,
    kInputSystem,
    kInputMacro,
    kInputMacroOver,
    kInputGun,
    kInputCombination,
    kInputComboCount,
  };
  enum NumberInput {
    kNumberSwingCount,
    kNumberSwingDelay,
    kNumberSwingSpeed,
    kNumberWheelCount,
    kNumberWheelDelay,
    kNumberWheelSpeed,
    kNumberFireInterval,
    kNumberFireCount,
    kNumberMacroCycle,
    kNumberCount,
  };
  void SelectInput(Input input, int item);
  int GetInput(Input input);
  void SetNumber(NumberInput input, int value);
  int GetNumber(NumberInput input);
  DuiLib::CDuiString GetKeyNameText();
  int GetMacroCount();

  const KeyAssignment& GetCurrent() const { return m_Current; }
  const KeyAssignment& GetDefault() const { return m_Default; }

 private:
  DuiLib::CComboUI* Combo(Input input) const;
  DuiLib::CEditUI* NumberEdit(NumberInput input) const;
  DuiLib::COptionUI* ModifierOption(int check);
  DuiLib::CControlUI* Find(LPCTSTR name);
  // Selects the row of a small table that has the record's codes; a record
  // found in no row leaves the list as it was.
  void SelectTableRow(Input input, const KeyAssignment* table, int count, const KeyAssignment& record);
  // The table row picked in a list, or the stored current record when none is.
  KeyAssignment TableRecord(Input input, const KeyAssignment* table, int count) const;
  // The number of an edit kept within lo..hi, written back when it was not.
  int ClampedNumber(NumberInput input, int lo, int hi);
  void ShowKeyboardRecord(const KeyAssignment& record, int& function);

  DuiLib::CControlUI* m_pLayout = nullptr;
  DuiLib::CComboUI* m_pFunctionCombo = nullptr;
  DuiLib::CTabLayoutUI* m_pFunctionTabs = nullptr;
  DuiLib::CControlUI* m_pDefaultButton = nullptr;
  DuiLib::CControlUI* m_pSaveButton = nullptr;
  DuiLib::CControlUI* m_pCancelButton = nullptr;
  DuiLib::CControlUI* m_pProfileSaveButton = nullptr;
  DuiLib::CComboUI* m_pCombos[kInputComboCount] = {};
  DuiLib::CEditUI* m_pNumbers[kNumberCount] = {};
  DuiLib::CEditUI* m_pKeyNameEdit = nullptr;
  DuiLib::CControlUI* m_pMacroCycleLayout = nullptr;

  KeyAssignment m_Current;
  KeyAssignment m_Default;
  HWND m_hOwner = nullptr;
  int m_nDeviceKind = 0;
};

DuiLib::CControlUI* CreateKeySetControlUI();
