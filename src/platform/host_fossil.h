// The host's FOSSIL driver: the requests of interrupt 14h answered over the link a
// FOSSIL_COM<n> setting names, with the driver's own transmit and receive buffers. Like a
// resident driver it knows the line's state without asking the kernel on every request:
// what it learnt at its last poll or read holds for a couple of milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/caller_link.h"
#include "platform/cp437.h"
#include "platform/cursor_reports.h"
#include "platform/fossil_driver.h"
#include "platform/link_endpoint.h"
#include "platform/output_writer.h"
#include "platform/telnet_filter.h"

namespace platform {

struct HostFossilOptions {
  // Nanoseconds of CLOCK_MONOTONIC_COARSE unless a test supplies its own clock.
  std::function<int64_t()> monotonic_ns;
  // A peer that takes no byte for this long while output waits for room is gone.
  int stall_ms = 30000;
  // What is still buffered at deinit gets this long to leave, in all.
  int deinit_ms = 2000;
};

// Run about every HostFossil::kWatchSliceNs while output waits for room on the link, so that
// the door's time watch and the sysop's keys go on during a slow caller's output; it may
// end the program. Output it makes itself does not wait for room without bound.
void SetOutputWaitWatch(void (*watch)());

class HostFossil final : public FossilDriver, public CallerLink {
 public:
  // Output goes to the kernel in blocks of this size. Every write wakes a reader that has
  // caught up, and on a fast link that wake-up, not the copy, is what a write costs most:
  // 16 KiB blocks made long output twice as fast as 4 KiB ones.
  static constexpr size_t kBlock = 16384;
  // A terminal line (a serial port, a pty) keeps to smaller blocks: at modem speeds 16 KiB
  // would be many seconds of output still to come after the caller pressed a stop key.
  static constexpr size_t kTerminalBlock = 4096;
  // What the driver learnt of the line is trusted this long before it asks again; on the
  // coarse clock that is until its next tick (1 to 4 ms, as the kernel was built).
  static constexpr int64_t kStaleNs = 2'000'000;
  // Buffered output older than this (by the same clock) is pushed at the next request.
  static constexpr int64_t kLingerNs = 5'000'000;
  // How often a wait for room in the output lets the door's watch run.
  static constexpr int64_t kWatchSliceNs = 100'000'000;

  explicit HostFossil(HostFossilOptions options = {});
  ~HostFossil() override;

  void Request(Registers& registers) override;
  int WaitDescriptor() const override;
  bool HasBufferedInput() const override;
  void PushOutput() override;
  int MaxSleepMs() const override;
  CallerTerminal Terminal() const override { return terminal_; }
  void UseUtf8(bool on) override;
  std::vector<CursorReport> AskCursorReports(std::string_view question, size_t count, int timeout_ms) override;
  std::string AbsenceReason() const override { return absence_reason_; }
  TransmitWindow& Window() override { return transmit_; }

  // System calls made on the link since it was created; tests watch the request path.
  uint64_t system_calls() const { return link_.system_calls() + writer_.system_calls(); }
  // Whether output in UTF-8 went to the kernel from a thread of its own.
  bool writes_in_background() const { return writer_.running(); }
  // Bytes the receive buffer holds, read or not; tests watch that it stays bounded.
  size_t receive_buffer_size() const { return in_.size(); }

 private:
  enum class Wait { kReady, kGone, kTimedOut, kSignalled };
  static constexpr int64_t kForever = INT64_MAX;

  bool Init(uint16_t port, int64_t now);
  void Deinit(int64_t now);
  void Transmit(uint8_t byte, int64_t now);
  uint8_t Receive();
  void Status(Registers& registers, int64_t now);
  void SetDtr(bool raise, int64_t now);
  void Flush();

