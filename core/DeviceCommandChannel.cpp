#include "core/DeviceCommandChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/TextHelpers.h"
#include "platform/hid/hid.h"
#include "platform/sync/clock.h"
#include "platform/text.h"

namespace {

using namespace zelproto;

constexpr DWORD kWiredTimeoutMs = 1000;
constexpr DWORD kReceiverTimeoutMs = 5000;
constexpr DWORD kQuietReceiverTimeoutMs = 500;
// Late replies taken off before a request; a device never has more queued.
constexpr int kMaxStaleReplies = 64;
constexpr DWORD kEndSessionPauseMs = 10;
constexpr WORD kMaxDataSize = 512;

// Sets the busy flag for one exchange and clears it on every way out.
class BusyScope {
 public:
  explicit BusyScope(std::atomic<BYTE>& busy) : busy_(busy) { busy_.store(1); }
  ~BusyScope() { busy_.store(0); }

 private:
  std::atomic<BYTE>& busy_;
};

// Two lines of 32 bytes, grouped by four.
void DumpReport(const wchar_t* title, const BYTE* report) {
  std::wstring text = title;
  text += L"\n";
  for (int line = 0; line < 2; ++line) {
    const BYTE* b = report + line * 32;
    for (int i = 0; i < 32; ++i) {
      wchar_t hex[4];
      std::swprintf(hex, 4, L"%02x", b[i]);
      text += hex;
      if (i == 31) break;
      if (i % 4 != 3) text += L" ";
      else text += i < 12 ? L"   " : L"  ";
    }
    text += L"\n";
  }
  DebugOutput(text);
}

// The command the calling thread runs for a channel (CommandBinding).
struct Binding {
  const CDeviceCommandChannel* channel = nullptr;
  std::uint64_t attachment = 0;
  std::uint64_t transport = 0;
  // The device answered the last exchange the command made.
  bool answered = false;
  // The transport its last exchange went to (1 cable, 2 receiver; 0 none),
  // and the one its exchanges go to whatever the channel's (0: the channel's).
  int used = 0;
  int pinned = 0;
};
thread_local Binding tBinding;

int StatusResult(const CommandReport& reply) {
  if (reply.Status() == kStatusErrorFF) return kResultStatusFF;
  if (reply.Status() == kStatusErrorFE) return kResultStatusFE;
  return kResultOk;
}

}  // namespace

// The order written beside the locks (DeviceCommandChannel.h): for each lock,
// the ones a thread may hold when it takes it.
namespace {
constexpr unsigned Under(std::initializer_list<int> locks) {
  unsigned mask = 0;
  for (int l : locks) mask |= 1U << l;
  return mask;
}
using Ch = CDeviceCommandChannel;
constexpr const char* kLockNames[Ch::kLockCount] = {"commandLock", "lightDataLock", "receiverLock", "exchangeLock",
                                                    "ioLock",      "answersLock",   "pathLock"};
constexpr unsigned kTakenUnder[Ch::kLockCount] = {
    /* commandLock */ 0,
    /* lightDataLock */ 0,
    /* receiverLock */ 0,
    /* exchangeLock */ Under({Ch::kCommandLock, Ch::kLightDataLock}),
    /* ioLock */ Under({Ch::kCommandLock, Ch::kLightDataLock, Ch::kExchangeLock, Ch::kReceiverLock}),
    /* answersLock */ Under({Ch::kCommandLock, Ch::kLightDataLock, Ch::kExchangeLock, Ch::kIoLock}),
    /* pathLock */ Under({Ch::kReceiverLock, Ch::kIoLock}),
};
}  // namespace

const platform::rules::LockOrder CDeviceCommandChannel::kLockOrder = {
    "commandLock or lightDataLock (never both) -> exchangeLock -> ioLock -> answersLock; "
    "receiverLock -> ioLock -> pathLock",
    kLockNames, kTakenUnder};

