/*
 * Reads a device's power status through the page's command worker and hands a good result to the
 * power widget, the page and its notify window.
 */
#include "devices/page/PagePowerLink.h"

#include "devices/page/MarluneUSBDevice.h"
#include "devices/page/PageMessages.h"
#include "platform/msg/window.h"

namespace pagepower {

bool ReadPowerStatus(CDeviceCommandChannel& channel, bool pollSuspended, PowerStatus& out) {
  if (!channel.IsOpen() || pollSuspended || !channel.CheckLink()) return false;
  // Completed in a local copy, so a failed read leaves out untouched.
  PowerStatus status{};
  if (channel.ReadStatus(status.data(), kPowerStatusBytes, 0) != zelproto::kResultOk) return false;
  status[3] = channel.IsWireless() ? 1 : 0;
  out = status;
  return true;
}

void UpdatePagePower(CMarluneUSBDevice& page) {
  // A read still under way (a silent device) is not joined by another.
  if (!page.BeginPowerRead()) return;
  // Taken before the read is issued and copied into it, so the worker does not ask the page.
  const bool suspended = page.IsPowerPollSuspended() != 0;
  page.IssueRead<PowerStatus>(
      [suspended](CDeviceCommandChannel& ch, PowerStatus& status) {
        return ReadPowerStatus(ch, suspended, status) ? 1 : 0;
      },
      [&page](int read, PowerStatus& status) {
        // Ended before the result is looked at, since a failed read must also let the next one
        // start.
        page.EndPowerRead();
        if (read != 1) return;
        if (IPowerPanel* widget = page.GetPowerWidget()) widget->ShowPowerReport(status.data(), kPowerStatusBytes);
        page.OnPowerReport(status.data(), kPowerStatusBytes);
        if (HWND notify = page.GetNotifyWindow()) SendMessageW(notify, kMsgDeviceBatteryLevel, status[4], 0);
      });
}

bool IsReceiverLinkUp(CDeviceCommandChannel& channel) {
  return channel.IsOpen() && channel.IsWireless() && channel.CheckLink();
}

}  // namespace pagepower
