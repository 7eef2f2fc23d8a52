/*
 * Checks the routing of notifications through message maps and of window messages through filters.
 * A test builds a small window from XML, hooks a pump or filter into its paint manager, and then
 * sends clicks, timers or keys. Pump handlers append to one shared list, so a test reads both who
 * answered and in what order. Filters count what they see, and the window's own log shows what
 * still reached the controls.
 */
#include <gtest/gtest.h>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

// Outlives the single test, so each pump test clears it just before the sends it judges.
std::vector<std::wstring> g_calls;

class CBasePump : public CNotifyPump {
 public:
  void OnAnyClick(TNotifyUI& msg) { g_calls.push_back(L"base click " + msg.pSender->GetName().str()); }
  void OnTimer(TNotifyUI& msg) { g_calls.push_back(L"base timer"); }
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(CBasePump, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CBasePump::OnAnyClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TIMER, CBasePump::OnTimer)
DUI_END_MESSAGE_MAP()

class CPagePump : public CBasePump {
 public:
  // Does not call the base handler, so a click on "ok" leaves one entry and not a "base click ok"
  // as well.
  void OnOk(TNotifyUI&) { g_calls.push_back(L"page ok"); }
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(CPagePump, CBasePump)
DUI_ON_CLICK_CTRNAME(L"ok", CPagePump::OnOk)
DUI_END_MESSAGE_MAP()

class CVirtualPage : public CNotifyPump {
 public:
  void OnClick(TNotifyUI& msg) { g_calls.push_back(L"virtual " + msg.pSender->GetName().str()); }
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(CVirtualPage, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CVirtualPage::OnClick)
DUI_END_MESSAGE_MAP()

// A window's pump is its second base, after the window itself; its handler
// name has a plain overload too.
struct CFirstBase {
  virtual ~CFirstBase() = default;
  // Gives the first base data of its own, so the pump part of a derived object does not start
  // where the object starts.
  int first = 1;
};
class CSecondBasePump : public CFirstBase, public CNotifyPump {
 public:
  // Reads a member through this: with a pointer left at the pump part, label would be read from
  // the wrong place.
  void OnClick(TNotifyUI& msg) { g_calls.push_back(label + L" " + msg.pSender->GetName().str()); }
  // Makes the bare name ambiguous; the map entry has to pick the overload that takes a TNotifyUI.
  void OnClick() { g_calls.push_back(L"plain"); }
  std::wstring label = L"second";
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(CSecondBasePump, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CSecondBasePump::OnClick)
DUI_END_MESSAGE_MAP()

// Routes every notification into the pump, as a window does.
struct PumpNotifier : INotifyUI {
  // Not owned, and must be set before the notifier is added, since Notify uses it unchecked.
  CNotifyPump* pump;
  void Notify(TNotifyUI& msg) override { pump->NotifyPump(msg); }
};

TEST(MessageMaps, NamedEntriesFirstThenTheBaseChainThenVirtualWindows) {
  Window w;
  w.Build(
      LR"(<Window><VerticalLayout>
      <Button name="ok" height="20"/><Button name="other" height="20"/>
      <HorizontalLayout virtualwnd="mainpage" height="20"><Button name="inner"/></HorizontalLayout>
    </VerticalLayout></Window>)");
  CPagePump page;
  CVirtualPage virt;
  ASSERT_TRUE(page.AddVirtualWnd(L"mainpage", &virt));
  // A name already taken is refused, even for the same pump.
  EXPECT_FALSE(page.AddVirtualWnd(L"mainpage", &virt));
  PumpNotifier notifier;
  notifier.pump = &page;
  w.pm.AddNotifier(&notifier);
  g_calls.clear();
  w.pm.SendNotify(w.Find(L"ok"), DUI_MSGTYPE_CLICK);
  w.pm.SendNotify(w.Find(L"other"), DUI_MSGTYPE_CLICK);
  w.pm.SendNotify(w.Find(L"inner"), DUI_MSGTYPE_CLICK);
  // The virtual window's map has no timer entry, so the message goes on to the page and is found
  // in its base's map.
  w.pm.SendNotify(w.Find(L"inner"), DUI_MSGTYPE_TIMER);
  // No map here lists this type, so it must add nothing to the calls.
  w.pm.SendNotify(w.Find(L"ok"), DUI_MSGTYPE_SELECTCHANGED);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"page ok", L"base click other", L"virtual inner", L"base timer"}));
  EXPECT_TRUE(page.RemoveVirtualWnd(L"mainpage"));
  g_calls.clear();
  w.pm.SendNotify(w.Find(L"inner"), DUI_MSGTYPE_CLICK);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"base click inner"}));
  w.pm.RemoveNotifier(&notifier);
}