CDeviceCommandChannel::CDeviceCommandChannel()
    : dataSize(kMaxDataSize), busy(0), open(FALSE), lightSync(FALSE), wireless(FALSE), chunkSize(kChunkReceiver) {
  InitializeCriticalSection(&ioLock);
  InitializeCriticalSection(&receiverLock);
  InitializeCriticalSection(&commandLock);
  InitializeCriticalSection(&lightDataLock);
}

CDeviceCommandChannel::~CDeviceCommandChannel() {
  open.store(FALSE);
  CloseHandle(transportsSettled);
  DeleteCriticalSection(&lightDataLock);
  DeleteCriticalSection(&commandLock);
  DeleteCriticalSection(&receiverLock);
  DeleteCriticalSection(&ioLock);
}

namespace {

// Opens the transport; a failure says why on the debug output.
bool OpenTransport(CHidDevice& transport, const wchar_t* path) {
  if (!path) return false;
  if (transport.Open(path, true, true, true, false)) return true;
  DebugOutput(L"cannot open " + std::wstring(path) + L": " + platform::FromUtf8(transport.OpenError()));
  return false;
}

}  // namespace

CDeviceCommandChannel::CommandBinding::CommandBinding(const CDeviceCommandChannel& channel, std::uint64_t attachment,
                                                      std::uint64_t transport) {
  tBinding = {&channel, attachment, transport};
}

CDeviceCommandChannel::CommandBinding::~CommandBinding() { tBinding = {}; }

bool CDeviceCommandChannel::AnsweredJustNow() const { return tBinding.channel == this && tBinding.answered; }

bool CDeviceCommandChannel::BoundToCurrent() const {
  if (tBinding.channel != this) return true;
  if (tBinding.attachment != attachment.load()) return false;
  // An exchange held to the transport its session began on goes there,
  // though the channel moved to its other one.
  return tBinding.pinned != 0 || tBinding.transport == transportNumber.load();
}

int CDeviceCommandChannel::TransportUsed() const { return tBinding.channel == this ? tBinding.used : 0; }

bool CDeviceCommandChannel::MovedOn() const {
  return tBinding.channel == this && tBinding.attachment == attachment.load() &&
         tBinding.transport != transportNumber.load();
}

CDeviceCommandChannel::TransportHold::TransportHold(const CDeviceCommandChannel& channel, int transport)
    : held_(tBinding.channel == &channel && transport != 0) {
  if (held_) tBinding.pinned = transport;
}

CDeviceCommandChannel::TransportHold::~TransportHold() {
  if (held_) tBinding.pinned = 0;
}

void CDeviceCommandChannel::SetSilenceListener(std::function<void()> listener) {
  OrderedHold hold(answersLock, kAnswersLock);
  silenceListener = std::move(listener);
}

void CDeviceCommandChannel::CutExchanges() {
  // Set again once the open or close that cuts them is done.
  ResetEvent(transportsSettled);
  // First: an exchange let go below must find its transport gone.
  ++transportNumber;
  open.store(FALSE);
  wiredTransport.CancelIo();
  receiverTransport.CancelIo();
}

namespace {

// Sets the event on every way out of the scope.
class SetOnExit {
 public:
  explicit SetOnExit(HANDLE event) : event_(event) {}
  ~SetOnExit() { SetEvent(event_); }
  SetOnExit(const SetOnExit&) = delete;
  SetOnExit& operator=(const SetOnExit&) = delete;

 private:
  HANDLE event_;
};

}  // namespace

bool CDeviceCommandChannel::WaitTransportsSettled(DWORD ms) const {
  return WaitForSingleObject(transportsSettled, ms) == WAIT_OBJECT_0;
}

bool CDeviceCommandChannel::Open(CHidDevice& transport, const wchar_t* path) {
  const SetOnExit settled(transportsSettled);
  CutExchanges();
  OrderedHold receiver(receiverLock, kReceiverLock);
  OrderedHold io(ioLock, kIoLock);
  // The transport left as it is takes exchanges again; the one opened is new.
  CHidDevice& other = &transport == &wiredTransport ? receiverTransport : wiredTransport;
  other.ResumeIo();
  if (!OpenTransport(transport, path)) return false;
  {
    OrderedHold hold(pathLock, kPathLock);
    attachedPath = path;
  }
  open.store(TRUE);
  return true;
}

