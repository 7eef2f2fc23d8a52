#include "core/DeviceLink.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/sync/rules.h"

namespace {

using State = CDeviceLink::State;

constexpr unsigned Bit(State s) { return 1U << static_cast<int>(s); }

// Only a switch's open fails to Cut: every other state leaves for another
// open or for no device.
constexpr unsigned kLeaving = Bit(State::Opening) | Bit(State::Detached);

// The moves of the table in the header, row by row.
constexpr std::array<unsigned, CDeviceLink::kStateCount> kMoves = {
    /* Opening */ Bit(State::Greeting) | Bit(State::Cut) | Bit(State::Detached),
    /* Greeting */ Bit(State::AttachReads) | Bit(State::Ready) | Bit(State::Silent) | Bit(State::OutOfReach) | kLeaving,
    /* AttachReads */ Bit(State::Ready) | Bit(State::Refused) | Bit(State::Silent) | Bit(State::OutOfReach) | kLeaving,
    /* Ready */ Bit(State::AttachReads) | Bit(State::Silent) | Bit(State::OutOfReach) | Bit(State::Refused) | kLeaving,
    /* Silent */ Bit(State::Ready) | Bit(State::Refused) | Bit(State::AttachReads) | Bit(State::OutOfReach) | kLeaving,
    /* OutOfReach */ Bit(State::Ready) | Bit(State::Refused) | Bit(State::AttachReads) | Bit(State::Silent) | kLeaving,
    /* Refused */ Bit(State::Ready) | Bit(State::AttachReads) | Bit(State::Silent) | Bit(State::OutOfReach) | kLeaving,
    /* Cut */ Bit(State::Opening) | Bit(State::Detached),
    /* Detached */ Bit(State::Opening),
};

// No transport open.
constexpr unsigned kClosed = kLeaving | Bit(State::Cut);

// Where reads and writes go on: a link that is open and read.
constexpr unsigned kServing = Bit(State::Ready) | Bit(State::Refused) | Bit(State::Silent) | Bit(State::OutOfReach);

bool In(State s, unsigned set) { return (Bit(s) & set) != 0; }

}  // namespace

bool CDeviceLink::CanMove(State from, State to) {
  return from == to || (kMoves[static_cast<std::size_t>(from)] & Bit(to)) != 0;
}

const wchar_t* CDeviceLink::Name(State state) {
  switch (state) {
    case State::Opening:
      return L"opening";
    case State::Greeting:
      return L"greeting";
    case State::AttachReads:
      return L"attach reads";
    case State::Ready:
      return L"ready";
    case State::Silent:
      return L"silent";
    case State::OutOfReach:
      return L"out of reach";
    case State::Refused:
      return L"refused";
    case State::Cut:
      return L"cut";
    case State::Detached:
      return L"detached";
  }
  return L"?";
}

CDeviceLink::CDeviceLink(CCommandWorker::Deliver deliver, CCommandWorker::ThreadStart start)
    : worker_(
          channel_, std::move(deliver), [this](bool answering) { NoteAnswering(answering); }, std::move(start)) {}

CDeviceLink::~CDeviceLink() { worker_.Stop(); }

std::atomic<int> CDeviceLink::refusedMoves_{0};

void CDeviceLink::Move(State to) {
  if (to == state_) return;
  if (!CanMove(state_, to)) {
    ++refusedMoves_;
    const std::wstring what = std::wstring(L"device link: no move from ") + Name(state_) + L" to " + Name(to);
    if constexpr (platform::rules::kRulesChecked) platform::rules::Broken(WideToUtf8(what));
    DebugOutput(what + L"\n");
    return;
  }
  state_ = to;
}

bool CDeviceLink::IsServing() const { return In(state_, kServing); }

CDeviceLink::State CDeviceLink::Settled() const {
  for (const auto& [section, s] : sections_)
    if (s.refused) return State::Refused;
  return State::Ready;
}

void CDeviceLink::StartAttachment() {
  // What waited was meant for the device before: it sends nothing to this one.
  worker_.NewAttachment();
  transportUnread_ = false;
  // The device met now may hold anything: its reads say what.
  known_.clear();
  wanted_.clear();
}

bool CDeviceLink::AttachWired(const wchar_t* path) {
  Move(State::Opening);
  const bool opened = channel_.AttachWired(path);
  StartAttachment();
  Move(opened ? State::Greeting : State::Detached);
  return opened;
}

bool CDeviceLink::AttachReceiver(const wchar_t* path) {
  Move(State::Opening);
  const bool opened = channel_.AttachReceiver(path);
  StartAttachment();
  Move(opened ? State::Greeting : State::Detached);
  return opened;
}

