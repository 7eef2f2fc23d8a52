// Recording: the key and mouse events the key-capture hook reports become
// rows of the action list, appended, inserted before or after the selected
// row, or put into the selected row in place of its key or button. Each
// handler works out the delay of the row before the new one in the
// recording's delay mode.
#include <algorithm>

#include "core/KeyCodeTables.h"
#include "core/ProfiledataJson.h"
#include "panels/MacroControlUI.h"
#include "panels/MacroStore.h"
#include "core/TextHelpers.h"
#include "dui/UIWindow.h"
#include "platform/sync/sync.h"
#include "platform/hook/capture.h"

using namespace DuiLib;

namespace {

constexpr UINT kScrollDelayMs = 50;
constexpr int kMemories = 4;  // append, before, after, replace
constexpr UINT kLeftDown = 0x0201;
constexpr UINT kLeftUp = 0x0202;
constexpr UINT kXDown = 0x020B;
constexpr UINT kXUp = 0x020C;

// What each handler let through last, shared by the keyboard's and the
// mouse's panels (there is one hook).
struct KeyMemory {
  DWORD scan = 0;
  DWORD extended = 0;
};
// One slot for each way of placing an event, so a key seen while appending does not count as a
// repeat while replacing. A zeroed slot means no key is held.
KeyMemory g_keys[kMemories];
UINT g_mouse[kMemories] = {};

enum Memory { kAppendMemory = 0, kBeforeMemory = 1, kAfterMemory = 2, kReplaceMemory = 3 };

// The delay starts as the text "0"; PlaceRecorded sets the real one once the row is in the list.
Json::Value NewEvent(bool down, int button, int type) {
  Json::Value e(Json::objectValue);
  e["Action"] = down ? "down" : "up";
  e["Button"] = button;
  e["Type"] = type;
  e["Delay"] = "0";
  return e;
}

}  // namespace

// The memories are globals and outlive a recording. Without this reset, a key whose up was never
// reported would have its next down dropped as a repeat.
void CMacroControlUI::ForgetRepeats() {
  for (KeyMemory& k : g_keys) k = KeyMemory{};
  for (UINT& m : g_mouse) m = 0;
}

bool CMacroControlUI::KeyToEvent(WPARAM wParam, LPARAM lParam, int memory, Json::Value* out) {
  const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (!record) return false;
  const KBDLLHOOKSTRUCT key = *record;
  const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
  const DWORD extended = key.flags & LLKHF_EXTENDED;
  KeyMemory& seen = g_keys[memory];
  if (down) {
    // The auto-repeated downs of a held key.
    if (key.scanCode == seen.scan && extended == seen.extended) return false;
    seen = KeyMemory{key.scanCode, extended};
  } else if (key.scanCode == seen.scan && extended == seen.extended) {
    // The up of the remembered key empties the slot, so pressing it again is a new down. An up of
    // another key leaves the slot alone, and ups themselves are not dropped as repeats.
    seen = KeyMemory{};
  }
  // The table is searched by one byte. Without this test 0x21D would be cut to 0x1D and found as a
  // different key.
  if (key.scanCode > 0xFF) return false;
  const int row = FindKeyRowByScanCode(static_cast<std::uint8_t>(key.scanCode), static_cast<std::uint8_t>(extended));
  if (row < 0) return false;
  const KeyAssignment& k = KeyCodeTable[row];
  // A row with both codes is recorded by code2, with type 10; code1 with type 9 is used only when
  // code2 is 0.
  if (k.code2 != 0) {
    *out = NewEvent(down, k.code2, 10);
  } else if (k.code1 != 0) {
    *out = NewEvent(down, k.code1, 9);
  } else {
    return false;
  }
  return true;
}

bool CMacroControlUI::MouseToEvent(WPARAM wParam, LPARAM lParam, int memory, Json::Value* out) {
  const auto* record = reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam);
  if (!record) return false;
  const MOUSEHOOKSTRUCTEX mouse = *record;
  const UINT message = static_cast<UINT>(wParam);
  int row = -1;
  // Both X buttons send the same two messages, so the high word of mouseData tells them apart and
  // the table row is fixed here: 0x020C with button 2 gives row 7. The other messages are looked
  // up in rows 0 to 5.
  if (message == kXDown || message == kXUp) {
    const WORD which = HIWORD(mouse.mouseData);
    if (which == 2) row = message == kXDown ? 6 : 7;
    else if (which == 1) row = message == kXDown ? 8 : 9;
    else return false;
  } else {
    for (int i = 0; i < 6 && row < 0; ++i) row = MouseActionTable[i].code == message ? i : -1;
    if (row < 0) return false;
  }
  // Two clicks of one button alternate down and up and so pass; the same message twice running
  // does not.
  if (message == g_mouse[memory]) return false;
  g_mouse[memory] = message;
  // The click that stops the recording is not recorded.
  if (message == kLeftDown || message == kLeftUp) {
    CControlUI* stop = Find(L"macro_btn_stopredio");
    if (stop && m_pManager) {
      // The control's position counts from the window and the hook's point from the screen, so the
      // rectangle is moved by the window's corner before they are compared.
      RECT r = stop->GetPos();
      RECT window{};
      if (::GetWindowRect(m_pManager->GetPaintWindow(), &window)) OffsetRect(&r, window.left, window.top);
      if (PtInRect(&r, mouse.pt)) return false;
    }
  }
  // The top bit of downType marks a press and the low seven bits are the event's type: 0x81 would
  // be a down of type 1.
  const MouseAction& a = MouseActionTable[row];
  *out = NewEvent((a.downType & 0x80) != 0, a.button, a.downType & 0x7F);
  return true;
}

