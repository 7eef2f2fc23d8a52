// The tray of today's desktops: the program's item on the session bus, shown
// by a host (the test acts as one); and a desktop with no tray at all.
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/tray_host.h"

namespace {

// How a user closes the main window: its close button, or the window
// manager's close (Alt+F4, a taskbar's "Close window").
enum class CloseBy { kButton, kWindowManager };

const char* Name(CloseBy way) { return way == CloseBy::kButton ? "the close button" : "the window manager"; }

class Tray : public e2e::EndToEnd {
 protected:
  // A click that comes while the window is still settling its size can miss
  // the button, so each way is given until it acts.
  bool CloseWindow(CloseBy way = CloseBy::kButton) {
    return WaitFor([&] {
      const unsigned long window = MainWindow();
      e2e::Rect g;
      if (!Geometry(window, &g)) return MainWindow() == 0;
      if (way == CloseBy::kWindowManager) {
        CloseByWindowManager(window);
      } else {
        const double scale = g.width / 1000.0;
        Click(static_cast<int>(g.width - 26 * scale), static_cast<int>(24 * scale));
      }
      return WaitFor([&] { return MainWindow() == 0 || Exited(program()); }, std::chrono::seconds(3));
    });
  }

  bool EndedWell() {
    return WaitFor([&] { return Exited(program()); }) && WIFEXITED(program().status) &&
           WEXITSTATUS(program().status) == 0;
  }

  // Configuration sessions ended (0x02) so far.
  int SessionsEnded() {
    const std::string log = DevsimLog();
    int ended = 0;
    for (std::size_t at = 0; (at = log.find(" out 04 ", at)) != std::string::npos; ++at)
      ended += log.compare(at + 14, 2, "02") == 0;
    return ended;
  }

  // Every configuration session begun (0x01) was ended (0x02).
  void ExpectSessionsEnded() {
    // The log's lines read "... out 04 <checksum low> <checksum high> <command> ...".
    const std::string log = DevsimLog();
    int begun = 0, ended = 0;
    for (std::size_t at = 0; (at = log.find(" out 04 ", at)) != std::string::npos; ++at) {
      const std::string command = log.substr(at + 14, 2);
      begun += command == "01";
      ended += command == "02";
    }
    EXPECT_GT(begun, 0) << log;
    EXPECT_EQ(begun, ended) << log;
  }
};

// The item registers, a click on it brings the window hidden by either way
// of closing back, and its menu holds the tray menu's entries, whose "Exit"
// ends the program.
TEST_F(Tray, TheItemShowsTheWindowAndItsMenusExitEndsTheProgram) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  e2e::TrayHost* tray = StartTray();
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  ASSERT_TRUE(WaitFor([&] { return SessionsEnded() > 0; })) << DevsimLog();
  ASSERT_TRUE(WaitFor([&] { return !tray->Items().empty(); })) << "the item never registered\n" << Output();
  const std::string item = tray->Items().front();
  EXPECT_EQ(tray->ItemProperty(item, "Id"), "zelmora");
  EXPECT_EQ(tray->ItemProperty(item, "Status"), "Active");

  for (const CloseBy way : {CloseBy::kButton, CloseBy::kWindowManager}) {
    SCOPED_TRACE(Name(way));
    ASSERT_TRUE(CloseWindow(way)) << "the window did not close";
    EXPECT_FALSE(Exited(program())) << "with a tray, closing only hides the window";
    ASSERT_TRUE(tray->Activate(item));
    EXPECT_TRUE(WaitFor([&] { return MainWindow() != 0; })) << "activating the item did not show the window";
  }
  EXPECT_TRUE(WaitFor([&] { return Painted(); }));

  const std::vector<std::pair<int, std::string>> menu = tray->Menu(item);
  std::vector<std::string> labels;
  for (const auto& entry : menu) labels.push_back(entry.second);
  ASSERT_EQ(labels.size(), 3u);
  const auto exit = std::find(labels.begin(), labels.end(), "Exit");
  ASSERT_NE(exit, labels.end()) << "no Exit among the menu's entries";
  EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const std::string& l) { return l.empty(); }));
  ASSERT_TRUE(tray->Click(item, menu[exit - labels.begin()].first));
  EXPECT_TRUE(EndedWell()) << Output();
  ExpectSessionsEnded();
}

