/*
 * Edits the recoil patterns of several guns, one file per gun, each a flat list of events with six
 * to a bullet. Selecting a bullet loads its moves and delay into the edit fields; saving reads the
 * fields and rewrites those six events. Loads and JSON writes of a pattern go through the gun's
 * memo, while reset, import and export pass raw bytes. The user folder, default folder and control
 * manager must be in place before InitControls, which also replaces missing or damaged patterns
 * with the defaults.
 */
#include "panels/ShootControlUI.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"

using namespace DuiLib;

namespace {

constexpr int kMaxMove = 255;
constexpr int kMaxDelay = 65535;
// The fixed parts of a bullet: the left button pressed and released, the
// pause after the horizontal move.
constexpr int kButtonLeft = 1;
// Delay on the press event, before the release that follows it.
constexpr int kPressDelay = 10;
constexpr int kMoveDelay = 5;
constexpr int kTypeButton = 1;
constexpr int kTypeHorizontal = 4;
constexpr int kTypeVertical = 5;

Json::Value Event(const char* action, int button, int delay, int type) {
  Json::Value e(Json::objectValue);
  e["Action"] = action;
  e["Button"] = button;
  e["Delay"] = delay;
  e["Type"] = type;
  return e;
}

// The six events of one bullet; a bullet's moves are bytes and its delay 16 bits.
void PutBullet(Json::Value& events, int bullet, const char* xAction, int x, const char* yAction, int y, int delay) {
  // Bullet 2 fills positions 12 to 17. LoadBullet reads the moves back from offsets 2 and 3, so
  // this order and that method must change together.
  const Json::ArrayIndex at = static_cast<Json::ArrayIndex>(bullet * CShootControlUI::kEventsPerBullet);
  events[at] = Event("down", kButtonLeft, kPressDelay, kTypeButton);
  events[at + 1] = Event("up", kButtonLeft, 0, kTypeButton);
  events[at + 2] = Event(xAction, x, kMoveDelay, kTypeHorizontal);
  events[at + 3] = Event(yAction, y, delay, kTypeVertical);
  events[at + 4] = Event(xAction, 0, 0, kTypeHorizontal);
  events[at + 5] = Event(yAction, 0, 0, kTypeVertical);
}

// The decimal number the text starts with (an optional sign taken), 0 for
// text without one; saturating.
long long LeadingNumber(const CDuiString& text) {
  // Skips leading blanks and stops at the first character that is no digit: " -12px" gives -12.
  // Capping at each step keeps the multiplication within 64 bits however long the text is.
  const std::wstring s = text.GetData();
  std::size_t i = s.find_first_not_of(L" \t");
  if (i == std::wstring::npos) return 0;
  const bool negative = s[i] == L'-';
  if (s[i] == L'-' || s[i] == L'+') ++i;
  long long v = 0;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) v = std::min(v * 10 + (s[i] - L'0'), 1LL << 40);
  return negative ? -v : v;
}

// A missing value, text and a fraction such as 1.5 all fail.
bool IntegerIn(const Json::Value* v, long long lo, long long hi) {
  return v && (v->isInt64() || v->isUInt64()) && v->asLargestInt() >= lo && v->asLargestInt() <= hi;
}

bool IsEvent(const Json::Value& e) {
  if (!e.isObject()) return false;
  const Json::Value* action = profjson::Get(e, "Action");
  const Json::Value* delay = profjson::Get(e, "Delay");
  bool delayOk = IntegerIn(delay, 0, kMaxDelay);
  if (delay && delay->isString()) {
    const std::string d = delay->asString();
    // At most five digits reach stol, so it cannot overflow; "65535" passes and "65536" fails.
    delayOk = !d.empty() && d.size() <= 5 && d.find_first_not_of("0123456789") == std::string::npos &&
              std::stol(d) <= kMaxDelay;
  }
  // The action may be any text here, since IsDown later reads whatever is not "down" as up.
  return action && action->isString() && IntegerIn(profjson::Get(e, "Button"), 0, kMaxMove) && delayOk &&
         IntegerIn(profjson::Get(e, "Type"), 0, 255);
}

// The file's bytes over the destination; false (the destination untouched)
// when the source cannot be read or the destination written.
bool ReadPatternBytes(const CDuiString& path, std::string& data) {
  const std::wstring p = path.GetData();
  return platform::ReadRegularFile(platform::NativePath(p), CJsonFileHelper::SizeLimit(p), data) ==
         platform::FileRead::kOk;
}

