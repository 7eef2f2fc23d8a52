// The action side of the macro panel: rows built from events, loading and
// writing macro files, moving, deleting and inserting rows, and the
// recording look.
#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/KeyCodeTables.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "panels/MacroControlUI.h"
#include "panels/MacroEventText.h"
#include "panels/MacroStore.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/sync/sync.h"

using namespace DuiLib;

namespace {

constexpr int kRowHeight = 30;
constexpr int kDelayEditHeight = 25;
constexpr UINT kDelayChars = 6;
constexpr DWORD kDelayBackground = 0x444444;
// Both counts are added to the row's index before the move and give the row that must stay in
// view. A row going up from 10 to 9 asks for row 15, one going down from 10 to 11 asks for row 17:
// six rows past the new place either way.
constexpr int kUpVisibleRows = 5;
constexpr int kDownVisibleRows = 7;

constexpr const wchar_t* kKeyboardStyle = L"macro_label_keyboard_style";
constexpr const wchar_t* kMouseStyle = L"macro_label_mouse_style";
constexpr const wchar_t* kDownStyle = L"macro_label_down_style";
constexpr const wchar_t* kUpStyle = L"macro_label_up_style";
constexpr const wchar_t* kTextStyle = L"macro_label_text_style";

// Values of an event's "Type". FillRow also knows 2 and 3, as mouse events whose action label
// stays blank, but they need no name here.
enum EventType { kMouseButton = 1, kHorizontalMove = 4, kVerticalMove = 5, kModifier = 9, kKey = 10 };

// The language key naming an event's key or button; empty when no row matches.
std::wstring NameKeyOf(long long type, long long button, bool down) {
  // The first 8 rows of the key table are matched on code1 and the rest on code2, with the other
  // code required to be 0, so a modifier and a key that share a number cannot be mixed up.
  if (type == kKey) {
    for (int i = 8; i < kKeyCodeTableCount; ++i) {
      const KeyAssignment& k = KeyCodeTable[i];
      if (k.type == 0x20 && k.code1 == 0 && k.code2 == button) return KeyCodeNameTable[i];
    }
  } else if (type == kModifier) {
    for (int i = 0; i < 8; ++i) {
      const KeyAssignment& k = KeyCodeTable[i];
      if (k.type == 0x20 && k.code2 == 0 && k.code1 == button) return KeyCodeNameTable[i];
    }
  } else if (type == kMouseButton) {
    for (int i = 0; i < 10; ++i) {
      if (MouseActionTable[i].button == button) return MouseActionNameTable[i];
    }
  } else if (type == kHorizontalMove || type == kVerticalMove) {
    // Bit 7 carries the direction and the low bits the type, as in the table: a horizontal move
    // that is down looks for 0x84, one that is up for 0x04. The button number is not compared,
    // because for a move it holds the distance.
    const int wanted = ((down ? 1 : 0) << 7) | static_cast<int>(type);
    for (int i = 10; i < 14; ++i) {
      if (MouseActionTable[i].downType == wanted) return MouseActionNameTable[i];
    }
  }
  return {};
}

// "Delay" as text: a number is taken as its decimal text.
std::wstring DelayText(const Json::Value& event) {
  const Json::Value* d = profjson::Get(event, "Delay");
  if (!d) return {};
  if (d->isString()) return Utf8ToWide(d->asCString());
  if (d->isIntegral()) return std::to_wstring(d->asLargestInt());
  return {};
}

// The delay a row shows: out of the edit's range shows its top.
int ShownDelay(const Json::Value& event) {
  // Both ends of the range lead to the maximum: a negative delay shows as kMaxDelay too, not as 0.
  // FillRow can therefore put the result into the edit without checking it again.
  const long long v = macros::DecimalPrefix(DelayText(event));
  return v < 0 || v >= macros::kMaxDelay ? macros::kMaxDelay : static_cast<int>(v);
}

// The text a row keeps of its event: compact, as a macro of thousands of rows
// keeps thousands of them.
std::string EventText(const Json::Value& event) {
  // Writer and stream are built once and shared by all calls, which saves setting them up for each
  // row of a long macro. Two threads must not be in here at the same time.
  static const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  static std::ostringstream out;
  // Emptying the text and clearing the state flags are separate steps in a string stream. Without
  // the first, each event would come out behind all the earlier ones.
  out.str(std::string());
  out.clear();
  writer->write(event, &out);
  return out.str();
}

// Gives a null value for empty text, text that does not parse and JSON that is not an object, so
// callers need a single isNull test before they use the members.
Json::Value ParseUtf8Event(const std::string& utf8) {
  if (utf8.empty()) return Json::Value();
  static const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Json::Value event;
  std::string errors;
  if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &event, &errors) || !event.isObject())
    return Json::Value();
  return event;
}

