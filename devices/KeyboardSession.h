// A configuration session over one scope: begun when made and ended on every
// way out of the scope whenever the keyboard may have begun it.
#pragma once

#include "core/DeviceCommandChannel.h"

class CConfigSession {
 public:
  explicit CConfigSession(CDeviceCommandChannel& channel) : m_Channel(channel) {
    const bool wasOpen = channel.IsOpen();
    m_nResult = channel.BeginSession();
    // A begin that was never written cannot have begun anything.
    m_bEnd = wasOpen && m_nResult != zelproto::kResultWriteFailed;
  }
  ~CConfigSession() {
    if (m_bEnd) m_Channel.EndSession();
  }
  CConfigSession(const CConfigSession&) = delete;
  CConfigSession& operator=(const CConfigSession&) = delete;

  int Result() const { return m_nResult; }

 private:
  CDeviceCommandChannel& m_Channel;
  bool m_bEnd = false;
  int m_nResult = 0;
};
