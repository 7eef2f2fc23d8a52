/*
 * Finds the voice changer's child controls by name on first use, keeps them, and sets or reads
 * them for the page. Setting the switch also enables or disables the option layout, while the
 * chosen voice is held as a number from 0 to 4, 0 meaning none.
 */
#include "panels/MagicControlUI.h"

#include <string>

#include "panels/EnableTree.h"

using namespace DuiLib;

CControlUI* CreateMagicControlUI() { return new CMagicControlUI(); }

CMagicControlUI::~CMagicControlUI() = default;

LPCTSTR CMagicControlUI::GetClass() const { return L"MagicControlUI"; }

LPVOID CMagicControlUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, IMagicPanel::kInterface) == 0) return static_cast<IMagicPanel*>(this);
  return CHorizontalLayoutUI::GetInterface(name);
}

CControlUI* CMagicControlUI::Child(CControlUI*& cache, LPCTSTR name) {
  // Only a hit is remembered, so a child looked up too early is searched for again on the next
  // call.
  if (!cache && m_pManager) cache = m_pManager->FindSubControlByName(this, name);
  return cache;
}

COptionUI* CMagicControlUI::EnableOption() {
  CControlUI* c = Child(m_pEnable, L"magic_enable_option");
  return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

bool CMagicControlUI::IsMagicEnabled() {
  COptionUI* option = EnableOption();
  return option && option->IsSelected();
}

void CMagicControlUI::SetMagicEnabled(bool on) {
  COptionUI* option = EnableOption();
  if (!option) return;
  option->Selected(on, false);
  SetLayoutEnabled(on);
}

void CMagicControlUI::SetLayoutEnabled(bool enabled) {
  SetTreeEnabled(Child(m_pLayout, L"magic_option_layout"), enabled);
}

void CMagicControlUI::SelectVoice(int voice) {
  COptionUI* options[kVoiceCount] = {};
  for (int v = 1; v <= kVoiceCount; ++v) {
    std::wstring name = L"magic_option_" + std::to_wstring(v);
    CControlUI* c = Child(m_pVoices[v - 1], name.c_str());
    options[v - 1] = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    if (options[v - 1]) options[v - 1]->Selected(false, false);
  }
  // A number outside 0 to 4 becomes 0: 3 ticks the third option, 7 leaves all four cleared.
  m_nVoice = voice >= 0 && voice <= kVoiceCount ? voice : 0;
  if (m_nVoice >= 1 && options[m_nVoice - 1]) options[m_nVoice - 1]->Selected(true, false);
}