// A null style leaves the control as it is; FillRow passes one for event types that are neither
// keyboard nor mouse.
void ApplyStyle(CControlUI* c, const wchar_t* style) {
  if (c && style) c->SetAttribute(L"style", style);
}

}  // namespace

Json::Value CMacroControlUI::ParseEvent(const CDuiString& text) { return ParseUtf8Event(WideToUtf8(text.str())); }

Json::Value CMacroControlUI::RowEvent(CControlUI* row) { return row ? ParseEvent(row->GetUserData()) : Json::Value(); }

// The edit is found by its place, child 2, as NewRow adds it. A null row, a control that is no
// container or a row with fewer than three children gives null.
CEditUI* CMacroControlUI::RowDelayEdit(CControlUI* row) {
  auto* container = row ? static_cast<CContainerUI*>(row->GetInterface(L"Container")) : nullptr;
  CControlUI* edit = container && container->GetCount() > 2 ? container->GetItemAt(2) : nullptr;
  return edit ? static_cast<CEditUI*>(edit->GetInterface(L"Edit")) : nullptr;
}

// The order of the children is a contract: name label, action label, delay edit. FillRow, ShowRow
// and RowDelayEdit reach them by index 0, 1 and 2, so a new child belongs behind these three.
CListContainerElementUI* CMacroControlUI::NewRow() {
  auto* row = new CListContainerElementUI();
  row->SetName(L"macro_action");
  row->SetChildVAlign(DT_VCENTER);
  row->SetFixedHeight(kRowHeight);
  row->SetManager(m_pManager, nullptr, false);
  row->Add(new CLabelUI());
  row->Add(new CLabelUI());
  row->Add(new CEditUI());
  return row;
}

// Fills the three children from one event. Any "Action" other than "down" takes the up look. For
// the two move types the action label shows the number from "Button" instead, so an event of type
// 4 with button 12 reads "12".
void CMacroControlUI::FillRow(CListContainerElementUI* row, const Json::Value& event) {
  CControlUI* name = row->GetItemAt(0);
  CControlUI* action = row->GetItemAt(1);
  CEditUI* delay = RowDelayEdit(row);
  const long long button = profjson::Int(event, "Button");
  const long long type = profjson::Int(event, "Type");
  const bool down = profjson::Text(profjson::Get(event, "Action")) == "down";
  const bool keyboard = type == kKey || type == kModifier;
  const bool mouse = type == kMouseButton || type == kHorizontalMove || type == kVerticalMove || type == 2 || type == 3;
  ApplyStyle(name, keyboard ? kKeyboardStyle : mouse ? kMouseStyle : nullptr);
  // NameKeyOf returns a language key and not the words themselves, so the label has to treat its
  // text as a resource.
  name->SetResourceText(true);
  name->SetText(NameKeyOf(type, button, down).c_str());
  ApplyStyle(action, down ? kDownStyle : kUpStyle);
  if (type == kHorizontalMove || type == kVerticalMove) {
    // Replaces the down or up style set just above. The distance is plain text, so resource lookup
    // is switched off for it.
    ApplyStyle(action, kTextStyle);
    action->SetResourceText(false);
    action->SetText(std::to_wstring(button).c_str());
  } else if (type == 2 || type == 3) {
    ApplyStyle(action, kTextStyle);
    action->SetResourceText(false);
    action->SetText(L"");
  }
  if (delay) {
    delay->SetName(L"macro_delay");
    ApplyStyle(delay, kTextStyle);
    delay->SetBkColor(kDelayBackground);
    delay->SetFixedHeight(kDelayEditHeight);
    delay->SetMaxChar(kDelayChars);
    delay->SetNumberOnly(true);
    delay->SetMinValue(0);
    delay->SetMaxValue(macros::kMaxDelay);
    delay->SetText(std::to_wstring(ShownDelay(event)).c_str());
  }
}

