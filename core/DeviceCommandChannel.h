// The command pipe to one device: 64-byte command reports, each answered by
// one reply, over the device's own interface or its 2.4 GHz receiver. It
// picks transport, time-outs and chunk size by connection type, splits large
// transfers into chunks, serialises exchanges with its locks, dumps every
// exchange to the debugger output and maps reply status to result codes
// (see core/CommandReport.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <string>

#include "core/CommandReport.h"
#include "core/HidDevice.h"
#include "platform/sync/rules.h"
#include "platform/sync/sync.h"
#include "platform/win32.h"

class CDeviceCommandChannel {
 public:
  // The channel's locks (below, with their order), for the order's checks
  // in debug and sanitizer builds (platform/sync/rules.h).
  enum LockIndex : int {
    kCommandLock,
    kLightDataLock,
    kReceiverLock,
    kExchangeLock,
    kIoLock,
    kAnswersLock,
    kPathLock,
    kLockCount
  };
  static const platform::rules::LockOrder kLockOrder;

  CDeviceCommandChannel();
  ~CDeviceCommandChannel();
  CDeviceCommandChannel(const CDeviceCommandChannel&) = delete;
  CDeviceCommandChannel& operator=(const CDeviceCommandChannel&) = delete;

  // The transports, opened and closed only here, under the receiver and I/O
  // locks so that no exchange uses a transport while it is replaced. Every
  // false result leaves the channel closed.
  //
  // Attach opens one transport on a device path and marks the channel open.
  // AttachWired keeps the connection type (SetConnectionType picks the
  // chunks); AttachReceiver sets type 2.
  bool AttachWired(const wchar_t* path);
  bool AttachReceiver(const wchar_t* path);
  // Clears the open flag and closes both transports.
  void Detach();
  // Clears the open flag and closes the wired transport alone (devices that
  // have no receiver).
  void DetachWired();
  // Closes the receiver transport of a channel on its cable (the receiver
  // went while the cable holds the device); nothing else changes.
  void CloseReceiver();
  // Moves the channel between cable and receiver: the transport it goes to
  // is closed and opened on the path (the other one is left as it is), then
  // the channel is open again with that connection type.
  bool SwitchToWired(const wchar_t* path);
  bool SwitchToReceiver(const wchar_t* path);

  // A notification channel serves two listeners at once, one transport each:
  // the wired transport's flag is the open flag, the receiver's the wireless
  // flag. Each opens and closes under its own lock and leaves the other be.
  bool OpenListener(bool receiver, const wchar_t* path);
  void CloseListener(bool receiver);
  bool IsListenerOpen(bool receiver) const { return receiver ? IsWireless() : IsOpen(); }

  // Attach and the switches set the open flag and Detach clears it; clearing
  // it alone stops running transfers at their next chunk.
  bool IsOpen() const { return open.load(); }
  void SetOpen(bool value) { open.store(value ? TRUE : FALSE); }
  bool IsWireless() const { return wireless != FALSE; }
  bool IsLightSync() const { return lightSync.load() != FALSE; }
  void SetLightSync(bool value) { lightSync.store(value ? TRUE : FALSE); }
  bool IsBusy() const { return busy.load() != 0; }

  // How many configuration exchanges (every one but the live frames') were
  // made, how many of them the device left unanswered (the request could
  // not be written, no reply came, or the receiver answered in its place or
  // said it is out of reach), and whether it answered the last one.
  // Exchanges refused (a closed channel, a transport that is no longer the
  // command's) are not counted. The command worker looks at them around
  // each command.
  struct Answers {
    std::uint64_t exchanges = 0;
    std::uint64_t unanswered = 0;
    // Answered with status 0xFF or 0xFE: the device did not take them.
    std::uint64_t refused = 0;
    bool lastAnswered = true;
  };
  Answers GetAnswers() const {
    OrderedHold hold(answersLock, kAnswersLock);
    return answers;
  }
  // Whether the device the channel was last attached to is still there (a
  // silent device is; an unplugged one is not). Cheap enough for a retry.
  bool IsDevicePresent() const;
  // Told, on the exchanging thread, as soon as an exchange meets silence:
  // an unanswered one, or a reply still missing after kSilenceNoticeMs
  // (the exchange itself waits on to its time-out). Set before any
  // exchange runs; the command worker sets it.
  static constexpr DWORD kSilenceNoticeMs = 1000;
  void SetSilenceListener(std::function<void()> listener);