bool CDeviceCommandChannel::IsDevicePresent() const {
  std::wstring path;
  {
    OrderedHold hold(pathLock, kPathLock);
    path = attachedPath;
  }
  return !path.empty() && platform::hid::IsPresent(path);
}

void CDeviceCommandChannel::StartAttachment() {
  // A session the last device owed dies with it (TakeOwedSessionEnd).
  ++attachment;
}

void CDeviceCommandChannel::OweSessionEnd() {
  // For the attachment and the transport the calling command was made for:
  // an end owed by a device that went is never sent to the next one, nor
  // one owed on a transport to the other, which began no session.
  const bool bound = tBinding.channel == this;
  endOwedOn.store(bound ? tBinding.transport : transportNumber.load());
  endOwedAt.store(bound ? tBinding.attachment : attachment.load());
}

bool CDeviceCommandChannel::TakeOwedSessionEnd() {
  const std::uint64_t owed = endOwedAt.exchange(0);
  const std::uint64_t on = endOwedOn.exchange(0);
  const std::uint64_t transport = tBinding.channel == this ? tBinding.transport : transportNumber.load();
  return owed != 0 && owed == attachment.load() && on == transport;
}

bool CDeviceCommandChannel::AttachWired(const wchar_t* path) {
  StartAttachment();
  return Open(wiredTransport, path);
}

bool CDeviceCommandChannel::AttachReceiver(const wchar_t* path) {
  StartAttachment();
  if (!Open(receiverTransport, path)) return false;
  SetConnectionType(2);
  return true;
}

void CDeviceCommandChannel::Detach() {
  const SetOnExit settled(transportsSettled);
  StartAttachment();
  CutExchanges();
  OrderedHold receiver(receiverLock, kReceiverLock);
  OrderedHold io(ioLock, kIoLock);
  open.store(FALSE);
  wiredTransport.Close();
  receiverTransport.Close();
}

bool CDeviceCommandChannel::OpenListener(bool receiver, const wchar_t* path) {
  OrderedHold hold(receiver ? receiverLock : ioLock, receiver ? kReceiverLock : kIoLock);
  CHidDevice& transport = receiver ? receiverTransport : wiredTransport;
  transport.Close();
  const bool opened = OpenTransport(transport, path);
  if (receiver) {
    wireless = opened ? TRUE : FALSE;
  } else {
    open.store(opened ? TRUE : FALSE);
  }
  return opened;
}

void CDeviceCommandChannel::CloseListener(bool receiver) {
  OrderedHold hold(receiver ? receiverLock : ioLock, receiver ? kReceiverLock : kIoLock);
  if (receiver) {
    wireless = FALSE;
  } else {
    open.store(FALSE);
  }
  (receiver ? receiverTransport : wiredTransport).Close();
}

void CDeviceCommandChannel::DetachWired() {
  const SetOnExit settled(transportsSettled);
  StartAttachment();
  CutExchanges();
  OrderedHold receiver(receiverLock, kReceiverLock);
  OrderedHold io(ioLock, kIoLock);
  open.store(FALSE);
  wiredTransport.Close();
}

void CDeviceCommandChannel::CloseReceiver() {
  // The exchanges use the wired transport: closing the other one need not
  // wait for them (a transport is safe to close while another thread uses it).
  OrderedHold receiver(receiverLock, kReceiverLock);
  if (!IsWireless()) receiverTransport.Close();
}

bool CDeviceCommandChannel::SwitchToWired(const wchar_t* path) {
  if (!Open(wiredTransport, path)) return false;
  SetConnectionType(1);
  return true;
}

bool CDeviceCommandChannel::SwitchToReceiver(const wchar_t* path) {
  if (!Open(receiverTransport, path)) return false;
  SetConnectionType(2);
  return true;
}

void CDeviceCommandChannel::SetConnectionType(int type) {
  if (type == 2) {
    wireless = TRUE;
    chunkSize = kChunkReceiver;
  } else {
    wireless = FALSE;
    chunkSize = kChunkWired;
  }
}