// The row comes without content. ShowRow fills it, and can later fill the same control again for
// another index.
CControlUI* CMacroControlUI::CreateRow() { return NewRow(); }

// Puts m_Rows[index] into a row control that may have shown another action before. KeepRow is the
// way back. An index outside m_Rows leaves the control untouched.
void CMacroControlUI::ShowRow(CControlUI* control, int index) {
  auto* row = static_cast<CListContainerElementUI*>(control->GetInterface(L"ListContainerElement"));
  if (!row || index < 0 || index >= static_cast<int>(m_Rows.size()) || row->GetCount() < 3) return;
  const ActionRow& data = m_Rows[static_cast<size_t>(index)];
  // New labels: a label keeps what the style of the row it showed before set.
  row->RemoveAt(1);
  // The action label went first, so index 0 still meant the name label. The edit now stands at 0
  // until the two inserts push it back to 2, where RowDelayEdit looks for it.
  row->RemoveAt(0);
  row->AddAt(new CLabelUI(), 0);
  row->AddAt(new CLabelUI(), 1);
  const Json::Value event = ParseUtf8Event(data.event);
  // An event that cannot be read is drawn from an empty object, so FillRow never has to deal with
  // a null value.
  FillRow(row, event.isNull() ? Json::Value(Json::objectValue) : event);
  row->SetUserData(Utf8ToDuiString(data.event));
  // A kept delay wins over the one FillRow took from the event, so a number typed but not yet
  // saved comes back with its row. Rows fresh from a file have hasDelay false and keep FillRow's
  // number.
  if (CEditUI* edit = RowDelayEdit(row); edit && data.hasDelay) edit->SetText(Utf8ToDuiString(data.delay));
}

// Stores the edit's text as typed, without a range check, and leaves the event's own "Delay"
// alone. The two are brought together in WriteMacroFile.
void CMacroControlUI::KeepRow(CControlUI* row, int index) {
  if (index < 0 || index >= static_cast<int>(m_Rows.size())) return;
  ActionRow& data = m_Rows[static_cast<size_t>(index)];
  data.event = WideToUtf8(row->GetUserData().str());
  if (CEditUI* edit = RowDelayEdit(row)) {
    data.delay = WideToUtf8(edit->GetText().str());
    data.hasDelay = true;
  }
}

CMacroControlUI::ActionRow CMacroControlUI::RowFor(const Json::Value& event) {
  return ActionRow{EventText(event), std::to_string(ShownDelay(event)), true};
}

// m_Rows grows before the list is told, because the list's rows are filled from m_Rows by index.
// Both use the clamped position, so an index past the end appends in both.
void CMacroControlUI::InsertRow(int at, const ActionRow& row) {
  at = std::clamp(at, 0, static_cast<int>(m_Rows.size()));
  m_Rows.insert(m_Rows.begin() + at, row);
  if (CVirtualListUI* list = ActionList()) list->InsertRows(at);
}

// Writes the delay into the event text and into the kept delay. Changing just the event would have
// no visible effect, since ShowRow prefers the kept text. An unreadable event is replaced by an
// object that holds the delay alone.
void CMacroControlUI::SetRowDelay(int index, int delay) {
  if (index < 0 || index >= static_cast<int>(m_Rows.size())) return;
  ActionRow& row = m_Rows[static_cast<size_t>(index)];
  Json::Value event = ParseUtf8Event(row.event);
  if (!event.isObject()) event = Json::Value(Json::objectValue);
  event["Delay"] = std::to_string(delay);
  row.event = EventText(event);
  row.delay = std::to_string(delay);
  row.hasDelay = true;
  if (CVirtualListUI* list = ActionList()) list->RefreshRow(index);
}