void CDeviceLink::Detach(bool wiredOnly) {
  if (wiredOnly) channel_.DetachWired();
  else channel_.Detach();
  // What waits ends with its result, on the closed channel.
  StartAttachment();
  Move(State::Detached);
}

bool CDeviceLink::SwitchTransport(bool toWired, const wchar_t* path, const std::function<void()>& greet) {
  Move(State::Opening);
  known_.clear();
  wanted_.clear();
  // The reads under way were the other transport's: their end is no attach's
  // of this one, which writes nothing before its own.
  ++readsRound_;
  transportUnread_ = true;
  const bool opened = worker_.ChangeTransport([&] {
    if (!(toWired ? channel_.SwitchToWired(path) : channel_.SwitchToReceiver(path))) return false;
    if (greet) greet();
    return true;
  });
  Move(opened ? State::Greeting : State::Cut);
  return opened;
}

void CDeviceLink::BeginAttachReads() {
  ++readsRound_;
  readFailed_ = false;
  readsOwed_ = true;
  attachedAt_ = channel_.Attachment();
  // An attach that comes after its device went (or before a switch opened)
  // reads nothing: the link stays where it is.
  if (!In(state_, kClosed)) Move(State::AttachReads);
}

void CDeviceLink::NoteAttachRead(int result) {
  if (result != zelproto::kResultOk) readFailed_ = true;
}

void CDeviceLink::EndAttachReads(std::uint64_t round) {
  if (round != readsRound_) return;
  readsOwed_ = false;
  transportUnread_ = false;
  attachedAt_ = channel_.Attachment();
  if (channel_.IsOpen()) {
    Move(answering_ ? Settled() : State::Silent);
  } else {
    // Gone before its reads: what is due waits for the next attach, and
    // stands over what that one reads.
    for (auto& [section, s] : sections_) s.cut = true;
  }
  WriteDue(false);
}

void CDeviceLink::Issue(int slot, bool keep, CCommandWorker::Exchanges run, Done done, Writer writer) {
  if (writer && Holds(slot)) {
    Hold(slot, std::move(writer), std::move(done));
    return;
  }
  if (writer && !channel_.IsOpen()) {
    // Nothing reaches the device now: the change waits for the next attach,
    // and its done, in the order of the commands, gets that it did not run.
    Defer(slot, std::move(writer));
    if (done)
      worker_.Post({CCommandWorker::kNoSlot, false, [](CDeviceCommandChannel&) { return CCommandWorker::kNotRun; },
                    std::move(done)});
    return;
  }
  if (writer) {
    struct Outcome {
      std::atomic<bool> taken{false};
      std::atomic<bool> present{true};
      std::atomic<bool> moved{false};
    };
    auto outcome = std::make_shared<Outcome>();
    run = [run = std::move(run), outcome, transport = channel_.TransportNumber()](CDeviceCommandChannel& ch) {
      // Made for the transport before a switch (waiting, or cut and run
      // again): nothing of it goes to the new one before that one's reads.
      if (ch.TransportNumber() != transport) {
        outcome->moved.store(true);
        return CCommandWorker::kNotRun;
      }
      const CDeviceCommandChannel::Answers before = ch.GetAnswers();
      const int result = run(ch);
      const CDeviceCommandChannel::Answers after = ch.GetAnswers();
      // Taken: every exchange answered, none refused.
      const bool taken = after.exchanges > before.exchanges && after.unanswered == before.unanswered &&
                         after.refused == before.refused;
      outcome->taken.store(taken);
      outcome->moved.store(!taken && ch.TransportNumber() != transport);
      // Asked where the worker asks it, before the scan may bring the device back.
      outcome->present.store(taken || ch.IsDevicePresent());
      return result;
    };
    const std::uint64_t token = BeginWrite(slot, std::move(writer));
    done = [this, slot, token, outcome, attachment = channel_.Attachment(), done = std::move(done)](int result) {
      EndWrite(slot, token, outcome->taken.load(), outcome->present.load() && !outcome->moved.load(), attachment,
               result);
      if (done) done(result);
    };
  } else if (!taken_) {
    // While a change is refused, another command the device answers says it
    // may take it now.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    run = [run = std::move(run), answered](CDeviceCommandChannel& ch) {
      const CDeviceCommandChannel::Answers before = ch.GetAnswers();
      const int result = run(ch);
      const CDeviceCommandChannel::Answers after = ch.GetAnswers();
      answered->store(after.exchanges > before.exchanges && after.unanswered == before.unanswered &&
                      after.refused == before.refused);
      return result;
    };
    done = [this, answered, done = std::move(done)](int result) {
      if (done) done(result);
      if (answered->load()) NoteAnswered();
    };
  }
  worker_.Post({slot, keep, std::move(run), std::move(done)});
}