  int64_t Now() const;
  // Bytes the door put into the open window join the buffered output; the window closes.
  void AbsorbWindow();
  // While the line is known to be up, the door may put bytes straight into the window.
  void OpenWindow();
  bool Carrier() const { return link_.is_open() && !hung_up_ && dcd_; }
  size_t Pending() const { return out_.size() - out_head_; }
  void LoseCarrier();
  // Asks the kernel about the line without waiting: input, hang-up, room for output.
  void Refresh(int64_t now);
  void Notice(int revents);
  void TakeInput();
  // The caller's data, telnet commands removed, on its way into the receive buffer.
  void Deliver(std::string_view data);
  void Queue(std::string_view wire, int64_t now);
  // One write of what is buffered, as far as the kernel takes it.
  void WriteOnce(int64_t now);
  // The same for output the door goes on from: handed to the writer where there is one
  // and it could send all it was given last; else one write here.
  void Stream(int64_t now);
  // The writer done with what it was given: what the kernel did not take goes back before
  // the rest; a failed write loses the carrier. True when bytes came back.
  bool Reclaim();
  // In the background the door's characters stay in code page 437 at the end of the
  // buffered output (the writer encodes them); Encode makes them UTF-8 here, before the
  // driver writes itself or queues bytes of its own.
  bool HasCodePage() const { return background_ && code_page_from_ < out_.size(); }
  void AppendCodePage(std::string_view text);
  void Encode();
  // Writes until no more than `limit` bytes are left, waiting for room; false when it
  // gave up (link gone, a signal for the door, `deadline` or the stall bound passed).
  bool WriteDown(size_t limit, int64_t deadline);
  bool Push() { return WriteDown(0, kForever); }
  // Waits for the terminal driver to send what it holds.
  bool DrainTerminal(int64_t deadline);
  // Waits, within the bound of an exit, for a TCP caller to acknowledge every byte sent.
  void AwaitAcknowledgement();
  Wait WaitFor(short events, int64_t deadline);
  // The watch set by SetOutputWaitWatch, once; what it sent joins the buffered output.
  void RunWatch();

  HostFossilOptions options_;
  LinkEndpoint link_;
  std::optional<TelnetFilter> telnet_;
  CallerTerminal terminal_ = CallerTerminal::kBbs;
  bool utf8_ = false;  // characters go and come as UTF-8
  Utf8Decoder utf8_decoder_;
  CursorReportFilter reports_;
  int64_t late_reports_until_ = 0;  // answers to a question are taken out until then
  std::string absence_reason_;
  std::string scratch_;  // the caller's data on its way in
  int port_ = -1;
  bool hung_up_ = false;  // the connection is over, whatever DCD says
  bool dcd_ = true;       // the modem's DCD line, where the line has one
  bool writable_ = true;  // the kernel took output at its last chance
  int64_t last_now_ = 0;      // the clock at the latest request that read it
  int64_t last_contact_ = 0;
  bool fresh_ = false;     // last_contact_ is worth trusting at all
  std::string out_;        // wire bytes for the kernel, from out_head_
  size_t out_head_ = 0;
  int64_t out_since_ = 0;  // when the oldest byte in out_ was queued
  std::string in_;         // the caller's bytes, from in_head_
  size_t in_head_ = 0;
  uint8_t previous_ = 0;   // function of the previous request
  size_t block_ = kBlock;  // kBlock, or kTerminalBlock on a terminal line
  // After a quiet spell the first bytes are not kept for a whole block: the caller sees
  // the start of the output as soon as this much of it is there.
  static constexpr size_t kQuickStart = 128;
  int64_t last_push_ = 0;     // when the kernel last took output
  bool quick_start_ = false;  // the output now gathering began after a quiet spell
  bool watching_ = false;     // the output-wait watch is running
  uint8_t window_[kBlock];
  TransmitWindow transmit_;  // over window_
  // In UTF-8 on a socket, the encoding and the writes of long output overlap the door's work; the
  // link itself is used by the driver only while the writer holds nothing.
  OutputWriter writer_;
  bool background_ = false;  // the writer is to be used; it starts with the first block
  std::string unsent_;       // what the writer gave back
  size_t code_page_from_ = 0;  // out_ from here on is code page 437 still to be encoded
  std::string code_page_;
};

}  // namespace platform