bool CDeviceCommandChannel::SetDataSize(WORD size) {
  if (size > kMaxDataSize) return false;
  dataSize = size;
  return true;
}

int CDeviceCommandChannel::Transact(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                                    DWORD* transferred) {
  return Exchange(request, requestLength, reply, replyLength, transferred, false);
}

int CDeviceCommandChannel::TransactQuiet(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                                         DWORD* transferred) {
  return Exchange(request, requestLength, reply, replyLength, transferred, true);
}

int CDeviceCommandChannel::Exchange(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                                    DWORD* transferred, bool quiet) {
  OrderedHold whole(exchangeLock, kExchangeLock);
  return ExchangeHeld(request, requestLength, reply, replyLength, transferred, quiet);
}

int CDeviceCommandChannel::ExchangeHeld(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                                        DWORD* transferred, bool quiet) {
  BusyScope busyScope(busy);
  if (transferred) *transferred = 0;
  if (!open.load() || !BoundToCurrent() || !request || !reply || replyLength <= 0) return kResultNoReply;

  BYTE report[kReportSize] = {};
  std::memcpy(report, request, std::min<std::size_t>(std::max(requestLength, 0), kReportSize));
  if (!quiet) DumpReport(L"命令", report);

  bool viaReceiver = false;
  CHidDevice* chosen = nullptr;
  DWORD timeout = 0;
  {
    OrderedHold lock(ioLock, kIoLock);
    // The transport is chosen under the lock a switch opens under, after the
    // binding is asked again there: a switch cannot come between, so the
    // exchange goes on the transport its command is bound to.
    if (!BoundToCurrent()) return kResultNoReply;
    viaReceiver = tBinding.channel == this && tBinding.pinned != 0 ? tBinding.pinned == 2 : wireless != FALSE;
    chosen = viaReceiver ? &receiverTransport : &wiredTransport;
    timeout = viaReceiver ? (quiet ? kQuietReceiverTimeoutMs : kReceiverTimeoutMs) : kWiredTimeoutMs;
    if (tBinding.channel == this) tBinding.used = viaReceiver ? 2 : 1;
  }
  CHidDevice& transport = *chosen;

  {
    OrderedHold lock(ioLock, kIoLock);
    // A reply that came after its exchange gave up is no answer to this
    // request: what already waits is taken off first, so it is never read
    // as this command's reply.
    BYTE stale[kReportSize];
    DWORD got = 0;
    for (int n = 0; n < kMaxStaleReplies && transport.Read(stale, kReportSize, &got, 0) && got > 0; ++n) {}
    DWORD written = 0;
    if (!transport.Write(report, kReportSize, &written, timeout)) {
      if (!quiet) NoteAnswer(false);
      return kResultWriteFailed;
    }
  }

  // A reply that does not echo the command after both reads counts as none:
  // its bytes are never taken as this command's data.
  int result = kResultNoReply;
  bool silenceNoted = false;
  {
    OrderedHold lock(ioLock, kIoLock);
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::memset(reply, 0, replyLength);
      DWORD got = 0;
      bool read = false;
      if (quiet || silenceNoted || timeout <= kSilenceNoticeMs) {
        const std::int64_t start = platform::CurrentClock().NowMicros();
        read = transport.Read(reply, replyLength, &got, timeout);
        const std::int64_t waited = platform::CurrentClock().NowMicros() - start;
        // A read that waited out its whole time-out met silence: the owner
        // hears it now, not after the second read.
        if (!read && !quiet && !silenceNoted && waited >= static_cast<std::int64_t>(timeout) * 1000) {
          silenceNoted = true;
          NoteSilence();
        }
      } else {
        // The wait is split: past the notice the owner learns of the
        // silence while the exchange still waits for its reply.
        const std::int64_t start = platform::CurrentClock().NowMicros();
        read = transport.Read(reply, replyLength, &got, kSilenceNoticeMs);
        const std::int64_t waited = platform::CurrentClock().NowMicros() - start;
        if (!read && waited >= static_cast<std::int64_t>(kSilenceNoticeMs) * 1000) {
          silenceNoted = true;
          NoteSilence();
          read = transport.Read(reply, replyLength, &got, timeout - kSilenceNoticeMs);
        }
      }
      if (!read || got <= 3) continue;
      if (reply[3] == report[3]) {
        result = kResultOk;
        if (transferred) *transferred = got;
        break;
      }
      if (viaReceiver && reply[3] == kCmdCheckLink) {
        result = kResultReceiverAnswered;
        break;
      }
    }
  }
  if (!quiet && replyLength >= static_cast<int>(kReportSize)) DumpReport(L"返回", reply);
  // The receiver's answer in the device's place is no answer of the device.
  if (!quiet) NoteAnswer(result == kResultOk);
  if (result == kResultNoReply) std::memset(reply, 0, replyLength);
  return result;
}