// Replaces all rows with those of the file, dropping edits that were not saved. The quick way cuts
// the text into events without building a document; if the split fails, the file is parsed as a
// whole. The result is 1 in every case, even without a list.
int CMacroControlUI::LoadMacroFile(const CDuiString& path) {
  CVirtualListUI* list = ActionList();
  if (!list) return 1;
  m_Rows.clear();
  list->ResetRows(0);
  // Every row the file holds: inserts have no row limit, so a saved macro
  // may be longer than a recording can make it. The rows keep the text of
  // their events; each is read when its row is shown.
  std::vector<std::string_view> texts;
  const std::string text = m_Json.readjsonFile(path.str());
  const std::string native = platform::NativePath(path.str());
  // Without a slash rfind gives npos, and adding 1 wraps it to 0, the start of the text. The guid
  // is the file name less its last four characters: "m/77.abc" has its name at 2 and gives "77". A
  // name of four characters or fewer gives an empty guid.
  const size_t name = native.rfind('/') + 1;
  m_HeldGuid = native.size() > name + 4 ? native.substr(name, native.size() - name - 4) : std::string();
  // Cleared before reading, so a file that neither way can use does not leave the previous macro's
  // text under the new guid.
  m_HeldMacro.clear();
  // The pieces are views into text, which has to stay alive and unchanged until each has been
  // copied into its row.
  if (macros::SplitEventTexts(text, &texts)) {
    m_HeldMacro = text;
    m_Rows.reserve(texts.size());
    for (std::string_view t : texts) m_Rows.push_back(ActionRow{std::string(t), std::string(), false});
  } else {
    const Json::Value doc = m_Json.LoadJsonFile(path.str());
    const Json::Value* events = profjson::Get(doc, "Events");
    if (events && events->isArray()) m_HeldMacro = CJsonFileHelper::StyledText(doc);
    const unsigned n = profjson::Size(events);
    m_Rows.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
      // Entries that are not objects are skipped, so a row's index can be lower than its place in
      // the file.
      const Json::Value& e = (*events)[i];
      if (!e.isObject()) continue;
      m_Rows.push_back(ActionRow{EventText(e), std::string(), false});
    }
  }
  // Comes after m_Rows is complete, as the count given here has to match the rows ShowRow can
  // serve.
  list->ResetRows(static_cast<int>(m_Rows.size()));
  return 1;
}

void CMacroControlUI::SaveSelectedMacro() {
  const std::string guid = SelectedGuid();
  if (GetSelectedMacroIndex() >= 0 && !guid.empty()) WriteMacroFile(macros::MacroPath(m_strFolder, guid).c_str());
}

void CMacroControlUI::OnSaveMacro() { SaveSelectedMacro(); }

// Builds the file from the selected list item and m_Rows, merging each kept delay into its event
// on the way. It does nothing without a selected macro that has a valid guid.
void CMacroControlUI::WriteMacroFile(const CDuiString& path) {
  CListUI* names = NameList();
  const int sel = GetSelectedMacroIndex();
  const std::string guid = SelectedGuid();
  if (!names || sel < 0 || guid.empty()) return;
  Json::Value doc(Json::objectValue);
  doc["MacroName"] = WideToUtf8(names->GetItemAt(sel)->GetText().str());
  doc["Guid"] = guid;
  CVirtualListUI* list = ActionList();
  // Text typed into rows on screen is still in their edits; it has to reach m_Rows before the loop
  // reads them.
  if (list) list->KeepRows();
  for (ActionRow& row : m_Rows) {
    Json::Value event = ParseUtf8Event(row.event);
    // A row without a kept delay takes the event's own, an edit that was emptied counts as 0, and
    // any other text is read as a number. The clamp below then holds the result between 0 and
    // kMaxDelay.
    const std::wstring text = !row.hasDelay       ? std::to_wstring(ShownDelay(event))
                              : row.delay.empty() ? std::wstring(L"0")
                                                  : Utf8ToWide(row.delay.c_str());
    const long long v = std::clamp<long long>(macros::DecimalPrefix(text), 0, macros::kMaxDelay);
    const std::string delay = std::to_string(v);
    row.delay = delay;
    row.hasDelay = true;
    // A row whose event cannot be read is left out; the others are written.
    if (event.isNull()) continue;
    const Json::Value* was = profjson::Get(event, "Delay");
    // The event is turned into text again just when its delay changed, which spares the work for
    // the other rows. A "Delay" stored as the number 50 counts as changed, because it is written
    // as the string "50".
    const bool same = was && was->isString() && was->asString() == delay;
    event["Delay"] = delay;
    doc["Events"].append(event);
    if (!same) row.event = EventText(event);
  }
  // Shows the delays as they were written, after clamping, in place of what was typed.
  if (list) list->RefreshRows();
  doc["Version"] = macros::kMacroFileVersion;
  m_Json.WriteJsonFile(path.str(), doc);
  // The held text now equals the document just written, so WriteBackMacro can write it again
  // without going through the rows.
  m_HeldGuid = guid;
  m_HeldMacro = CJsonFileHelper::StyledText(doc);
}