  // Each attach and detach starts a new attachment, each open or close of a
  // transport (the switches too) a new transport. A command bound to one
  // (CommandBinding, on its thread) sends nothing once the channel moved
  // on: what was meant for a device that went, or for the transport before
  // a switch, never reaches the one after it.
  std::uint64_t Attachment() const { return attachment.load(); }
  std::uint64_t TransportNumber() const { return transportNumber.load(); }
  // A begun session whose end the device did not take (refused, answered
  // by the receiver alone, met silence): the device still holds it, and the
  // next session ends it first. Owed by one attachment: an attach or detach
  // forgets it.
  void OweSessionEnd();
  bool TakeOwedSessionEnd();
  // For the calling thread's command (CommandBinding): the transport its
  // last exchange went to (1 cable, 2 receiver, 0 none), and whether the
  // channel moved to its other transport since the command began.
  int TransportUsed() const;
  bool MovedOn() const;
  // Until no open or close of a transport runs (true), or ms have passed: a
  // session's end waits out a switch's open, which lets the transport its
  // begin went to take exchanges again.
  bool WaitTransportsSettled(DWORD ms) const;
  // While one lives, the calling command's exchanges go to that transport
  // (0: the channel's) as long as its attachment lasts: the end of a session
  // goes where its begin went.
  class TransportHold {
   public:
    TransportHold(const CDeviceCommandChannel& channel, int transport);
    ~TransportHold();
    TransportHold(const TransportHold&) = delete;
    TransportHold& operator=(const TransportHold&) = delete;

   private:
    bool held_;
  };

  // Whether the device answered the last exchange that the calling
  // thread's command (CommandBinding) made on this channel: it answers
  // right now. False outside a command and before its first exchange.
  bool AnsweredJustNow() const;

  class CommandBinding {
   public:
    CommandBinding(const CDeviceCommandChannel& channel, std::uint64_t attachment, std::uint64_t transport);
    ~CommandBinding();
    CommandBinding(const CommandBinding&) = delete;
    CommandBinding& operator=(const CommandBinding&) = delete;
  };

  // For what reads the transports directly: the device-event threads read
  // the notification channel's reports, the headset sends its LED reports on
  // the wired one. Opening and closing stay with the calls above.
  CHidDevice& WiredTransport() { return wiredTransport; }
  CHidDevice& ReceiverTransport() { return receiverTransport; }
  // HID attributes of the transport in use (the receiver's when wireless).
  const platform::hid::Attributes& Attributes() const {
    return wireless ? receiverTransport.GetAttributes() : wiredTransport.GetAttributes();
  }

  // 2: through the receiver (24-byte chunks); anything else: wired (56).
  void SetConnectionType(int type);
  // Bytes of a whole key table transfer; false (nothing changed) above 512.
  bool SetDataSize(WORD size);
  WORD GetDataSize() const { return dataSize.load(); }
  BYTE GetChunkSize() const { return chunkSize.load(); }

  // One exchange: the request padded or cut to 64 bytes, then up to two
  // reads for the reply that echoes its command.
  int Transact(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred);
  // The same without the debugger dumps and with the live-frame time-outs.
  int TransactQuiet(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred);

  int BeginSession();
  int EndSession();
  int StartLightOutput();
  int ReadDeviceInfo(DeviceInfoBlock* out);
  int ReadKeyTable(BYTE* destination);
  int ReadKeyLedTable(BYTE* destination);
  int WriteKeyTable(const BYTE* data, int bank);
  int WriteAltKeyTable(const BYTE* data, int bank);
  int ReadProfileBlock(BYTE* destination, int n, int startAddress);
  int WriteProfileBlock(const BYTE* data, int n, int startAddress);
  int ReadPagedBlock(BYTE* destination, int n, int page, int pageSize);
  int WritePagedBlock(const BYTE* data, int n, int page, int pageSize);
  int WriteMacroData(const BYTE* data, int n);
  int WriteShootData(const BYTE* data, int n);
  int WriteLightFrame(const BYTE* data, int n);
  // n bytes (at most 56) at the address, copied from the reply on success.
  int ReadStatus(BYTE* destination, int n, int address);
  bool CheckLink();
  // The first chunk of the device-info read, its reply dropped: a harmless
  // exchange that every kind answers, to learn whether the device does now.
  int Probe();

 private:
  enum class Lock { Command, LightData, None };
  bool Open(CHidDevice& transport, const wchar_t* path);
  // Clears the open flag and lets an exchange in progress go at once, so
  // that the caller gets the transports' lock without waiting out a silent
  // device's time-outs.
  void CutExchanges();
  int Exchange(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred, bool quiet);
  // The same with exchangeLock already held.
  int ExchangeHeld(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred,
                   bool quiet);
  // One command moved in chunks: reads fill destination, writes send source.
  int Transfer(BYTE command, BYTE* destination, const BYTE* source, int total, int address, int chunk, Lock lock);
  int SimpleCommand(BYTE command);
  void NoteAnswer(bool answered);
  void NoteRefused();
  // One place for what every attach and detach starts anew.
  void StartAttachment();
  // The exchange was counted as answered, but by the receiver alone.
  void NoteDeviceAbsent();
  void NoteSilence();
  // False when the calling thread's command is bound to an earlier
  // attachment or transport.
  bool BoundToCurrent() const;

