// Builds control trees from skin XML:
//   <Window size="800,572" caption="0,0,0,30" ...>
//     <Font id="0" name="..." size="12" bold="true" default="true"/>
//     <Default name="Button" value="textcolor=&quot;#FF000000&quot;"/>
//     <Style name="big" value="font=&quot;1&quot;"/>
//     <VerticalLayout> <Button name="ok" text="OK" style="big"/> ... </VerticalLayout>
//   </Window>
// Element names are toolkit classes ("Button"), classes registered with the
// control factory as "C" + element + "UI", or what the builder callback makes.
#pragma once

#include <functional>
#include <map>

#include "dui/UIControl.h"

namespace DuiLib {

class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

using CreateClass = CControlUI* (*)();

// Creation functions by class name (compared without case).
class CControlFactory {
 public:
  static CControlFactory* GetInstance();
  CControlUI* CreateControl(CDuiString strClassName);
  void RegistControl(CDuiString strClassName, CreateClass pFunc);
  void Release() {}

 private:
  CControlFactory();
  std::map<CDuiString, CreateClass> m_mapControl;
};

class CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();

  // xml: a resource id of the resource manager ("XML_MAIN"), a file under the
  // resource path ("XML\\a.xml"), or XML text starting with "<".
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // Builds again from the document already loaded.
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  void SetInstance(HINSTANCE instance) {}
  // Why the last Create returned nothing.
  CDuiString GetLastErrorMessage() const { return m_sError; }

  // Creates a control of a toolkit class by element name; null when unknown.
  static CControlUI* CreateBuiltin(LPCTSTR pstrClass);

 private:
  struct Doc;
  Doc* m_pDoc = nullptr;
  IDialogBuilderCallback* m_pCallback = nullptr;
  CDuiString m_sError;
};

}  // namespace DuiLib
