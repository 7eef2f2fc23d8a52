// One device's link: the command channel, the worker that runs its
// exchanges, where the link stands, and what the device should hold.
//
// What the device should hold is kept by section: the page's command slots
// (a profile block per profile or light slot, the key tables, the alternate
// tables, the macros, the recoil image, the key colours). A change marks its
// section due with its writer, the page's Send call, whatever the channel's
// state; the writer builds the write from what the page holds when it runs
// (its key lists, layout and macro list then), so a later write never
// carries an older state. A section is done only when a write of it reached
// the device and the device took it: every exchange answered, none refused.
// Until then it stays due, and the link alone decides when it goes:
// - at once while the link is open and read;
// - after every attach's reads, on the transport the link is then on (a
//   change made while the channel was closed, or cut by an unplug or a
//   switch, stands over what they read);
// - at the link check (the tab entry's link timer) when the device refused
//   it or the host could not send it: kMaxTries times kRetryMs apart, then
//   every kSlowRetryMs for as long as the device stays attached, and at once
//   when the device answers another command (not sooner than kAnswerRetryMs
//   after the last try); the owner hears once that the device did not take a
//   change, and once that it took them all.
// A write cut by an unplug, one to a device out of reach, a silent device, a
// switch of transport, a closed channel (Cut, Detached) and a refusal are one
// case for what the user set: the section stays due. When the page takes
// another profile, what the one before still owed is dropped (DropDue): the
// switch writes the new profile's blocks in their order, and no retry of the
// old one goes out after them.
//
// What the device is known to hold of each section is kept beside what is
// due: what the attach read of it, or the last write of it the device took
// whole. A writer names the content it wants on the device (Wants) before it
// hands its write over. Where the link itself writes (what is due after an
// attach's reads, a retry) and where the owner says so (a profile file read
// again), a section the device is known to hold already is not written and
// is no longer due; a change the user makes goes whatever is known. A new
// attachment, a switch of transport, a device that changed by itself and a
// write that did not reach the device whole forget it: reads say again.
//
// States (UI thread) and the moves between them; a move not in the table is
// a fault of the caller: it fails where the program's rules are checked
// (platform/sync/rules.h), and is logged and ignored elsewhere:
//
//   state        what it means                         moves to
//   Opening      a transport is being opened           Greeting Cut Detached
//   Greeting     open; the greeting and the attach     AttachReads Ready Silent
//                are to come                           OutOfReach Opening Detached
//   AttachReads  the attach's reads run                Ready Refused Silent OutOfReach
//                                                      Opening Detached
//   Ready        read; writes go out as made           AttachReads Silent OutOfReach
//                                                      Refused Opening Detached
//   Silent       an exchange met silence               Ready Refused AttachReads
//                                                      OutOfReach Opening Detached
//   OutOfReach   the receiver says its device is away  Ready Refused AttachReads Silent
//                                                      Opening Detached
//   Refused      a due section was refused or not sent Ready AttachReads Silent
//                                                      OutOfReach Opening Detached
//   Cut          a switch could not open its transport Opening Detached
//                (a switch opens first: only Opening moves here)
//   Detached     no device                             Opening
//
// Staying in a state is always allowed. Whether this attachment's reads are
// in (HasRead) is kept beside the state, not as one: a device can fall
// silent or out of reach while they are still owed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/CommandWorker.h"
#include "core/DeviceCommandChannel.h"

// The sections: slots of the page commands that carry a whole block or
// table; a later write replaces one of its slot still waiting. A block kept
// per profile or light slot adds the slot number times kCommandSlotStride.
enum CommandSlot : int {
  kCommandProfileBlock = 1,
  kCommandKeyTable = 2,
  kCommandAltKeyTable = 3,
  kCommandMacros = 4,
  kCommandShootData = 5,
  kCommandKeyColors = 6,
  // The headset's equaliser, kept by its audio chip (IssueElsewhere).
  kCommandEqualiser = 7,
};
constexpr int kCommandSlotStride = 0x100;

class CDeviceLink {
 public:
  enum class State : int { Opening, Greeting, AttachReads, Ready, Silent, OutOfReach, Refused, Cut, Detached };
  static constexpr int kStateCount = 9;
  static bool CanMove(State from, State to);
  static const wchar_t* Name(State state);
  // Moves asked for that the table has not, in this process so far: a test
  // that walks the product's moves expects none.
  static int RefusedMoves() { return refusedMoves_.load(); }

  using Done = CCommandWorker::Done;
  // Makes a section's write from what the page holds then, with its done.
  using Writer = std::function<void(Done)>;
  // Writes of one change the device refused or the host could not send.
  static constexpr int kMaxTries = 10;
  // After those (kRetryMs apart), the change is tried this often while the device stays
  // attached, and at once when it answers another command, though not
  // sooner than kAnswerRetryMs after its last try.
  static constexpr DWORD kRetryMs = 3000;
  static constexpr DWORD kSlowRetryMs = 30000;
  static constexpr DWORD kAnswerRetryMs = 3000;

