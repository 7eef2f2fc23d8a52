// Where each notification of the main window leads: per notification type a
// list of numbered-name prefixes and a list of names, each entry with the
// action it runs. Names are compared without regard to case unless an entry
// is marked exact. Every list is first-match.
#pragma once

#include <span>

#include "dui/UIString.h"

class CMainWnd;
namespace DuiLib {
class CControlUI;
}

struct PrefixRoute {
  const wchar_t* prefix;  // up to and including the name's last underscore
  void (*run)(CMainWnd& window, DuiLib::CControlUI* sender, int number);
};

struct NameRoute {
  const wchar_t* name;
  void (*run)(CMainWnd& window, DuiLib::CControlUI* sender);
  bool exact = false;
};

struct RouteList {
  std::span<const PrefixRoute> prefixes;
  std::span<const NameRoute> names;
};

namespace notifyroutes {

// The click list runs after the caption buttons (the dispatch's own).
extern const RouteList kClick;
extern const RouteList kSelectChanged;
extern const RouteList kItemSelect;
extern const RouteList kValueChanged;
extern const RouteList kMoveValueChanged;
extern const RouteList kColorChanged;
extern const RouteList kKillFocus;
// The key panel's combos and edits: a choice or an edit in one of them is
// taken into the selected key at once.
extern const std::span<const wchar_t* const> kCommitOnItemSelect;
extern const std::span<const wchar_t* const> kCommitOnKillFocus;

}  // namespace notifyroutes

// Runs the prefix entry of a name that splits at its last underscore, then
// the name entry; true when either ran.
bool RunRoutes(const RouteList& routes, CMainWnd& window, DuiLib::CControlUI* sender, const DuiLib::CDuiString& name);
bool IsNamed(std::span<const wchar_t* const> names, const DuiLib::CDuiString& name);