void CDeviceLink::IssueElsewhere(int slot, const Elsewhere& post, std::function<int()> write, Done done,
                                 Writer writer) {
  if (Holds(slot)) {
    Hold(slot, std::move(writer), std::move(done));
    return;
  }
  if (!channel_.IsOpen()) {
    Defer(slot, std::move(writer));
    if (done) done(CCommandWorker::kNotRun);
    return;
  }
  const std::uint64_t token = BeginWrite(slot, std::move(writer));
  post(std::move(write), [this, slot, token, attachment = channel_.Attachment(), done = std::move(done)](int result) {
    const bool taken = result == zelproto::kResultOk;
    EndWrite(slot, token, taken, true, attachment, result);
    if (done) done(result);
  });
}

void CDeviceLink::Defer(int section, Writer writer) {
  // Made again when it goes: its writer says then what it carries.
  wanted_.erase(section);
  Section& s = sections_[section];
  s.writer = std::move(writer);
  s.token = ++tokens_;
  s.tries = 0;
  s.refused = false;
  s.cut = true;
  UpdateTaken();
}

void CDeviceLink::DropDue() {
  // A write held for the reads is built on them from what the page then
  // holds, the other profile's: it stays.
  std::erase_if(sections_, [](const auto& entry) { return !entry.second.held; });
  UpdateTaken();
  if (state_ == State::Refused) Move(Settled());
}

bool CDeviceLink::Holds(int) const { return transportUnread_ || readsOwed_; }

void CDeviceLink::Hold(int section, Writer writer, Done done) {
  wanted_.erase(section);
  Section& s = sections_[section];
  s.writer = std::move(writer);
  s.tries = 0;
  if (done) {
    s.held = s.held ? Done([earlier = std::move(s.held), later = std::move(done)](int result) {
      earlier(result);
      later(result);
    })
                    : std::move(done);
  }
}

void CDeviceLink::Know(int section, Content held) { known_[section] = std::move(held); }

std::optional<CDeviceLink::Content> CDeviceLink::Known(int section) const {
  const auto it = known_.find(section);
  if (it == known_.end()) return std::nullopt;
  return it->second;
}

bool CDeviceLink::Wants(int section, Content wanted, int done) {
  const auto due = sections_.find(section);
  const bool underWay = due != sections_.end() && due->second.inFlight != 0;
  const auto known = known_.find(section);
  if (differsOnly_ > 0 && !underWay && known != known_.end() && known->second == wanted) {
    wanted_.erase(section);
    if (due != sections_.end() && !due->second.held) {
      sections_.erase(due);
      UpdateTaken();
      if (state_ == State::Refused) Move(Settled());
    }
    return false;
  }
  wanted_[section] = {std::move(wanted), done};
  return true;
}

std::uint64_t CDeviceLink::BeginWrite(int section, Writer writer) {
  Section& s = sections_[section];
  s.writer = std::move(writer);
  if (auto w = wanted_.find(section); w != wanted_.end()) {
    s.carries = std::move(w->second.content);
    s.carriesDone = w->second.done;
    wanted_.erase(w);
  } else {
    s.carries.reset();
  }
  // A change of the user's starts its tries anew; a link check's counts.
  if (retrying_ == section) ++s.tries;
  else s.tries = 0;
  s.token = ++tokens_;
  s.inFlight = s.token;
  return s.token;
}

void CDeviceLink::EndWrite(int section, std::uint64_t token, bool taken, bool present, std::uint64_t attachment,
                           int result) {
  auto it = sections_.find(section);
  if (it == sections_.end()) return;
  Section& s = it->second;
  if (s.inFlight == token) s.inFlight = 0;
  // A later write carries the section now.
  if (s.token != token) return;
  // A write the device took whole is what it holds; one it did not may have
  // changed part of it.
  if (taken && s.carries && result == s.carriesDone) known_[section] = *s.carries;
  else known_.erase(section);
  if (taken) {
    sections_.erase(it);
    UpdateTaken();
    if (state_ == State::Refused) Move(Settled());
    return;
  }
  if (present && attachment == channel_.Attachment() && channel_.IsOpen()) {
    // Refused, or the host could not send it: the next link check tries again.
    s.refused = true;
    s.refusedAt = GetTickCount();
    UpdateTaken();
    if (state_ == State::Ready) Move(State::Refused);
    if (listeners_.checkLater) listeners_.checkLater(NextRetryMs());
    return;
  }
  // The device went before it got the write, or the link moved to its other
  // transport: the next attach makes it again, after its reads.
  s.cut = true;
  // That attach began before this write's end came and has read already.
  if (channel_.IsOpen() && attachment != attachedAt_ && HasRead()) Write(section, s, {});
}