  struct Listeners {
    // The device stops answering (false) and answers again (true).
    std::function<void(bool answering)> answering;
    // A change the device did not take (false), and all taken again (true).
    std::function<void(bool taken)> taken;
    // A refused section waits for a link check: arm one in that many ms.
    std::function<void(DWORD ms)> checkLater;
  };

  explicit CDeviceLink(CCommandWorker::Deliver deliver, CCommandWorker::ThreadStart start = {});
  ~CDeviceLink();
  CDeviceLink(const CDeviceLink&) = delete;
  CDeviceLink& operator=(const CDeviceLink&) = delete;

  void SetListeners(Listeners listeners) { listeners_ = std::move(listeners); }

  CDeviceCommandChannel& Channel() { return channel_; }
  CCommandWorker& Worker() { return worker_; }
  State GetState() const { return state_; }
  // Open and read: ready, refused, silent or out of reach.
  bool IsServing() const;
  bool IsAnswering() const { return answering_; }
  // Whether every change made reached the device (none refused or unsent).
  bool AllTaken() const { return taken_; }

  // The transports (UI thread). Each attach and detach starts a new
  // attachment: what waited on the worker sends nothing to the device after.
  bool AttachWired(const wchar_t* path);
  bool AttachReceiver(const wchar_t* path);
  // Both transports closed, or the wired one alone (devices without a receiver).
  void Detach(bool wiredOnly);
  // Moves the link between cable and receiver in step with the commands:
  // greet runs once the new transport is open and posts the greeting, which
  // goes before what waited. False when the open failed (Cut). Nothing of a
  // section goes to the new transport before its own attach's reads: the
  // writes handed over for the one before send nothing on it, the reads
  // begun before the switch end nothing, and what is due goes after the
  // reads the next attach begins.
  bool SwitchTransport(bool toWired, const wchar_t* path, const std::function<void()>& greet);

  // The attach's reads. A page that reads the device at an attach owes
  // them from the channel's open (OweReads): until they are in, no write of
  // a section goes to the device; each waits and is built on what they read.
  void OweReads() { readsOwed_ = true; }
  bool ReadsOwed() const { return readsOwed_; }
  void BeginAttachReads();
  // The reads begun last; a switch of transport while they run begins others.
  std::uint64_t ReadsRound() const { return readsRound_; }
  void NoteAttachRead(int result);
  bool AttachReadFailed() const { return readFailed_; }
  // The reads are in (or the device went): every due section is written.
  // The end of reads that others were begun after ends nothing: the later
  // reads are still to come, and what they read is an attach's too.
  void EndAttachReads() { EndAttachReads(readsRound_); }
  void EndAttachReads(std::uint64_t round);

  // Hands a command to the worker (UI thread; the done runs there too).
  // With its section's writer it is a write of what the user set: while the
  // attach's reads are owed it waits for them and is made again once they
  // are in; else it goes, and its section stays due until the device took it.
  void Issue(int slot, bool keep, CCommandWorker::Exchanges run, Done done, Writer writer);
  // A write of a section the device keeps where the channel does not reach
  // (the headset's audio chip), handed by post to the owner's own worker:
  // taken when it ends with kResultOk, else refused as a write the device
  // refused is (the link checks write it again, the owner hears that it was
  // not taken). While the channel is closed, or reads hold it, it waits for
  // the next attach's reads as any section does.
  using Elsewhere = std::function<void(std::function<int()> write, Done done)>;
  void IssueElsewhere(int slot, const Elsewhere& post, std::function<int()> write, Done done, Writer writer);
  // Sections (UI thread). Holds: the write of this section waits for the
  // attach's reads (owed, or a switch of transport's).
  bool Holds(int section) const;
  // A change that cannot be written now (the channel is closed, or what the
  // write lays it over is unread): its section is due, and goes after the
  // next attach's reads; a write of it still under way carries an older state.
  void Defer(int section, Writer writer);
  // The sections of what the page held before it took another profile: no
  // longer due (the profile's file keeps them), and a write of them still
  // under way is not tried again.
  void DropDue();
  bool IsDue(int section) const { return sections_.count(section) != 0; }
  // A due section whose last write the device never got before it went.
  bool WasCut(int slot) const;
  // A due section the device refused, or the host could not send it, and
  // that no write has brought it since.
  bool WasRefused(int slot) const;
  // A write of the section is under way: handed over, its end not come.
  bool IsUnderWay(int slot) const;
  // Writes every due section not under way; retry: a link check's (counts
  // against kMaxTries). True when one was written.
  bool WriteDue(bool retry);
  // A link check has something to write: a refused section not under way,
  // within its first tries or kSlowRetryMs after its last, the reads in.
  bool HasRetry() const;
  // When a link check next has a refused section to write, in ms from now
  // (0: none is refused).
  DWORD NextRetryMs() const;
  // A refused section is due (under way or given up at the checks
  // included), the reads in: the link check is the retry's, not an attach's.
  bool OwesRefused() const;
  // This attachment's attach has read (and is not being read again).
  bool HasRead() const { return !readsOwed_ && !transportUnread_ && attachedAt_ == channel_.Attachment(); }