void CDeviceCommandChannel::NoteAnswer(bool answered) {
  {
    OrderedHold hold(answersLock, kAnswersLock);
    ++answers.exchanges;
    if (!answered) ++answers.unanswered;
    answers.lastAnswered = answered;
  }
  if (tBinding.channel == this) tBinding.answered = answered;
  if (!answered) NoteSilence();
}

void CDeviceCommandChannel::NoteRefused() {
  OrderedHold hold(answersLock, kAnswersLock);
  ++answers.refused;
}

void CDeviceCommandChannel::NoteDeviceAbsent() {
  {
    OrderedHold hold(answersLock, kAnswersLock);
    ++answers.unanswered;
    answers.lastAnswered = false;
  }
  if (tBinding.channel == this) tBinding.answered = false;
  NoteSilence();
}

void CDeviceCommandChannel::NoteSilence() {
  std::function<void()> listener;
  {
    OrderedHold hold(answersLock, kAnswersLock);
    listener = silenceListener;
  }
  if (listener) listener();
}

int CDeviceCommandChannel::Transfer(BYTE command, BYTE* destination, const BYTE* source, int total, int address,
                                    int chunk, Lock lock) {
  const bool lightFrame = command == kCmdLightFrame;
  CommandReport request;
  request.bytes[0] = kReportId;
  request.SetCommand(command);
  for (int offset = 0; offset < total; offset += chunk) {
    const int length = std::min(chunk, total - offset);
    request.SetLength(static_cast<BYTE>(length));
    request.SetAddress(static_cast<WORD>(address + offset));
    if (source) std::memcpy(request.Data(), source + offset, length);
    request.UpdateChecksum();

    // A live frame chunk is dropped while any exchange runs; a dropped chunk
    // has no reply, so there is no status to judge.
    if (lightFrame && busy.load()) {
      DebugOutput(L"放弃灯光数据");
      continue;
    }
    CommandReport reply;
    int result = kResultNoReply;
    bool dropped = false;
    {
      std::optional<OrderedHold<CRITICAL_SECTION>> held;
      if (lock == Lock::Command) held.emplace(commandLock, kCommandLock);
      else if (lock == Lock::LightData) held.emplace(lightDataLock, kLightDataLock);
      if (lightFrame) {
        // The frame may come from another thread than the commands: it never
        // waits for one, and one that begins meanwhile waits for its chunk.
        std::unique_lock<std::mutex> whole(exchangeLock, std::try_to_lock);
        if (whole.owns_lock())
          result = ExchangeHeld(request.bytes, kReportSize, reply.bytes, kReportSize, nullptr, true);
        else dropped = true;
      } else {
        result = Transact(request.bytes, kReportSize, reply.bytes, kReportSize, nullptr);
      }
    }
    if (dropped) {
      DebugOutput(L"放弃灯光数据");
      continue;
    }
    if (result != kResultOk) return result;
    const int status = StatusResult(reply);
    if (status != kResultOk) {
      if (!lightFrame) NoteRefused();
      return status;
    }
    if (destination) std::memcpy(destination + offset, reply.Data(), length);
  }
  return kResultOk;
}

