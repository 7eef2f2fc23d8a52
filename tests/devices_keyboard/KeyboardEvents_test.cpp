/*
 * Runs ClassifyEvent over pairs of a 16-bit event value and the interface it arrived on, and
 * compares the returned actions with a table. The same value can give different actions on the
 * wired and receiver interfaces.
 */
#include "devices/keyboard/KeyboardEvents.h"

#include <gtest/gtest.h>

using namespace kbd;

TEST(KeyboardEvents, EventTable) {
  struct Case {
    std::uint16_t value;
    int kind;
    // In these rows reloadProfile comes only together with reload: 0x0401 sets the first alone,
    // 0x0402 sets both.
    bool reload, reloadProfile;
    // 1 for a press, 2 for a release, 0 for no key action, as with 0x0523 from the receiver.
    int keyAction;
    // Low byte of a wired key event, so 0x0523 gives 0x23; 0 when keyAction is 0.
    std::uint8_t key;
    bool slotReport;
  };
  const Case cases[] = {
      {0x0401, kWiredInterface, true, false, 0, 0, false},
      {0x0401, kReceiverInterface, true, false, 0, 0, false},
      {0x0402, kWiredInterface, true, true, 0, 0, false},
      {0x0402, kReceiverInterface, true, true, 0, 0, false},
      // A press reaches the light engine and then the slot report, which ignores it.
      {0x0523, kWiredInterface, false, false, 1, 0x23, true},
      {0x0523, kReceiverInterface, false, false, 0, 0, true},
      {0x05FF, kWiredInterface, false, false, 1, 0xFF, true},
      // A release reaches the light engine only.
      {0x0623, kWiredInterface, false, false, 2, 0x23, false},
      {0x0623, kReceiverInterface, false, false, 0, 0, true},
      {0x1102, kWiredInterface, false, false, 0, 0, true},
      {0x1102, kReceiverInterface, false, false, 0, 0, true},
      {0x1002, kReceiverInterface, false, false, 0, 0, true},
      {0x0403, kWiredInterface, false, false, 0, 0, true},
      {0x0400, kWiredInterface, false, false, 0, 0, false},
      {0x0000, kReceiverInterface, false, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << " kind " << c.kind);
    const EventActions a = ClassifyEvent(c.value, c.kind);
    EXPECT_EQ(a.reload, c.reload);
    EXPECT_EQ(a.reloadProfile, c.reloadProfile);
    EXPECT_EQ(a.keyAction, c.keyAction);
    EXPECT_EQ(a.key, c.key);
    EXPECT_EQ(a.slotReport, c.slotReport);
  }
  // The table has no column for counted, so it is checked here: 0x0404 sets it on the wired
  // interface only.
  EXPECT_TRUE(ClassifyEvent(0x0404, kWiredInterface).counted);
  EXPECT_TRUE(ClassifyEvent(0x0404, kWiredInterface).slotReport);
  EXPECT_FALSE(ClassifyEvent(0x0404, kReceiverInterface).counted);
}