bool CopyFileBytes(const CDuiString& from, const CDuiString& to) {
  std::string data;
  if (!ReadPatternBytes(from, data)) return false;
  // The outcome of this write is not part of the result: true means that the source was read.
  platform::WriteFileLater(platform::NativePath(to.GetData()), data);
  return true;
}

bool IsDown(const std::string& action) {
  // The length is compared first, which keeps the walk inside the four letters. "Down" and "DOWN"
  // count too.
  return action.size() == 4 && std::equal(action.begin(), action.end(), "down", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

CDuiString Indexed(const wchar_t* prefix, int n) {
  CDuiString name;
  name.Format(L"%s%d", prefix, n);
  return name;
}

}  // namespace

CControlUI* CreateShootControlUI() { return new CShootControlUI(); }

LPCTSTR CShootControlUI::GetClass() const { return L"ShootControlUI"; }

LPVOID CShootControlUI::GetInterface(LPCTSTR name) {
  // Each cast is made before the pointer becomes untyped, because the address of a second base can
  // differ from that of the object.
  if (std::wcscmp(name, L"ShootControl") == 0) return static_cast<CShootControlUI*>(this);
  if (std::wcscmp(name, IShootPanel::kInterface) == 0) return static_cast<IShootPanel*>(this);
  return CHorizontalLayoutUI::GetInterface(name);
}

CControlUI* CShootControlUI::Find(const CDuiString& name) {
  return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

// Null when the child is missing or is no option, so callers test the result.
COptionUI* CShootControlUI::Option(const wchar_t* prefix, int n) {
  CControlUI* c = Find(Indexed(prefix, n));
  return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

// Gun 2 gives "ShootData_2.Shoot". The folder is joined as it stands and must end with a
// separator.
CDuiString CShootControlUI::PatternFile(const CDuiString& folder, int gun) const {
  return folder + Indexed(L"ShootData_", gun) + L".Shoot";
}

// A child the layout lacks stays null, and the other methods test for that before use.
void CShootControlUI::InitControls() {
  m_pGunOption = Option(L"shoot_gun_op_", 0);
  m_pImportButton = Find(L"shootdate_import_btn");
  m_pExportButton = Find(L"shootdate_export_btn");
  m_pSaveButton = Find(L"shootdate_save_btn");
  m_pResetButton = Find(L"shootdate_reset_btn");
  CControlUI* images = Find(L"shoot_image_display_switch");
  m_pImageSwitch = images ? static_cast<CTabLayoutUI*>(images->GetInterface(L"TabLayout")) : nullptr;
  m_pBulletLayout = Find(L"bullet_edit_layout");
  m_pBulletIndex = Find(L"bullet_select_index");
  m_pPrevButton = Find(L"bullet_selected_prev");
  m_pNextButton = Find(L"bullet_selected_next");
  m_pBulletOption = Option(L"bullet_op_", 0);
  CControlUI* x = Find(L"bullet_x_check");
  CControlUI* y = Find(L"bullet_y_check");
  m_pXCheck = x ? static_cast<COptionUI*>(x->GetInterface(L"Option")) : nullptr;
  m_pYCheck = y ? static_cast<COptionUI*>(y->GetInterface(L"Option")) : nullptr;
  m_pXEdit = Find(L"bullet_x_eidt");
  m_pYEdit = Find(L"bullet_y_eidt");
  m_pDelayEdit = Find(L"bullet_delay_eidt");
  // Comes last because a restored gun refreshes the edit fields through the pointers set above.
  for (int gun = 0; gun < kGunCount; ++gun) RestoreUnreadablePattern(gun);
}

Json::Value CShootControlUI::Pattern(int gun) {
  return PatternMemo(gun).Load(PatternFile(m_strUserFolder, gun).GetData());
}

void CShootControlUI::RestoreUnreadablePattern(int gun) {
  const std::wstring path = PatternFile(m_strUserFolder, gun).GetData();
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = PatternMemo(gun).Load(path, &state);
  // Being an object is enough to be left alone here; the events themselves are not checked.
  if (doc.isObject()) return;
  // One that is there but cannot be read (a pipe, no permission) is left alone.
  if (state == JsonFileState::kUnreadable) {
    DebugOutput(L"recoil: " + path + L" cannot be read; it is left as it is\n");
    return;
  }
  // What the user had is kept before the default takes its place.
  const bool holdsData = CJsonFileHelper::HoldsUnreadData(state) || (state == JsonFileState::kParsed && !doc.isNull());
  // A document that parsed but is no object, such as an array, counts as user data. When it cannot
  // be set aside, the default is not copied over it.
  if (holdsData && !platform::KeepAside(path)) return;
  ResetGun(gun);
}

// Moves the marks and the picture only. The edit fields still show the former gun until a bullet
// is loaded.
void CShootControlUI::SelectGun(int gun) {
  for (int i = 0; i < kGunCount; ++i)
    if (COptionUI* o = Option(L"shoot_gun_op_", i)) o->Selected(false, false);
  m_nGun = std::clamp(gun, 0, kGunCount - 1);
  if (COptionUI* o = Option(L"shoot_gun_op_", m_nGun)) o->Selected(true, false);
  if (m_pImageSwitch) m_pImageSwitch->SelectItem(m_nGun);
}

void CShootControlUI::SelectBullet(int bullet) {
  for (int i = 0; i < kBulletCount; ++i)
    if (COptionUI* o = Option(L"bullet_op_", i)) o->Selected(false, false);
  // Clamping is what lets the previous and next steps stop at the first and last bullet.
  m_nBullet = std::clamp(bullet, 0, kBulletCount - 1);
  if (COptionUI* o = Option(L"bullet_op_", m_nBullet)) o->Selected(true, false);
  if (m_pBulletIndex) {
    CDuiString n;
    // Bullets count from 0 inside and from 1 on screen.
    n.Format(L"%d", m_nBullet + 1);
    m_pBulletIndex->SetText(n);
  }
  // Replaces what the edit fields hold, so changes not saved before are gone.
  LoadCurrentBullet();
}

void CShootControlUI::SelectPreviousBullet() { SelectBullet(m_nBullet - 1); }
void CShootControlUI::SelectNextBullet() { SelectBullet(m_nBullet + 1); }
void CShootControlUI::LoadCurrentBullet() { LoadBullet(m_nGun, m_nBullet); }
void CShootControlUI::ReloadPatterns() {
  for (int gun = 0; gun < kGunCount; ++gun) RestoreUnreadablePattern(gun);
  LoadCurrentBullet();
}
bool CShootControlUI::HasLastGood(int gun) const {
  // The same clamped number picks the memo and the file path, so the two belong to one gun.
  const int g = std::clamp(gun, 0, kGunCount - 1);
  return IsRecoilPattern(m_Patterns[g].LastGood(PatternFile(m_strUserFolder, g).GetData()));
}
void CShootControlUI::WriteBackPattern(int gun) {
  const std::wstring path = PatternFile(m_strUserFolder, gun).GetData();
  const Json::Value good = PatternMemo(gun).LastGood(path);
  // Only a remembered document that still passes the pattern check is written; otherwise the file
  // stays as it is.
  if (IsRecoilPattern(good)) PatternMemo(gun).Write(path, good);
  LoadCurrentBullet();
}
void CShootControlUI::SaveCurrentBullet() { SaveBullet(m_nGun, m_nBullet); }
void CShootControlUI::ResetCurrentGun() { ResetGun(m_nGun); }

void CShootControlUI::LoadBullet(int gun, int bullet) {
  const Json::Value doc = PatternMemo(gun).Load(PatternFile(m_strUserFolder, gun).GetData());
  const Json::Value* events = profjson::Get(doc, "Events");
  // Bullet 4 starts at 24, with its horizontal move at 26 and its vertical one at 27.
  const long long at = static_cast<long long>(bullet) * kEventsPerBullet;
  const Json::Value* xe = events ? profjson::At(*events, at + 2) : nullptr;
  const Json::Value* ye = events ? profjson::At(*events, at + 3) : nullptr;
  auto text = [](const Json::Value* e, const char* key) { return e ? profjson::Text(profjson::Get(*e, key)) : ""; };
  auto number = [](const Json::Value* e, const char* key) { return e ? profjson::Int(*e, key) : 0; };
  // "down" stands for left on the horizontal event and for up on the vertical one. A bullet the
  // file lacks reads as right and down with zeros.
  const bool left = IsDown(text(xe, "Action"));
  const bool up = IsDown(text(ye, "Action"));
  if (m_pXCheck) m_pXCheck->Selected(left, false);
  if (m_pYCheck) m_pYCheck->Selected(up, false);
  // The captions follow the ticks, so they are refreshed after both have been set.
  UpdateXDirectionText();
  UpdateYDirectionText();
  auto show = [](CControlUI* edit, long long v) {
    if (!edit) return;
    CDuiString s;
    s.Format(L"%lld", v);
    edit->SetText(s);
  };
  show(m_pXEdit, number(xe, "Button"));
  show(m_pYEdit, number(ye, "Button"));
  // The bullet's delay sits on its vertical event, where PutBullet stores it.
  show(m_pDelayEdit, number(ye, "Delay"));
}

// Writes the edit fields into one bullet and keeps the others. Gaps before it are filled from the
// last complete bullet on: with 13 events stored, two bullets are complete, so saving bullet 4
// first writes bullets 2 and 3, replacing the stray event.
bool CShootControlUI::SaveBullet(int gun, int bullet) {
  if (bullet < 0 || bullet >= kBulletCount) return false;
  const CDuiString path = PatternFile(m_strUserFolder, gun);
  Json::Value doc = PatternMemo(gun).Load(path.GetData());
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  // A reference into doc, so the changes below are part of what is written at the end.
  Json::Value& events = profjson::Member(doc, "Events");
  if (!events.isArray()) events = Json::Value(Json::arrayValue);
  auto read = [](CControlUI* edit, int hi) {
    // Typed values are forced into range, not refused: for a move "-5" becomes 0 and "300" becomes
    // 255.
    return edit ? static_cast<int>(std::clamp<long long>(LeadingNumber(edit->GetText()), 0, hi)) : 0;
  };
  const int x = read(m_pXEdit, kMaxMove);
  const int y = read(m_pYEdit, kMaxMove);
  const int delay = read(m_pDelayEdit, kMaxDelay);
  const char* xAction = m_pXCheck && m_pXCheck->IsSelected() ? "down" : "up";
  const char* yAction = m_pYCheck && m_pYCheck->IsSelected() ? "down" : "up";
  // Bullets the file does not hold yet are bullets without a move.
  for (int b = static_cast<int>(events.size()) / kEventsPerBullet; b < bullet; ++b)
    PutBullet(events, b, "up", 0, "up", 0, 0);
  PutBullet(events, bullet, xAction, x, yAction, y, delay);
  // Surplus events are cut from the end, so the file stays within the limit IsRecoilPattern sets.
  while (events.size() > static_cast<Json::ArrayIndex>(kMaxEvents)) {
    Json::Value removed;
    events.removeIndex(events.size() - 1, &removed);
  }
  return PatternMemo(gun).Write(path.GetData(), doc) != 0;
}

bool CShootControlUI::ResetGun(int gun) {
  const bool copied = CopyFileBytes(PatternFile(m_strDefaultFolder, gun), PatternFile(m_strUserFolder, gun));
  // Runs even when the copy failed, and shows the selected gun, which need not be the one reset.
  SelectBullet(m_nBullet);
  return copied;
}

bool CShootControlUI::IsRecoilPattern(const Json::Value& document) {
  const Json::Value* events = profjson::Get(document, "Events");
  if (!document.isObject() || !events || !events->isArray() || events->size() > kMaxEvents) return false;
  // An empty array passes, and the number of events need not be a multiple of six.
  return std::all_of(events->begin(), events->end(), IsEvent);
}

bool CShootControlUI::ImportFile(const CDuiString& path) {
  if (path.IsEmpty()) return false;
  // A file that is not a pattern replaces nothing.
  std::string data;
  if (!ReadPatternBytes(path, data)) return false;
  if (!IsRecoilPattern(m_Json.LoadJsonFile(path.GetData()))) return false;
  // The bytes are stored as they were read, so formatting and extra members of the imported file
  // survive.
  platform::WriteFileLater(platform::NativePath(PatternFile(m_strUserFolder, m_nGun).GetData()), data);
  SelectBullet(m_nBullet);
  return true;
}

bool CShootControlUI::ExportFile(const CDuiString& path) {
  if (path.IsEmpty()) return false;
  // Takes the stored pattern, so edits not yet saved are not in the exported file.
  return CopyFileBytes(PatternFile(m_strUserFolder, m_nGun), path);
}

void CShootControlUI::UpdateXDirectionText() {
  // Ticked means left, matching the "down" that SaveBullet writes for this box.
  if (m_pXCheck) m_pXCheck->SetText(m_pXCheck->IsSelected() ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text");
}

void CShootControlUI::UpdateYDirectionText() {
  if (m_pYCheck) m_pYCheck->SetText(m_pYCheck->IsSelected() ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text");
}