int CDeviceCommandChannel::SimpleCommand(BYTE command) {
  CommandReport request;
  request.bytes[0] = kReportId;
  request.SetCommand(command);
  request.UpdateChecksum();
  CommandReport reply;
  int result;
  {
    OrderedHold lock(commandLock, kCommandLock);
    result = Transact(request.bytes, kReportSize, reply.bytes, kReportSize, nullptr);
  }
  if (result != kResultOk) return result;
  result = StatusResult(reply);
  if (result != kResultOk) NoteRefused();
  return result;
}

int CDeviceCommandChannel::BeginSession() { return SimpleCommand(kCmdBeginSession); }

int CDeviceCommandChannel::EndSession() {
  // Rounded to the tick this pause would last up to 25 ms.
  platform::SleepExactly(kEndSessionPauseMs);
  return SimpleCommand(kCmdEndSession);
}

int CDeviceCommandChannel::StartLightOutput() { return SimpleCommand(kCmdStartLightOutput); }

int CDeviceCommandChannel::ReadDeviceInfo(DeviceInfoBlock* out) {
  DeviceInfoBlock block;
  const int result = Transfer(kCmdDeviceInfo, block.bytes, nullptr, kDeviceInfoSize, 0, chunkSize, Lock::Command);
  if (result == kResultOk && out) *out = block;
  return result;
}