TEST(MessageMaps, AHandlerRunsOnItsOwnObjectWhenThePumpIsNotTheFirstBase) {
  Window w;
  w.Build(LR"(<Window><VerticalLayout><Button name="b"/></VerticalLayout></Window>)");
  CSecondBasePump page;
  PumpNotifier notifier;
  // The conversion to the second base moves the pointer; the handler call has to move it back.
  notifier.pump = &page;
  w.pm.AddNotifier(&notifier);
  g_calls.clear();
  w.pm.SendNotify(w.Find(L"b"), DUI_MSGTYPE_CLICK);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"second b"}));
  w.pm.RemoveNotifier(&notifier);
}

TEST(MessageFilters, AFilterThatHandlesAMessageKeepsItFromTheControls) {
  Window w;
  w.Build(LR"(<Window><VerticalLayout><Button name="b"/></VerticalLayout></Window>)");
  struct Filter : IMessageFilterUI {
    int seen = 0;
    LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override {
      if (msg == WM_LBUTTONDOWN) {
        ++seen;
        // Only the press is claimed. The release passes, yet without its press it makes no click.
        handled = true;
      }
      return 7;
    }
  } filter;
  w.pm.AddMessageFilter(&filter);
  w.log.entries.clear();
  w.Click(10, 10);
  EXPECT_EQ(filter.seen, 1);
  EXPECT_EQ(w.log.Count(L"click"), 0);
  w.pm.RemoveMessageFilter(&filter);
  w.Click(10, 10);
  EXPECT_EQ(w.log.Count(L"click"), 1);
}

}  // namespace

namespace {

TEST(MessageFilters, PreFiltersSeeKeysOnceBeforeTheFocusedControl) {
  Window w;
  w.Build(LR"(<Window><VerticalLayout><Edit name="e"/></VerticalLayout></Window>)");
  struct EscapeFilter : IMessageFilterUI {
    int seen = 0;
    LRESULT MessageHandler(UINT msg, WPARAM wp, LPARAM, bool& handled) override {
      // Counts every key press but claims Escape alone; other messages set handled back to false.
      if (msg == WM_KEYDOWN) ++seen;
      handled = msg == WM_KEYDOWN && wp == VK_ESCAPE;
      return 0;
    }
  } filter;
  w.pm.AddPreMessageFilter(&filter);
  w.Find(L"e")->SetFocus();
  w.Key(VK_ESCAPE);
  EXPECT_EQ(filter.seen, 1);
  // A host that runs the pre-filters itself does not get them run again.
  LRESULT r = 0;
  EXPECT_FALSE(w.pm.PreMessageHandler(WM_KEYDOWN, VK_RETURN, 0, r));
  // The same Return key again, now by the usual way: the count stays at 2, and the key still
  // reaches the edit.
  w.pm.MessageHandler(WM_KEYDOWN, VK_RETURN, 0, r);
  EXPECT_EQ(filter.seen, 2);
  EXPECT_TRUE(w.log.Has(L"return", L"e"));
  // The filter is a local that dies before the window, so it is taken out first.
  w.pm.RemovePreMessageFilter(&filter);
}

}  // namespace