// Writes the macro as last loaded or saved; edits made in the rows since then are not in it.
// Returns false, writing nothing, when the held text is not that macro's.
bool CMacroControlUI::WriteBackMacro(const std::string& guid) {
  if (!HoldsMacro(guid)) return false;
  platform::WriteFileLater(platform::NativePath(macros::MacroPath(m_strFolder, guid)), m_HeldMacro);
  return true;
}

// Selecting the macro again reloads its file, and that replaces the edited rows.
void CMacroControlUI::OnCancelMacroEdit() { OnMacroSelected(); }

// Callers make sure that the list exists and that both indexes are valid. The target is the index
// after the row has been taken out: moving C in A B C D from 2 to 3 leaves A B D, and inserting at
// 3 gives A B D C.
void CMacroControlUI::MoveAction(int from, int to, int visibleRow, bool toEnd) {
  CVirtualListUI* list = ActionList();
  list->KeepRows();
  // A copy, not a reference: the erase below destroys the stored string.
  const std::string text = m_Rows[static_cast<size_t>(from)].event;
  list->SelectItem(-1, false, false);
  m_Rows.erase(m_Rows.begin() + from);
  list->DeleteRows(from);
  // The stored event, not the old row's edit: the edit's value was stored when it lost focus.
  Json::Value event = ParseUtf8Event(text);
  if (event.isNull()) event = Json::Value(Json::objectValue);
  InsertRow(to, ActionRow{text, std::to_string(ShownDelay(event)), true});
  list->SelectItem(to, false, false);
  const int n = list->GetCount();
  // A wanted row past the end falls back to the last one, as happens when a row near the bottom is
  // moved.
  if (toEnd || visibleRow >= n) {
    list->EnsureVisible(n - 1);
  } else {
    list->EnsureVisible(std::max(visibleRow, 0));
  }
}

void CMacroControlUI::MoveActionToTop() {
  CListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel <= 0) return;
  MoveAction(sel, 0, 0, false);
}

void CMacroControlUI::MoveActionToBottom() {
  CListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || sel == list->GetCount() - 1) return;
  MoveAction(sel, list->GetCount() - 1, 0, true);
}

void CMacroControlUI::MoveActionUp() {
  CListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel <= 0) return;
  MoveAction(sel, sel - 1, sel + kUpVisibleRows, false);
}

void CMacroControlUI::MoveActionDown() {
  CListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || sel == list->GetCount() - 1) return;
  MoveAction(sel, sel + 1, sel + kDownVisibleRows, false);
}

// Takes the same index out of m_Rows and the list, so the two stay in step. The file keeps the
// action until the macro is saved.
void CMacroControlUI::DeleteSelectedAction() {
  CVirtualListUI* list = ActionList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0 || sel >= static_cast<int>(m_Rows.size())) return;
  m_Rows.erase(m_Rows.begin() + sel);
  list->DeleteRows(sel);
}

void CMacroControlUI::DeleteAllActions() {
  if (CListUI* list = ActionList()) {
    ClearActions();
    list->SelectItem(-1, false, false);
  }
}