bool CDeviceLink::WasCut(int slot) const {
  for (const auto& [section, s] : sections_)
    if (s.cut && section % kCommandSlotStride == slot % kCommandSlotStride) return true;
  return false;
}

bool CDeviceLink::WasRefused(int slot) const {
  for (const auto& [section, s] : sections_)
    if (s.refused && section % kCommandSlotStride == slot % kCommandSlotStride) return true;
  return false;
}

bool CDeviceLink::IsUnderWay(int slot) const {
  for (const auto& [section, s] : sections_)
    if (s.inFlight != 0 && section % kCommandSlotStride == slot % kCommandSlotStride) return true;
  return false;
}

void CDeviceLink::Write(int section, Section& s, Done done) {
  if (!s.writer) return;
  // The writer may replace the section's own; it runs from a copy.
  const Writer writer = s.writer;
  writer(std::move(done));
}

bool CDeviceLink::RetryDue(const Section& s, DWORD now) {
  return s.inFlight == 0 && s.refused && (s.tries < kMaxTries || now - s.refusedAt >= kSlowRetryMs);
}

DWORD CDeviceLink::NextRetryMs() const {
  const DWORD now = GetTickCount();
  DWORD next = 0;
  for (const auto& [section, s] : sections_) {
    if (s.inFlight != 0 || !s.refused) continue;
    const DWORD wait = s.tries < kMaxTries ? kRetryMs : kSlowRetryMs;
    const DWORD since = now - s.refusedAt;
    const DWORD left = since >= wait ? 1 : wait - since;
    if (next == 0 || left < next) next = left;
  }
  return next;
}

void CDeviceLink::WriteSections(const std::vector<int>& due, bool retry) {
  for (int section : due) {
    auto it = sections_.find(section);
    if (it == sections_.end()) continue;
    Section& s = it->second;
    if (!retry) s.tries = 0;
    Done held = std::move(s.held);
    s.held = {};
    retrying_ = retry ? section : -1;
    {
      // What the link writes by itself goes only where the device differs.
      WhereItDiffers only(*this, true);
      Write(section, s, std::move(held));
    }
    retrying_ = -1;
  }
}

bool CDeviceLink::WriteDue(bool retry) {
  const DWORD now = GetTickCount();
  std::vector<int> due;
  for (const auto& [section, s] : sections_) {
    if (s.inFlight != 0) continue;
    if (retry && !RetryDue(s, now)) continue;
    due.push_back(section);
  }
  WriteSections(due, retry);
  return !due.empty();
}

void CDeviceLink::NoteAnswered() {
  if (!HasRead() || !channel_.IsOpen()) return;
  const DWORD now = GetTickCount();
  std::vector<int> due;
  for (const auto& [section, s] : sections_)
    if (s.inFlight == 0 && s.refused && s.tries >= kMaxTries && now - s.refusedAt >= kAnswerRetryMs)
      due.push_back(section);
  WriteSections(due, true);
}

bool CDeviceLink::OwesRefused() const {
  if (!HasRead()) return false;
  for (const auto& [section, s] : sections_)
    if (s.refused) return true;
  return false;
}

bool CDeviceLink::HasRetry() const {
  // Before this attachment's attach has read, the attach writes what is due.
  if (!HasRead()) return false;
  const DWORD now = GetTickCount();
  for (const auto& [section, s] : sections_)
    if (RetryDue(s, now)) return true;
  return false;
}

void CDeviceLink::UpdateTaken() {
  bool taken = true;
  for (const auto& [section, s] : sections_)
    if (s.refused) taken = false;
  if (taken == taken_) return;
  taken_ = taken;
  if (listeners_.taken) listeners_.taken(taken);
}

void CDeviceLink::NoteAnswering(bool answering) {
  if (answering_ != answering) {
    answering_ = answering;
    if (listeners_.answering) listeners_.answering(answering);
  }
  if (!answering && In(state_, kServing | Bit(State::Greeting))) Move(State::Silent);
  else if (answering && state_ == State::Silent) Move(Settled());
}

void CDeviceLink::NoteLinkUp(bool up) {
  if (!up && In(state_, kServing | Bit(State::Greeting) | Bit(State::AttachReads))) Move(State::OutOfReach);
  else if (up && state_ == State::OutOfReach) Move(answering_ ? Settled() : State::Silent);
}
