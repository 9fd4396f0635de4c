// What a caller's terminal sends while the door waits for the answers to its cursor
// questions and after: the answers taken out, the rest decoded from UTF-8, in pieces of
// any size.
//
// Input: a flag byte (bits 0-1: answers asked for, bit 2: the wait ends halfway), a word
// that seeds how the bytes are cut into pieces, then the bytes as received.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/caller_terminal.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp437.h"
#include "platform/cursor_reports.h"

namespace {

using platform::CursorReport;
using platform::CursorReportFilter;
using platform::Utf8Decoder;

struct Taken {
  std::vector<CursorReport> reports;
  std::string keys;
};

// Cut by `pieces` (or whole), the wait ending after `wait_end` bytes when that is not
// past the end.
Taken Filter(std::string_view received, size_t expected, size_t wait_end, fuzz::Pieces* pieces) {
  CursorReportFilter filter;
  filter.Expect(expected);
  Taken taken;
  size_t at = 0;
  while (at < received.size()) {
    size_t n = pieces ? std::min(pieces->Next(), received.size() - at) : received.size() - at;
    if (at < wait_end) n = std::min(n, wait_end - at);
    filter.Feed(received.substr(at, n), taken.keys);
    at += n;
    if (at == wait_end) filter.EndWait(taken.keys);
  }
  filter.Stop(taken.keys);
  taken.reports = filter.TakeReports();
  return taken;
}

std::string Decode(std::string_view bytes, fuzz::Pieces* pieces) {
  Utf8Decoder decoder;
  std::string out;
  while (!bytes.empty()) {
    const size_t n = pieces ? std::min(pieces->Next(), bytes.size()) : bytes.size();
    decoder.Decode(bytes.substr(0, n), out);
    bytes.remove_prefix(n);
  }
  return out;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

std::string WithoutDel(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\x7f'), s.end());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::FuzzInput in(bytes, size);
  const uint8_t flags = in.Byte();
  const size_t expected = flags & 3;
  fuzz::Pieces pieces(in.Word(), 64);
  const std::string_view received = in.Rest();
  const size_t wait_end = (flags & 4) ? received.size() / 2 : received.size();

  // Before the wait ends, however the bytes were cut, the same answers and keys.
  const Taken whole = Filter(received, expected, received.size(), nullptr);
  const Taken pieced = Filter(received, expected, received.size(), &pieces);
  FUZZ_CHECK(whole.reports == pieced.reports && whole.keys == pieced.keys);
  // Answers taken or not, no byte is invented and the keys keep their order.
  const Taken ended = Filter(received, expected, wait_end, &pieces);
  for (const Taken* t : {&whole, &ended}) {
    FUZZ_CHECK(t->reports.size() <= expected);
    FUZZ_CHECK(IsSubsequence(t->keys, received));
    FUZZ_CHECK(t->keys.size() + 6 * t->reports.size() <= received.size());
    for (const CursorReport& r : t->reports) FUZZ_CHECK(r.row >= 0 && r.row <= 99999 && r.column >= 0 && r.column <= 99999);
  }
  if (expected == 0) FUZZ_CHECK(whole.keys == received);
  if (auto probed = term::ReadTerminalAnswers(whole.reports)) {
    FUZZ_CHECK(probed->row >= 1 && probed->row <= 255 && probed->column >= 1 && probed->column <= 80);
  }

  // The keys as UTF-8: the same whatever the pieces, never longer, ASCII as it was, and
  // what came out goes back and forth unchanged (but DEL, whose glyph is not typed as it).
  const std::string decoded = Decode(whole.keys, nullptr);
  FUZZ_CHECK(decoded == Decode(whole.keys, &pieces));
  FUZZ_CHECK(decoded.size() <= whole.keys.size());
  if (std::all_of(whole.keys.begin(), whole.keys.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
    FUZZ_CHECK(decoded == whole.keys);
  }
  std::string again;
  platform::AppendCp437AsUtf8(decoded, again);
  FUZZ_CHECK(Decode(again, &pieces) == WithoutDel(decoded) || Decode(again, nullptr) == WithoutDel(decoded));
  return 0;
}
