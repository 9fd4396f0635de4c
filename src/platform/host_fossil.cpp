#include "platform/host_fossil.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/signals.h"

namespace platform {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// Received bytes held for the door before the driver leaves the rest to the kernel.
constexpr size_t kInputCap = 16 * 1024;
// A wait on a line with a DCD line wakes this often to look at it.
constexpr int64_t kModemSliceNs = 1000 * kNsPerMs;
// While the terminal driver sends what it holds, it is asked again this often.
constexpr int kDrainPollMs = 20;
constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;
// Answers to a question that come after its wait are still taken out for this long.
constexpr int64_t kLateReportsNs = 3000 * kNsPerMs;

void (*output_wait_watch)() = nullptr;

}  // namespace

void SetOutputWaitWatch(void (*watch)()) { output_wait_watch = watch; }

HostFossil::HostFossil(HostFossilOptions options) : options_(std::move(options)) {}

HostFossil::~HostFossil() {
  AbsorbWindow();
  Deinit(Now());
}

int64_t HostFossil::Now() const { return options_.monotonic_ns ? options_.monotonic_ns() : CoarseMonotonicNs(); }

void HostFossil::Request(Registers& registers) {
  namespace f = fossil;
  AbsorbWindow();
  // What the writer could not send is the driver's again at once, to wait for room with.
  if (writer_.Done()) Reclaim();
  const uint8_t function = registers.ah();
  // A transmit comes straight after the door's carrier test: the time read there will do.
  const int64_t now = function == f::kTransmit ? last_now_ : (last_now_ = Now());
  // Only the port that was initialised answers, and once its line is closed (a hang-up
  // without a DTR line) only its deinit still does something.
  const bool answered = function == f::kInit || (registers.dx == port_ && (link_.is_open() || function == f::kDeinit));
  if (!answered) {
    if (function == f::kStatus) registers.ax = 0;
    previous_ = function;
    return;
  }
  // Output never waits long for a reason to go: any request takes it along once it is old.
  if (Pending() > 0 && writable_ && now - out_since_ >= kLingerNs) Stream(now);
  switch (function) {
    case f::kInit:
      registers.ax = Init(registers.dx, now) ? f::kSignature : 0;
      break;
    case f::kDeinit:
      Deinit(now);
      break;
    case f::kTransmit:
      Transmit(registers.al(), now);
      break;
    case f::kReceive:
      registers.set_al(Receive());
      break;
    case f::kStatus:
      Status(registers, now);
      break;
    case f::kSetDtr:
      SetDtr(registers.al() != 0, now);
      break;
    case f::kFlushOutput:
      Flush();
      break;
    default:
      break;
  }
  previous_ = function;
  if (quick_start_ && Pending() >= kQuickStart) {
    quick_start_ = false;
    Stream(now);
  }
  OpenWindow();
}

void HostFossil::AbsorbWindow() {
  if (transmit_.Next() == nullptr) return;
  const size_t taken = static_cast<size_t>(transmit_.Next() - window_);
  // The mark stands past the window's start only after an inline answer; at the end of
  // the window, that answer came after the last byte.
  const bool status_last = transmit_.StatusMark() != window_ && transmit_.StatusMark() == transmit_.Next();
  transmit_.Close(window_);
  if (taken == 0) return;
  if (Pending() == 0) out_since_ = last_now_;
  const std::string_view text(reinterpret_cast<const char*>(window_), taken);
  if (background_) {
    AppendCodePage(text);
  } else if (utf8_) {
    AppendCp437AsUtf8(text, out_);
  } else {
    out_.append(text);
  }
  // The window's bytes were transmit requests: a status request after them is a carrier
  // test before a send, not the second poll of a key wait; unless a status answered inline
  // came after the last of them.
  previous_ = status_last ? fossil::kStatus : fossil::kTransmit;
}