int CDeviceCommandChannel::ReadKeyTable(BYTE* destination) {
  return Transfer(kCmdReadKeyTable, destination, nullptr, dataSize, 0, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::ReadKeyLedTable(BYTE* destination) {
  return Transfer(kCmdReadKeyLeds, destination, nullptr, dataSize / 3, 0, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::WriteKeyTable(const BYTE* data, int bank) {
  if (bank != 0) return kResultBadBank;
  return Transfer(kCmdWriteKeyTable, nullptr, data, dataSize, bank * 512, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::WriteAltKeyTable(const BYTE* data, int bank) {
  if (bank != 0) return kResultBadBank;
  return Transfer(kCmdWriteAltKeyTable, nullptr, data, dataSize, bank * 512, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::ReadProfileBlock(BYTE* destination, int n, int startAddress) {
  return Transfer(kCmdReadProfile, destination, nullptr, n, startAddress, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::WriteProfileBlock(const BYTE* data, int n, int startAddress) {
  return Transfer(kCmdWriteProfile, nullptr, data, n, startAddress, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::ReadPagedBlock(BYTE* destination, int n, int page, int pageSize) {
  return Transfer(kCmdReadPaged, destination, nullptr, n, page * pageSize, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::WritePagedBlock(const BYTE* data, int n, int page, int pageSize) {
  return Transfer(kCmdWritePaged, nullptr, data, n, page * pageSize, chunkSize, Lock::LightData);
}

int CDeviceCommandChannel::WriteMacroData(const BYTE* data, int n) {
  return Transfer(kCmdMacroData, nullptr, data, n, 0, chunkSize, Lock::Command);
}

int CDeviceCommandChannel::WriteShootData(const BYTE* data, int n) {
  return Transfer(kCmdShootData, nullptr, data, n, 0, kChunkShoot, Lock::None);
}

int CDeviceCommandChannel::WriteLightFrame(const BYTE* data, int n) {
  return Transfer(kCmdLightFrame, nullptr, data, n, 0, chunkSize, Lock::LightData);
}

int CDeviceCommandChannel::ReadStatus(BYTE* destination, int n, int address) {
  // One report carries at most 56 data bytes; a longer read would copy past
  // the reply.
  if (n < 0 || n > static_cast<int>(kMaxData)) return kResultNoReply;
  CommandReport request;
  request.bytes[0] = kReportId;
  request.SetCommand(kCmdReadStatus);
  request.SetLength(static_cast<BYTE>(n));
  request.SetAddress(static_cast<WORD>(address));
  request.UpdateChecksum();
  CommandReport reply;
  int result;
  {
    OrderedHold lock(commandLock, kCommandLock);
    result = Transact(request.bytes, kReportSize, reply.bytes, kReportSize, nullptr);
  }
  if (result != kResultOk) return result;
  result = StatusResult(reply);
  if (result != kResultOk) NoteRefused();
  if (result == kResultOk && destination) std::memcpy(destination, reply.Data(), n);
  return result;
}

int CDeviceCommandChannel::Probe() {
  BYTE head[kDeviceInfoSize];
  const int length = std::min<int>(chunkSize, kDeviceInfoSize);
  return Transfer(kCmdDeviceInfo, head, nullptr, length, 0, chunkSize, Lock::Command);
}

bool CDeviceCommandChannel::CheckLink() {
  if (!wireless) return true;
  CommandReport request;
  request.bytes[0] = kReportId;
  request.SetCommand(kCmdCheckLink);
  request.UpdateChecksum();
  CommandReport reply;
  int result;
  {
    OrderedHold lock(commandLock, kCommandLock);
    result = Transact(request.bytes, kReportSize, reply.bytes, kReportSize, nullptr);
  }
  if (result != kResultOk || StatusResult(reply) != kResultOk) return false;
  // The receiver answered, but the device behind it is out of reach.
  if (reply.Data()[0] != kLinkedMarker) {
    NoteDeviceAbsent();
    return false;
  }
  return true;
}

namespace {

// Ends the session; true when the device took the end: answered, or its
// reply lost right after an answer (the device was there to take it).
// went: whether the end went out at all.
bool EndTaken(CDeviceCommandChannel& channel, int* result, bool* went = nullptr) {
  const std::uint64_t sent = channel.GetAnswers().exchanges;
  const bool afterAnswer = channel.AnsweredJustNow();
  *result = channel.EndSession();
  const bool counted = channel.GetAnswers().exchanges != sent;
  if (went) *went = counted;
  return *result == kResultOk || (*result == kResultNoReply && counted && afterAnswer);
}

}  // namespace

CConfigSession::CConfigSession(CDeviceCommandChannel& channel) : m_Channel(channel) {
  const bool owed = channel.TakeOwedSessionEnd();
  if (!channel.AnsweredJustNow()) {
    const int probe = channel.Probe();
    // A status error is still the device's answer.
    if (probe == kResultNoReply || probe == kResultWriteFailed || probe == kResultReceiverAnswered) {
      if (owed) channel.OweSessionEnd();
      m_nResult = probe;
      return;
    }
  }
  // The device still holds the last session: it is ended before a new one
  // begins, and nothing begins inside it.
  int ended = kResultOk;
  if (owed && !EndTaken(channel, &ended)) {
    channel.OweSessionEnd();
    m_nResult = ended == kResultOk ? static_cast<int>(kResultNoReply) : ended;
    return;
  }
  const std::uint64_t sent = channel.GetAnswers().exchanges;
  m_nResult = channel.BeginSession();
  // A begin sent right after an answer and left without a reply was taken
  // and its reply lost: the device holds the session.
  m_bEnd = m_nResult == kResultOk || (m_nResult == kResultNoReply && channel.GetAnswers().exchanges != sent);
  if (m_bEnd) m_nTransport = channel.TransportUsed();
}

CConfigSession::~CConfigSession() { End(); }

int CConfigSession::End() {
  if (!m_bEnd) return kResultOk;
  m_bEnd = false;
  int result = kResultOk;
  bool moved = m_Channel.MovedOn();
  for (;;) {
    // The channel went over to its other transport: the end goes where the
    // begin went, once the switch's open lets that transport take exchanges
    // again (till then it finds the channel closed, and the end would be
    // owed to a transport no later session begins on).
    if (moved) m_Channel.WaitTransportsSettled(kSwitchWaitMs);
    const CDeviceCommandChannel::TransportHold hold(m_Channel, moved ? m_nTransport : 0);
    bool went = false;
    if (EndTaken(m_Channel, &result, &went)) return result;
    // The switch came between the end's pause and its sending: it goes once
    // more, where the begin went.
    if (moved || went || !m_Channel.MovedOn()) break;
    moved = true;
  }
  // Refused, answered by the receiver alone, not sent, or met silence: the
  // device may still hold the session, and the next session ends it first.
  m_Channel.OweSessionEnd();
  return result;
}