// A row's delay is the wait after it, so a new event settles the delay of the row before it. With
// measured delays, events appended at ticks 1000 and 1120 leave 120 in the first row and 0 in the
// second. A full list, or an insert with no row selected, changes nothing.
void CMacroControlUI::PlaceRecorded(const Json::Value& event, Place place) {
  CVirtualListUI* list = ActionList();
  if (!list || list->GetCount() >= macros::kMaxRows) return;
  const int sel = list->GetCurSel();
  if (place != Place::kAppend && sel < 0) return;
  // The delays below are set on the rows' data: what the rows show is in it first.
  list->KeepRows();
  int at = 0;
  switch (place) {
    case Place::kAppend:
      at = list->GetCount();
      InsertRow(at, RowFor(event));
      break;
    case Place::kBefore:
      at = sel;
      InsertRow(at, RowFor(event));
      // The row that was selected has moved down by one and is selected again, so the next event
      // lands between this one and it. With row 3 selected, the first event goes to 3 and the
      // second to 4.
      list->SelectItemActivate(sel + 1);
      break;
    case Place::kAfter:
      at = sel + 1;
      InsertRow(at, RowFor(event));
      break;
  }
  int d = 0;
  if (m_MacroRedioTime == 1) {
    const DWORD now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps to 0. A longer pause is cut
    // to kMaxDelay.
    d = static_cast<int>(std::min<DWORD>(now - m_dwLastTick, macros::kMaxDelay));
    m_dwLastTick = now;
  } else if (m_MacroRedioTime == 2) {
    d = m_nFixedDelay;
  }
  // The appended row is already counted here, hence more than 1. For an insert before, sel still
  // holds the index from before the insertion.
  const bool hasBefore = place == Place::kAfter || (place == Place::kAppend ? list->GetCount() > 1 : sel > 0);
  if (!hasBefore) {
    SetRowDelay(at, 0);
  } else {
    SetRowDelay(at, m_MacroRedioTime == 2 ? m_nFixedDelay : 0);
    // Until a first event has been placed, the row before keeps its own delay, because no recorded
    // event marks when that wait began.
    if (m_nPreviousRow) {
      // Appending to 5 rows makes the count 6, so the row before the new one is 4.
      const int before = place == Place::kAppend ? list->GetCount() - 2 : place == Place::kBefore ? sel - 1 : sel;
      SetRowDelay(before, d);
    }
  }
  m_nPreviousRow = 1;
  if (place == Place::kAppend) list->SelectItemActivate(list->GetCount() - 1);
  // Selecting the new row makes the next event follow it, which keeps a run of inserted events in
  // the order they came.
  if (place == Place::kAfter) list->SelectItemActivate(sel + 1);
  if (m_pManager) m_pManager->SetTimer(this, kScrollTimer, kScrollDelayMs);
}

void CMacroControlUI::ReplaceSelected(const Json::Value& recorded) {
  CVirtualListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || sel >= static_cast<int>(m_Rows.size())) return;
  list->KeepRows();
  ActionRow& row = m_Rows[static_cast<size_t>(sel)];
  Json::Value event = ParseEvent(Utf8ToDuiString(row.event));
  // A row whose text does not parse has no action to keep, so it takes the recorded one and a
  // delay of "0".
  if (event.isNull()) event = NewEvent(profjson::Text(profjson::Get(recorded, "Action")) == "down", 0, 0);
  event["Button"] = recorded["Button"];
  event["Type"] = recorded["Type"];
  // The action and the delay stay as the row has them.
  row.event = RowFor(event).event;
  list->RefreshRow(sel);
}

void CMacroControlUI::OnRecordKeyEvent(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  // A dropped event does not reach PlaceRecorded and leaves m_dwLastTick alone, so the repeats of
  // a held key do not shorten the measured time until its up.
  if (KeyToEvent(wParam, lParam, kAppendMemory, &e)) PlaceRecorded(e, Place::kAppend);
}

void CMacroControlUI::OnInsertKeyEventBefore(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  if (KeyToEvent(wParam, lParam, kBeforeMemory, &e)) PlaceRecorded(e, Place::kBefore);
}

void CMacroControlUI::OnInsertKeyEventAfter(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  if (KeyToEvent(wParam, lParam, kAfterMemory, &e)) PlaceRecorded(e, Place::kAfter);
}

void CMacroControlUI::OnReplaceKeyEvent(WPARAM wParam, LPARAM lParam) {
  CListUI* list = ActionList();
  // Tested before KeyToEvent, so that an event with no row to go into does not change the repeat
  // memory.
  if (!list || list->GetCurSel() < 0) return;
  Json::Value e;
  if (KeyToEvent(wParam, lParam, kReplaceMemory, &e)) ReplaceSelected(e);
}

void CMacroControlUI::OnRecordMouseEvent(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  if (MouseToEvent(wParam, lParam, kAppendMemory, &e)) PlaceRecorded(e, Place::kAppend);
}

void CMacroControlUI::OnInsertMouseEventBefore(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  if (MouseToEvent(wParam, lParam, kBeforeMemory, &e)) PlaceRecorded(e, Place::kBefore);
}

void CMacroControlUI::OnInsertMouseEventAfter(WPARAM wParam, LPARAM lParam) {
  Json::Value e;
  if (MouseToEvent(wParam, lParam, kAfterMemory, &e)) PlaceRecorded(e, Place::kAfter);
}

void CMacroControlUI::OnReplaceMouseEvent(WPARAM wParam, LPARAM lParam) {
  CListUI* list = ActionList();
  if (!list || list->GetCurSel() < 0) return;
  Json::Value e;
  if (MouseToEvent(wParam, lParam, kReplaceMemory, &e)) ReplaceSelected(e);
}