void HostFossil::OpenWindow() {
  transmit_.Close(window_);
  // Output that begins after a quiet spell keeps its quick start until that much is there,
  // however many requests it takes to come.
  if (Pending() == 0) quick_start_ = last_now_ - last_push_ >= kLingerNs;
  if (!link_.is_open() || !Carrier() || !fresh_ || Pending() >= block_) return;
  const bool quick = quick_start_ && Pending() < kQuickStart;
  // UTF-8 never puts FFh on the wire, so telnet has nothing to double.
  transmit_.Open(window_ + (quick ? kQuickStart - Pending() : std::min(kBlock, block_ - Pending())),
                 !telnet_ || utf8_);
  // Quiet until what was learnt is stale or buffered output is due to go; a test's own
  // clock cannot be read inline, so with one every status takes the long way.
  if (!options_.monotonic_ns && in_.size() == in_head_) {
    int64_t quiet_until = last_contact_ + kStaleNs;
    if (Pending() > 0) quiet_until = std::min(quiet_until, out_since_ + kLingerNs);
    transmit_.KnowQuietUntil(quiet_until);
  }
}

int HostFossil::WaitDescriptor() const { return link_.is_open() ? link_.descriptor() : -1; }

// A lost carrier counts as something waiting: the door must not go to sleep before it
// has looked at the status again.
bool HostFossil::HasBufferedInput() const { return in_.size() > in_head_ || (port_ >= 0 && !Carrier()); }

int HostFossil::MaxSleepMs() const {
  return link_.is_open() && link_.has_modem_status() ? static_cast<int>(kModemSliceNs / kNsPerMs) : -1;
}

void HostFossil::PushOutput() {
  AbsorbWindow();
  if (!link_.is_open()) return;
  Push();
  // The door sleeps after this; the first status after waking asks the kernel again.
  fresh_ = false;
}

bool HostFossil::Init(uint16_t port, int64_t now) {
  if (link_.is_open() && port == port_) return true;
  Deinit(now);
  const std::string name = "FOSSIL_COM" + std::to_string(port + 1);
  const std::string text = LinkSettingText(port + 1);
  std::string why;
  const auto setting = ParseLinkSetting(text, &why);
  if (text.empty()) why = "not set";
  if (!setting || !link_.Open(*setting, &why)) {
    absence_reason_ = name + (text.empty() ? " " : "=" + text + ": ") + why;
    return false;
  }
  absence_reason_.clear();
  terminal_ = setting->terminal;
  port_ = port;
  hung_up_ = false;
  dcd_ = link_.ModemCarrier().value_or(true);
  writable_ = true;
  fresh_ = false;
  block_ = link_.is_terminal() ? kTerminalBlock : kBlock;
  out_.reserve(2 * block_);
  if (setting->telnet) {
    telnet_.emplace();
    std::string offers;
    telnet_->Start(offers);
    Queue(offers, now);
    WriteOnce(now);
  }
  return true;
}

void HostFossil::Deinit(int64_t now) {
  if (link_.is_open() && !hung_up_) {
    const int64_t deadline = now + options_.deinit_ms * kNsPerMs;
    if (WriteDown(0, deadline)) {
      if (link_.is_terminal()) DrainTerminal(deadline);
      else AwaitAcknowledgement();
    }
  }
  Reclaim();
  writer_.Stop();
  background_ = false;
  link_.Close();
  telnet_.reset();
  terminal_ = CallerTerminal::kBbs;
  utf8_ = false;
  utf8_decoder_ = Utf8Decoder();
  reports_ = CursorReportFilter();
  late_reports_until_ = 0;
  port_ = -1;
  hung_up_ = false;
  dcd_ = true;
  fresh_ = false;
  out_.clear();
  out_head_ = 0;
  in_.clear();
  in_head_ = 0;
}