  // State, in the order the protocol describes it. The data and chunk sizes
  // are set on the UI thread when a device attaches and read by the command
  // worker.
  std::atomic<WORD> dataSize;
  std::atomic<BYTE> busy;
  std::atomic<BOOL> open;
  std::atomic<BOOL> lightSync;
  CHidDevice wiredTransport;
  CHidDevice receiverTransport;
  // Holds one of the channel's locks for a scope; where the build checks the
  // rules, taking it out of kLockOrder's order is reported.
  template <class Lockable>
  class OrderedHold {
   public:
    OrderedHold(Lockable& lock, LockIndex index) : lock_(lock) {
      if constexpr (platform::rules::kRulesChecked) platform::rules::Taking(kLockOrder, index, &lock_);
      if constexpr (std::is_same_v<Lockable, CRITICAL_SECTION>) EnterCriticalSection(&lock_);
      else lock_.lock();
    }
    ~OrderedHold() {
      if constexpr (std::is_same_v<Lockable, CRITICAL_SECTION>) LeaveCriticalSection(&lock_);
      else lock_.unlock();
      if constexpr (platform::rules::kRulesChecked) platform::rules::Released(&lock_);
    }
    OrderedHold(const OrderedHold&) = delete;
    OrderedHold& operator=(const OrderedHold&) = delete;

   private:
    Lockable& lock_;
  };

  // Lock order, outer first; a thread holding one takes only later ones:
  //   commandLock or lightDataLock (never both) -> exchangeLock -> ioLock -> answersLock
  //   receiverLock -> ioLock -> pathLock (opening and closing a transport)
  // kLockOrder holds the same for the checks (OrderedHold).
  // An open lets the exchange in progress go first (CutExchanges) rather
  // than wait for it under receiverLock. The silence listener may run under
  // ioLock (a request that could not be written): it takes only the command
  // worker's own lock and posts to the UI thread.
  CRITICAL_SECTION ioLock;
  CRITICAL_SECTION receiverLock;
  CRITICAL_SECTION commandLock;
  CRITICAL_SECTION lightDataLock;
  // Held over a whole exchange, its write and its reply, so that exchanges
  // of two threads (a live frame from the light-output thread and a command
  // from the command worker) never take each other's replies.
  std::mutex exchangeLock;
  // Atomic: the notification channel's reader threads test it.
  std::atomic<BOOL> wireless;
  std::atomic<BYTE> chunkSize;
  mutable std::mutex answersLock;
  Answers answers;
  std::function<void()> silenceListener;
  std::atomic<std::uint64_t> attachment{1};
  // The attachment that owes a session end; 0: none.
  std::atomic<std::uint64_t> endOwedAt{0};
  std::atomic<std::uint64_t> endOwedOn{0};
  std::atomic<std::uint64_t> transportNumber{1};
  // Set while no open or close of a transport runs (manual reset).
  HANDLE transportsSettled = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // The path last attached, for IsDevicePresent on the command worker.
  mutable std::mutex pathLock;
  std::wstring attachedPath;
};

// A configuration session over one scope: begun when made, ended on every
// way out of the scope when the device may have begun it: the begin was
// answered, or its reply was lost. A lost reply cannot tell a device that
// took the begin from one that stalled before it; only a device that
// answered just before took it. So the begin goes out only right after an
// answered exchange of the same command: when there was none, a probe
// (CDeviceCommandChannel::Probe) goes first, and a probe that meets silence
// sends no begin and ends nothing (the retried command sends its own).
class CConfigSession {
 public:
  explicit CConfigSession(CDeviceCommandChannel& channel);
  ~CConfigSession();
  CConfigSession(const CConfigSession&) = delete;
  CConfigSession& operator=(const CConfigSession&) = delete;

  // BeginSession's result, or the probe's when it met silence.
  int Result() const { return m_nResult; }
  // Ends the session now: EndSession's result, or 1 when there was none to
  // end (or it has been ended already).
  int End();

 private:
  // The longest an end waits for a switch's open (WaitTransportsSettled).
  static constexpr DWORD kSwitchWaitMs = 1000;
  CDeviceCommandChannel& m_Channel;
  bool m_bEnd = false;
  int m_nResult = 0;
  // The transport the begin went to (TransportUsed).
  int m_nTransport = 0;
};
