// The telnet filter fed what a client could send, in pieces of any size.
//
// Input: a flag byte (bit 0: the filter made its offers first), a word that seeds how the
// bytes are cut into pieces, then the bytes as received.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/telnet_filter.h"

namespace {

using platform::TelnetFilter;
namespace telnet = platform::telnet;

struct Received {
  std::string data, to_peer;
};

TelnetFilter Filter(bool started) {
  TelnetFilter filter;
  std::string offers;
  if (started) filter.Start(offers);
  return filter;
}

Received Receive(TelnetFilter& filter, std::string_view wire, fuzz::Pieces* pieces) {
  Received r;
  while (!wire.empty()) {
    size_t n = pieces ? std::min(pieces->Next(), wire.size()) : wire.size();
    filter.Receive(wire.substr(0, n), r.data, r.to_peer);
    wire.remove_prefix(n);
  }
  return r;
}

Received ReceiveByteByByte(TelnetFilter& filter, std::string_view wire) {
  Received r;
  for (size_t i = 0; i < wire.size(); ++i) filter.Receive(wire.substr(i, 1), r.data, r.to_peer);
  return r;
}

bool SameOptions(const TelnetFilter& a, const TelnetFilter& b) {
  for (int option = 0; option < 256; ++option) {
    auto o = static_cast<uint8_t>(option);
    if (a.OursEnabled(o) != b.OursEnabled(o) || a.TheirsEnabled(o) != b.TheirsEnabled(o)) return false;
  }
  return true;
}

bool WeOffer(uint8_t option) {
  return option == telnet::kBinary || option == telnet::kEcho || option == telnet::kSuppressGoAhead;
}
bool WeAccept(uint8_t option) { return option == telnet::kBinary || option == telnet::kSuppressGoAhead; }

// Answers are whole negotiation commands, and agree only to what the door can do.
void CheckAnswers(std::string_view to_peer) {
  FUZZ_CHECK(to_peer.size() % 3 == 0);
  for (size_t i = 0; i < to_peer.size(); i += 3) {
    auto verb = static_cast<uint8_t>(to_peer[i + 1]);
    auto option = static_cast<uint8_t>(to_peer[i + 2]);
    FUZZ_CHECK(static_cast<uint8_t>(to_peer[i]) == telnet::kIac);
    FUZZ_CHECK(verb >= telnet::kWill && verb <= telnet::kDont);
    if (verb == telnet::kWill) FUZZ_CHECK(WeOffer(option));
    if (verb == telnet::kDo) FUZZ_CHECK(WeAccept(option));
  }
}

void CheckOptions(const TelnetFilter& filter) {
  for (int option = 0; option < 256; ++option) {
    auto o = static_cast<uint8_t>(option);
    if (filter.OursEnabled(o)) FUZZ_CHECK(WeOffer(o));
    if (filter.TheirsEnabled(o)) FUZZ_CHECK(WeAccept(o));
  }
}

void CheckData(std::string_view wire, std::string_view data) {
  FUZZ_CHECK(data.size() <= wire.size());
  // A 255 reaches the door only as the two of IAC IAC.
  auto iacs = [](std::string_view s) { return std::count(s.begin(), s.end(), '\xff'); };
  FUZZ_CHECK(2 * iacs(data) <= iacs(wire));
  // Without commands, the data is what was received with CR LF and CR NUL as a CR.
  if (iacs(wire) == 0) {
    std::string expected;
    for (size_t i = 0; i < wire.size(); ++i) {
      expected += wire[i];
      if (wire[i] == '\r' && i + 1 < wire.size() && (wire[i + 1] == '\n' || wire[i + 1] == '\0')) ++i;
    }
    FUZZ_CHECK(data == expected);
  }
}

// What keeps a negotiation from looping: a command that confirms the state an option is
// already in is never answered, and changes nothing. Checked for every option, after IAC
// SE twice has ended whatever command the received bytes left unfinished.
void CheckConfirmationsUnanswered(TelnetFilter& filter) {
  Receive(filter, "\xff\xf0\xff\xf0", nullptr);
  TelnetFilter before = filter;
  std::string confirmations;
  for (int option = 0; option < 256; ++option) {
    auto o = static_cast<uint8_t>(option);
    for (uint8_t verb : {filter.OursEnabled(o) ? telnet::kDo : telnet::kDont,
                         filter.TheirsEnabled(o) ? telnet::kWill : telnet::kWont}) {
      confirmations += static_cast<char>(telnet::kIac);
      confirmations += static_cast<char>(verb);
      confirmations += static_cast<char>(o);
    }
  }
  Received r = Receive(filter, confirmations, nullptr);
  FUZZ_CHECK(r.data.empty());
  FUZZ_CHECK(r.to_peer.empty());
  FUZZ_CHECK(SameOptions(filter, before));
}

// The door's own bytes put on the wire and received by a filter: they arrive unchanged
// and ask for nothing. CRs are left out, since a CR pair is meant to collapse.
void CheckEncodeRoundTrip(std::string_view bytes) {
  std::string plain, wire;
  for (char c : bytes) {
    if (c == '\r') continue;
    plain += c;
    TelnetFilter::Encode(static_cast<uint8_t>(c), wire);
  }
  TelnetFilter filter = Filter(true);
  Received r = Receive(filter, wire, nullptr);
  FUZZ_CHECK(r.data == plain);
  FUZZ_CHECK(r.to_peer.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::FuzzInput in(bytes, size);
  const bool started = (in.Byte() & 1) != 0;
  fuzz::Pieces pieces(in.Word(), 512);
  const std::string_view wire = in.Rest();

  TelnetFilter whole = Filter(started);
  TelnetFilter pieced = Filter(started);
  TelnetFilter single = Filter(started);
  const Received a = Receive(whole, wire, nullptr);
  const Received b = Receive(pieced, wire, &pieces);
  const Received c = ReceiveByteByByte(single, wire);

  // However the bytes were cut, the result is the same.
  FUZZ_CHECK(a.data == b.data && a.data == c.data);
  FUZZ_CHECK(a.to_peer == b.to_peer && a.to_peer == c.to_peer);
  FUZZ_CHECK(SameOptions(whole, pieced) && SameOptions(whole, single));

  CheckData(wire, a.data);
  // At most one answer of three bytes for each command of three.
  FUZZ_CHECK(a.to_peer.size() <= wire.size());
  CheckAnswers(a.to_peer);
  CheckOptions(whole);
  CheckConfirmationsUnanswered(whole);
  CheckEncodeRoundTrip(wire);
  return 0;
}