  // What the device holds of a section, as the bytes its writes carry.
  using Content = std::vector<std::uint8_t>;
  // The device holds this of the section: read from it (UI thread).
  void Know(int section, Content held);
  // The device changed what it holds by itself (it said so, or the user
  // did it on the device): nothing of it is known until it is read again.
  void ForgetKnown() { known_.clear(); }
  // As ForgetKnown, for the one section the device changed.
  void Forget(int section) { known_.erase(section); }
  // What is known of the section (nothing: unread, or a write of it did not
  // reach the device whole).
  std::optional<Content> Known(int section) const;
  // A writer's content for its section, before it hands the write over.
  // False where writes go only where they differ (above), the device is
  // known to hold it and no write of the section is under way: nothing is
  // to be written, and the section is not due. Else true, and the write
  // handed over next for the section carries it: once
  // the device took it whole and the write's result is done (its writer's
  // success), the device is known to hold it.
  bool Wants(int section, Content wanted, int done = zelproto::kResultOk);

  // While one lives (and on is true), the writes its owner makes go only
  // where the device holds other content.
  class WhereItDiffers {
   public:
    WhereItDiffers(CDeviceLink& link, bool on) : link_(link), on_(on) { link_.differsOnly_ += on_ ? 1 : 0; }
    ~WhereItDiffers() { link_.differsOnly_ -= on_ ? 1 : 0; }
    WhereItDiffers(const WhereItDiffers&) = delete;
    WhereItDiffers& operator=(const WhereItDiffers&) = delete;

   private:
    CDeviceLink& link_;
    bool on_;
  };

  // From the worker (delivered) and the link checks.
  void NoteAnswering(bool answering);
  void NoteLinkUp(bool up);

 private:
  struct Section {
    Writer writer;
    // The write under way (0: none), and the last one made.
    std::uint64_t inFlight = 0;
    std::uint64_t token = 0;
    int tries = 0;
    bool refused = false;
    bool cut = false;
    // When the device last refused it (GetTickCount).
    DWORD refusedAt = 0;
    Done held;
    // What the write under way carries, when its writer said (Wants), and
    // the result it ends with when it was made.
    std::optional<Content> carries;
    int carriesDone = 0;
  };
  void Move(State to);
  void Hold(int section, Writer writer, Done done);
  // A section's write handed to the worker; EndWrite with its token gives
  // what came of it: taken by the device, whether the device was still
  // there, and the attachment it was made for.
  std::uint64_t BeginWrite(int section, Writer writer);
  void EndWrite(int section, std::uint64_t token, bool taken, bool present, std::uint64_t attachment, int result);
  // Where the link goes when nothing holds it: Refused while a refused section is due.
  State Settled() const;
  void UpdateTaken();
  void Write(int section, Section& s, Done done);
  // A refused section is due at a link check: within its first tries, or
  // kSlowRetryMs after the device last refused it.
  static bool RetryDue(const Section& s, DWORD now);
  // Writes the sections (retry: a link check's, counted against the tries).
  void WriteSections(const std::vector<int>& due, bool retry);
  // The device answered a command that was no write of a section: what it
  // refused past its first tries goes again.
  void NoteAnswered();
  void StartAttachment();

  CDeviceCommandChannel channel_;
  CCommandWorker worker_;
  Listeners listeners_;
  State state_ = State::Detached;
  bool answering_ = true;
  bool taken_ = true;
  bool readsOwed_ = false;
  bool readFailed_ = false;
  std::uint64_t readsRound_ = 0;
  // The channel's attachment the last attach's reads ran for.
  std::uint64_t attachedAt_ = 0;
  std::uint64_t tokens_ = 0;
  // The section a link check writes again, while its writer runs.
  int retrying_ = -1;
  // A switch moved the link to a transport whose attach has not read yet.
  bool transportUnread_ = false;
  std::map<int, Section> sections_;
  // What the device is known to hold, by section.
  std::map<int, Content> known_;
  // Wanted content named for the next write of a section (Wants).
  struct Wanted {
    Content content;
    int done = 0;
  };
  std::map<int, Wanted> wanted_;
  // WhereItDiffers scopes open, the link's own writes among them.
  int differsOnly_ = 0;
  static std::atomic<int> refusedMoves_;
};