// One activation hides the shown window whatever child window is open, and
// the child goes and comes back with it, each where the user left it (the
// window partly past the screen's edge too); the
// modal settings window's end does not bring the hidden window back either.
TEST_F(Tray, OneActivationHidesTheWindowWithItsChildWindowAndBringsBothBack) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  e2e::TrayHost* tray = StartTray();
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return !tray->Items().empty(); })) << "the item never registered\n" << Output();
  ASSERT_TRUE(WaitFor([&] { return MainWindow() != 0 && Painted(); }));
  const std::string item = tray->Items().front();
  const std::vector<std::pair<int, std::string>> menu = tray->Menu(item);
  const auto settings =
      std::find_if(menu.begin(), menu.end(), [](const auto& entry) { return entry.second == "Settings"; });
  ASSERT_NE(settings, menu.end()) << "no Settings among the menu's entries";
  ASSERT_TRUE(tray->Click(item, settings->first));
  ASSERT_TRUE(WaitFor([&] { return Windows(program()).size() == 2; })) << "Settings did not open\n" << Output();
  // Moved by the user: the window to the corner, Settings beside it (again
  // should the window still be settling its first place); then the window
  // a little past the screen's right edge, still on it.
  const std::vector<unsigned long> shown = Windows(program());
  e2e::Rect first;
  ASSERT_TRUE(Geometry(shown[0], &first));
  const int pastRight = std::stoi(screen_) - first.width + 20;
  const std::vector<std::vector<std::pair<int, int>>> arrangements{{{24, 16}, {700, 500}},
                                                                   {{pastRight, 40}, {200, 300}}};
  auto at = [&](unsigned long window, std::pair<int, int> place) {
    e2e::Rect r;
    return Geometry(window, &r) && r.x == place.first && r.y == place.second;
  };
  for (const auto& places : arrangements) {
    SCOPED_TRACE("the window at " + std::to_string(places[0].first) + "," + std::to_string(places[0].second));
    ASSERT_TRUE(WaitFor([&] {
      for (std::size_t i = 0; i < shown.size(); ++i) {
        Xdo({"windowmove", std::to_string(shown[i]), std::to_string(places[i].first),
             std::to_string(places[i].second)});
      }
      return WaitFor([&] { return at(shown[0], places[0]) && at(shown[1], places[1]); }, std::chrono::seconds(2));
    }));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(tray->Activate(item));
      EXPECT_TRUE(WaitFor([&] { return Windows(program()).empty(); }))
          << "one activation left " << Windows(program()).size() << " window(s) on screen";
      ASSERT_TRUE(tray->Activate(item));
      EXPECT_TRUE(WaitFor([&] { return Windows(program()).size() == 2; }))
          << "the window and Settings did not come back together: " << Windows(program()).size();
      EXPECT_TRUE(WaitFor([&] { return at(shown[0], places[0]) && at(shown[1], places[1]); }))
          << "they came back elsewhere than they were";
    }
  }
  // Hidden by the tray and woken by a second start: Settings, which holds
  // the window's input, comes back too.
  ASSERT_TRUE(tray->Activate(item));
  ASSERT_TRUE(WaitFor([&] { return Windows(program()).empty(); }));
  e2e::Process& second = Launch({}, "second");
  ASSERT_TRUE(WaitFor([&] { return Exited(second); })) << "the second start did not end";
  EXPECT_TRUE(WaitFor([&] { return Windows(program()).size() == 2; }))
      << "a second start brought back " << Windows(program()).size() << " window(s)";
  EXPECT_FALSE(Exited(program()));
}