// Turns a mouse message into an event and inserts it behind the selected row. The variant matters
// for two kinds of message: for a move it picks one of the four distance edits, for an X button it
// picks the button.
void CMacroControlUI::InsertMouseAction(UINT message, int variant) {
  CListUI* list = ActionList();
  if (!list) return;
  int button = 0;
  bool down = false;
  int type = kMouseButton;
  if (message == WM_MOUSEMOVE) {
    static constexpr const wchar_t* kEdits[] = {L"mouse_x_left_edit", L"mouse_x_right_edit", L"mouse_y_up_edit",
                                                L"mouse_y_down_edit"};
    const int v = std::clamp(variant, 0, 3);
    // Rows 10 to 13 stand in the same order as the four edits. Their downType is split into
    // direction and type: 0x84 gives down and type 4, the reverse of what NameKeyOf packs.
    const MouseAction& row = MouseActionTable[10 + v];
    down = (row.downType & 0x80) != 0;
    type = row.downType & 0x7F;
    CControlUI* edit = Find(kEdits[v]);
    // Only the low byte of the distance is kept, so 300 becomes 44.
    button = static_cast<int>(macros::DecimalPrefix(edit ? edit->GetText().str() : std::wstring()) & 0xFF);
  } else if (message == kXButtonDown || message == kXButtonUp) {
    const int row = variant == 0 ? 3 : 4;
    button = MouseKeyTable[row].code1;
    down = message == kXButtonDown;
  } else {
    int row = -1;
    // Stops at the first of the six rows whose code is the message. When none matches, row stays
    // -1 and nothing is inserted.
    for (int i = 0; i < 6 && row < 0; ++i) row = MouseActionTable[i].code == message ? i : -1;
    if (row < 0) return;
    button = MouseActionTable[row].button;
    down = (MouseActionTable[row].downType & 0x80) != 0;
    type = MouseActionTable[row].downType & 0x7F;
  }
  const int n = list->GetCount();
  const int sel = std::max(list->GetCurSel(), 0);
  Json::Value event(Json::objectValue);
  event["Action"] = down ? "down" : "up";
  event["Button"] = button;
  event["Type"] = type;
  event["Delay"] = std::to_string(m_nFixedDelay);
  list->SelectItem(-1, false, false);
  InsertRow(n == 0 ? 0 : sel + 1, RowFor(event));
  list->SelectItemActivate(sel + 1);
  list->EnsureVisible(std::min(sel + 1, list->GetCount() - 1));
}

// Mode 2 uses the fixed delay, so its edit is read once here, before the panel is switched to its
// recording look. EndRecording undoes that look.
void CMacroControlUI::BeginRecording(int delayMode) {
  m_MacroRedioTime = delayMode;
  m_dwLastTick = GetTickCount();
  if (delayMode == 2) ReadFixedDelay();
  ForgetRepeats();
  SetEditingEnabled(false);
}

void CMacroControlUI::EndRecording() { SetEditingEnabled(true); }

// False gives the recording look: the macro names and actions stop taking the mouse, children
// included, and the stop button takes the place of the start button. Controls that are not found
// are passed over.
void CMacroControlUI::SetEditingEnabled(bool enabled) {
  for (const wchar_t* name : {L"macro_name_tab", L"macro_action_list"}) {
    CControlUI* c = Find(name);
    if (!c) continue;
    c->SetMouseEnabled(enabled);
    if (auto* container = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
      container->SetMouseChildEnabled(enabled);
  }
  for (const wchar_t* name : {L"macro_tab_macroaction_edit", L"macro_tab_macrodelay_edit"}) {
    if (CControlUI* c = Find(name)) c->SetEnabled(enabled);
  }
  if (CControlUI* start = Find(L"macro_btn_starredio")) start->SetVisible(enabled);
  if (CControlUI* stop = Find(L"macro_btn_stopredio")) stop->SetVisible(!enabled);
}

bool CMacroControlUI::IsFixedTimeChecked() {
  CControlUI* c = Find(L"macro_check_time");
  auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
  return option && option->IsSelected();
}

// Takes the number from the edit, limits it to kMaxDelay and writes the limited value back, so the
// edit shows what new actions will get.
void CMacroControlUI::ReadFixedDelay() {
  CControlUI* c = Find(L"macro_fixed_time_edit");
  if (!c) return;
  // Read as an unsigned number: a leading minus sign wraps to a large value.
  const std::wstring text = c->GetText().str();
  unsigned long long v = 0;
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  // Stops taking digits once the value reaches 32-bit range, so a long run of digits cannot
  // overflow the 64-bit variable.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && v < 0xFFFFFFFFull; ++i) v = v * 10 + (text[i] - L'0');
  // "-1" becomes 0xFFFFFFFF, which the limit below turns into kMaxDelay.
  if (negative && v) v = 0xFFFFFFFFull - v + 1;
  // An unchanged value leaves the edit's text alone.
  if (v == static_cast<unsigned long long>(m_nFixedDelay)) return;
  v = std::min<unsigned long long>(v, macros::kMaxDelay);
  c->SetText(std::to_wstring(v).c_str());
  if (auto* edit = static_cast<CEditUI*>(c->GetInterface(L"Edit"))) edit->SetSel(-1, -1);
  m_nFixedDelay = static_cast<int>(v);
}