void HostFossil::Transmit(uint8_t byte, int64_t now) {
  if (hung_up_) return;
  if (Pending() == 0) out_since_ = now;
  if (background_) {
    AppendCodePage(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  } else if (utf8_ && byte >= 0x7F) {
    out_.append(Cp437Utf8(byte));
  } else if (telnet_ && !utf8_) {
    TelnetFilter::Encode(byte, out_);
  } else {
    out_.push_back(static_cast<char>(byte));
  }
  if (Pending() >= block_) {
    if (background_) Stream(now);
    if (Pending() >= block_) WriteDown(block_ - 1, kForever);
  }
}

uint8_t HostFossil::Receive() {
  if (in_.size() == in_head_) {
    Push();
    while (in_.size() == in_head_ && WaitFor(POLLIN, kForever) == Wait::kReady) {
    }
  }
  if (in_.size() == in_head_) return 0;
  const auto byte = static_cast<uint8_t>(in_[in_head_++]);
  if (in_head_ == in_.size()) {
    in_.clear();
    in_head_ = 0;
  }
  return byte;
}

void HostFossil::Status(Registers& registers, int64_t now) {
  if (!fresh_ || now - last_contact_ >= kStaleNs) Refresh(now);
  const bool waiting = in_.size() > in_head_;
  // Two status requests in a row with nothing received are a poll for keys, not a carrier
  // test before a send: the caller must see all output before the door waits.
  if (!waiting && previous_ == fossil::kStatus && (Pending() > 0 || writer_.holding())) Push();
  registers.set_ah(waiting ? fossil::kDataWaiting : 0);
  registers.set_al(Carrier() ? fossil::kCarrier : 0);
}

void HostFossil::SetDtr(bool raise, int64_t now) {
  if (raise) {
    link_.RaiseDtr();
    return;
  }
  // What the door sent before hanging up still goes out, within the bound of an exit.
  if (!hung_up_ && WriteDown(0, now + options_.deinit_ms * kNsPerMs)) AwaitAcknowledgement();
  if (link_.LowerDtr()) LoseCarrier();
}

void HostFossil::Flush() {
  if (WriteDown(0, kForever) && link_.is_terminal()) DrainTerminal(kForever);
}

void HostFossil::LoseCarrier() {
  transmit_.Close(window_);
  hung_up_ = true;
  out_.clear();
  out_head_ = 0;
  bool failed = false;
  unsent_.clear();
  writer_.Take(unsent_, failed);
  unsent_.clear();
}

void HostFossil::Refresh(int64_t now) {
  last_contact_ = now;
  fresh_ = true;
  const short events = static_cast<short>(POLLIN | (Pending() > 0 ? POLLOUT : 0));
  const int revents = link_.Poll(events, 0);
  if (revents > 0) Notice(revents);
  if (auto dcd = link_.ModemCarrier()) dcd_ = *dcd;
}

void HostFossil::Notice(int revents) {
  if (revents & (POLLIN | kGoneEvents)) TakeInput();
  // What came before the hang-up is kept; the line itself is over.
  if (revents & kGoneEvents) LoseCarrier();
  if (revents & POLLOUT) writable_ = true;
}

void HostFossil::TakeInput() {
  if (in_.size() - in_head_ >= kInputCap) return;
  // What the door has read goes before more is added: a caller who keeps typing would
  // otherwise keep every byte of the visit, since the buffer may never run empty.
  in_.erase(0, in_head_);
  in_head_ = 0;
  char buffer[4096];
  const ssize_t n = link_.Read(buffer, sizeof buffer);
  if (n < 0) {
    LoseCarrier();
    return;
  }
  if (n == 0) return;
  const std::string_view received(buffer, static_cast<size_t>(n));
  if (!telnet_) {
    Deliver(received);
    return;
  }
  std::string data;
  std::string answers;
  telnet_->Receive(received, data, answers);
  Deliver(data);
  if (!answers.empty() && !hung_up_) {
    const int64_t now = Now();
    Queue(answers, now);
    WriteOnce(now);
  }
}

void HostFossil::Deliver(std::string_view data) {
  if (reports_.expecting()) {
    scratch_.clear();
    if (late_reports_until_ != 0 && Now() >= late_reports_until_) reports_.Stop(scratch_);
    reports_.Feed(data, scratch_);
    data = scratch_;
  }
  if (utf8_) {
    utf8_decoder_.Decode(data, in_);
  } else {
    in_.append(data);
  }
}

void HostFossil::UseUtf8(bool on) {
  AbsorbWindow();
  if (on && !utf8_) {
    // What the caller typed before this came as it was sent; it is read as UTF-8 too.
    const std::string typed = in_.substr(in_head_);
    in_.resize(in_head_);
    utf8_decoder_.Decode(typed, in_);
  }
  utf8_ = on;
  const bool background = on && link_.is_open() && link_.is_socket();
  if (!background) {
    Reclaim();
    Encode();
    writer_.Stop();
  }
  background_ = background;
  // A block counts the door's characters, near enough: in UTF-8 most of them take two or
  // three bytes, and output should not take more writes for that. Written in the background
  // it is larger again: the socket is written less often, and while the writer sends one
  // the door has as long to make the next.
  block_ = (link_.is_terminal() ? kTerminalBlock : kBlock) * (background_ ? 4 : on ? 2 : 1);
}

std::vector<CursorReport> HostFossil::AskCursorReports(std::string_view question, size_t count, int timeout_ms) {
  AbsorbWindow();
  std::vector<CursorReport> reports;
  if (!link_.is_open() || !Carrier()) return reports;
  reports_.Expect(count);
  late_reports_until_ = 0;
  Queue(question, Now());
  Push();
  const int64_t deadline = Now() + timeout_ms * kNsPerMs;
  for (;;) {
    for (const CursorReport& report : reports_.TakeReports()) reports.push_back(report);
    if (reports.size() >= count || WaitFor(POLLIN, deadline) != Wait::kReady) break;
  }
  for (const CursorReport& report : reports_.TakeReports()) reports.push_back(report);
  std::string held;
  reports_.EndWait(held);
  if (utf8_) {
    utf8_decoder_.Decode(held, in_);
  } else {
    in_ += held;
  }
  late_reports_until_ = Now() + kLateReportsNs;
  return reports;
}

void HostFossil::Queue(std::string_view wire, int64_t now) {
  if (Pending() == 0) out_since_ = now;
  Encode();
  out_.append(wire);
  code_page_from_ = out_.size();
}

void HostFossil::AppendCodePage(std::string_view text) {
  if (!HasCodePage()) code_page_from_ = out_.size();
  out_.append(text);
}

void HostFossil::Encode() {
  if (!HasCodePage()) return;
  code_page_.assign(out_, code_page_from_);
  out_.resize(code_page_from_);
  AppendCp437AsUtf8(code_page_, out_);
  code_page_from_ = out_.size();
}

void HostFossil::WriteOnce(int64_t now) {
  Reclaim();
  Encode();
  if (Pending() == 0 || hung_up_) return;
  const ssize_t n = link_.Write(out_.data() + out_head_, Pending());
  if (n < 0) {
    LoseCarrier();
    return;
  }
  writable_ = static_cast<size_t>(n) == Pending();
  if (n > 0) last_push_ = now;
  out_head_ += static_cast<size_t>(n);
  if (out_head_ == out_.size()) {
    out_.clear();
    out_head_ = 0;
  } else if (n > 0) {
    out_since_ = now;
    if (out_head_ >= block_) {
      out_.erase(0, out_head_);
      out_head_ = 0;
    }
  }
}

void HostFossil::Stream(int64_t now) {
  if (background_ && !writer_.running() && !writer_.Start(link_.descriptor())) background_ = false;
  if (!background_) return WriteOnce(now);
  // Bytes the kernel did not take last time: they wait for room here, the old way.
  if (Reclaim()) return WriteOnce(now);
  if (Pending() == 0 || hung_up_) return;
  const size_t code_page_from = HasCodePage() ? code_page_from_ - out_head_ : Pending();
  out_.erase(0, out_head_);
  out_head_ = 0;
  writer_.Give(out_, code_page_from);
  code_page_from_ = 0;
  writable_ = true;
  last_push_ = now;
}

bool HostFossil::Reclaim() {
  bool failed = false;
  unsent_.clear();
  if (!writer_.Take(unsent_, failed)) return false;
  if (failed) {
    LoseCarrier();
    return true;
  }
  if (unsent_.empty()) return false;
  const bool code_page = HasCodePage();
  const size_t code_page_from = code_page_from_ - out_head_;
  out_.erase(0, out_head_);
  out_.insert(0, unsent_);
  out_head_ = 0;
  code_page_from_ = code_page ? code_page_from + unsent_.size() : out_.size();
  out_since_ = last_now_;
  writable_ = false;
  return true;
}

bool HostFossil::WriteDown(size_t limit, int64_t deadline) {
  // Inside the watch only what the kernel takes now: a wait without bound there would be
  // the very wait the watch runs in.
  if (watching_ && deadline == kForever) {
    WriteOnce(Now());
    return Pending() <= limit;
  }
  int64_t progress_at = Now();
  // What the writer holds counts as waiting too: the watch may have handed it more.
  while ((Reclaim(), Pending() > limit)) {
    if (hung_up_ || !link_.is_open()) return false;
    const size_t before = Pending();
    WriteOnce(progress_at);
    if (hung_up_) return false;
    if (Pending() < before) {
      progress_at = Now();
      if (Pending() <= limit) break;
    }
    const int64_t bound = std::min(deadline, progress_at + options_.stall_ms * kNsPerMs);
    // A slow reader may keep the door here for long: its watch runs in between. Not in a
    // wait with a bound of its own (the way out's): that one ends soon, and the watch could
    // start another way out inside it.
    const bool watch = output_wait_watch != nullptr && !watching_ && deadline == kForever;
    const int64_t wake = watch ? std::min(bound, Now() + kWatchSliceNs) : bound;
    switch (WaitFor(POLLOUT, wake)) {
      case Wait::kReady:
        break;
      case Wait::kTimedOut:
        if (wake < bound) {
          RunWatch();
          break;
        }
        // A peer that takes nothing within the bound is as good as gone; the door must
        // not hang on it.
        LoseCarrier();
        return false;
      case Wait::kGone:
      case Wait::kSignalled:
        return false;
    }
  }
  return true;
}

void HostFossil::RunWatch() {
  struct Leave {
    HostFossil& driver;
    ~Leave() {
      driver.watching_ = false;
      // The watch's own output may have gone into a window its requests opened.
      driver.AbsorbWindow();
    }
  } leave{*this};
  watching_ = true;
  output_wait_watch();
}

bool HostFossil::DrainTerminal(int64_t deadline) {
  int queued = link_.OutputQueued();
  int64_t progress_at = Now();
  while (queued > 0) {
    const int64_t now = Now();
    if (now >= std::min(deadline, progress_at + options_.stall_ms * kNsPerMs)) {
      LoseCarrier();
      return false;
    }
    const int revents = link_.Poll(0, kDrainPollMs);
    if (revents > 0) Notice(revents);
    if (!Carrier()) return false;
    if (revents < 0 && SignalPending()) return false;
    const int left = link_.OutputQueued();
    if (left < queued) progress_at = Now();
    queued = left;
  }
  return true;
}

// A TCP connection closed or shut down with a key of the caller's unread is reset, and what
// the kernel still held for the caller is thrown away. Counted in slices, not by the
// driver's clock, so that the bound holds whatever clock the driver is given.
void HostFossil::AwaitAcknowledgement() {
  for (int waited = 0; waited < options_.deinit_ms; waited += kDrainPollMs) {
    if (link_.Unacknowledged() <= 0) return;
    const int revents = link_.Poll(0, kDrainPollMs);
    if (revents < 0 && SignalPending()) return;
    if (revents > 0 && (revents & kGoneEvents) != 0) return;
  }
}

HostFossil::Wait HostFossil::WaitFor(short events, int64_t deadline) {
  for (;;) {
    if (!Carrier()) return Wait::kGone;
    const int64_t now = Now();
    if (deadline != kForever && now >= deadline) return Wait::kTimedOut;
    int64_t wait_ns = deadline == kForever ? -1 : deadline - now;
    // A DCD line does not wake a poll when it drops; a wait looks at it now and then.
    if (link_.has_modem_status() && (wait_ns < 0 || wait_ns > kModemSliceNs)) wait_ns = kModemSliceNs;
    const int timeout_ms = wait_ns < 0 ? -1 : static_cast<int>((wait_ns + kNsPerMs - 1) / kNsPerMs);
    const int revents = link_.Poll(events, timeout_ms);
    if (revents < 0) {
      // Signals the door acts on end the wait; any other (a resize, a child) does not.
      if (SignalPending()) return Wait::kSignalled;
      continue;
    }
    if (events & POLLIN) {
      last_contact_ = Now();
      fresh_ = true;
    }
    if (revents > 0) Notice(revents);
    if (auto dcd = link_.ModemCarrier()) dcd_ = *dcd;
    if (revents & events) return Carrier() ? Wait::kReady : Wait::kGone;
  }
}

}  // namespace platform