// A click on the item toggles the window as a click in an X11 tray does; a
// tray that ends (a bar restarted or crashed) while the window is hidden
// brings the window back, and once a tray returns the item is in it again.
TEST_F(Tray, ActivatingTogglesTheWindowAndATrayThatEndsWhileItIsHiddenShowsIt) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  e2e::TrayHost* tray = StartTray();
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return !tray->Items().empty(); })) << "the item never registered\n" << Output();
  // The skin chooser is a pop-up that closes once left: the window comes
  // back from the tray without it.
  auto chooser = [&] {
    const std::vector<unsigned long> shown = Windows(program());
    return std::any_of(shown.begin(), shown.end(), [&](unsigned long w) { return Title(w) == "ZELMORA skins"; });
  };
  ASSERT_TRUE(WaitFor([&] { return MainWindow() != 0 && Painted(); }));
  // The click is given until the window takes it.
  ASSERT_TRUE(WaitFor([&] {
    e2e::Rect window;
    if (!Geometry(MainWindow(), &window)) return false;
    Click(866 * window.width / 1000, 24 * window.width / 1000);
    return WaitFor(chooser, std::chrono::seconds(2));
  })) << "the skin chooser did not open";
  ASSERT_TRUE(tray->Activate(tray->Items().front()));
  ASSERT_TRUE(WaitFor([&] { return MainWindow() == 0; }));
  EXPECT_FALSE(chooser()) << "the skin chooser stayed when the window went";
  ASSERT_TRUE(tray->Activate(tray->Items().front()));
  ASSERT_TRUE(WaitFor([&] { return MainWindow() != 0 && Painted(); }));
  EXPECT_FALSE(chooser()) << "the skin chooser came back with the window";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first tray" : "the tray that came back");
    const std::string item = tray->Items().front();
    ASSERT_TRUE(tray->Activate(item));
    EXPECT_TRUE(WaitFor([&] { return MainWindow() == 0; })) << "activating the shown window did not hide it";
    ASSERT_TRUE(tray->Activate(item));
    EXPECT_TRUE(WaitFor([&] { return MainWindow() != 0 && Painted(); })) << "activating again did not show it";
    ASSERT_TRUE(tray->Activate(item));
    ASSERT_TRUE(WaitFor([&] { return MainWindow() == 0; }));

    tray->Stop();
    EXPECT_TRUE(WaitFor([&] { return MainWindow() != 0 && Painted(); }))
        << "the tray ended while the window was hidden, and the window stayed hidden\n"
        << Output();
    EXPECT_FALSE(Exited(program()));
    ASSERT_TRUE(tray->Start(session_bus()));
    ASSERT_TRUE(WaitFor([&] { return !tray->Items().empty() && tray->HostQueries() > 0; }))
        << "the item did not come back to the tray\n"
        << Output();
  }
  // The window stays where the user left it: shown.
  EXPECT_NE(MainWindow(), 0u);
}

// Where nothing shows the icon (no session bus, or a watcher without a host
// and no X11 tray), closing the window ends the program instead of hiding it
// beyond reach.
TEST_F(Tray, WithoutATrayClosingTheWindowEndsTheProgram) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  for (const bool watcher : {false, true}) {
    SCOPED_TRACE(watcher ? "a watcher without a host" : "no session bus");
    const CloseBy way = watcher ? CloseBy::kWindowManager : CloseBy::kButton;
    SCOPED_TRACE(Name(way));
    e2e::TrayHost* tray = watcher ? StartTray(false) : nullptr;
    if (watcher) {
      ASSERT_NE(tray, nullptr);
    }
    const int before = SessionsEnded();
    ASSERT_TRUE(StartProgram({}, watcher ? "zelmora-watcher" : "zelmora"));
    ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
    // The page reads its device a moment after it opened it: let it.
    ASSERT_TRUE(WaitFor([&] { return SessionsEnded() > before; })) << DevsimLog();
    if (watcher) {
      ASSERT_TRUE(WaitFor([&] { return !tray->Items().empty(); })) << "the item never registered";
    }
    ASSERT_TRUE(CloseWindow(way));
    EXPECT_TRUE(EndedWell()) << "closing did not end the program";
    ASSERT_TRUE(WaitFor([&] { return !HandleHeld(); })) << DevsimLog();
  }
  ExpectSessionsEnded();
}

}  // namespace
