/*
 * Feeds hand-built wire bytes to the filter and compares the data it passes on and the answers it
 * wants sent back. Most tests begin with a filter whose offers are already out, because the same
 * client command is a reply to an offer in one state and a request in another. The filter
 * remembers options and half-read sequences between calls, so the table takes a fresh one for each
 * way of cutting the wire.
 */
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using platform::TelnetFilter;

// Wire bytes written as a string with the protocol's bytes spelt out.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE", SB = "\xFA",
                  SE = "\xF0", NOP = "\xF1", GA = "\xF9", AYT = "\xF6";
// A zero byte needs the count-and-character constructor: a string built from a literal holding
// just a zero would be empty, and the option would vanish from the wire.
const std::string OPT_BINARY(1, '\0'), OPT_ECHO = "\x01", OPT_SGA = "\x03", OPT_TTYPE = "\x18", OPT_NAWS = "\x1F";
const std::string NUL(1, '\0');

struct Received {
  std::string data, answers;
};

// The result holds what this one piece produced, so callers that cut the wire join the parts
// themselves.
Received Feed(TelnetFilter& filter, const std::string& wire) {
  Received r;
  filter.Receive(wire, r.data, r.answers);
  return r;
}

// A filter as the driver has it: its offers already sent.
TelnetFilter Started() {
  TelnetFilter filter;
  std::string offers;
  filter.Start(offers);
  return filter;
}

TEST(TelnetFilter, OpensWithItsOffers) {
  TelnetFilter filter;
  std::string offers;
  filter.Start(offers);
  // ECHO is offered for this side alone, SGA and BINARY in both directions. That is why the table
  // below refuses a client's WILL ECHO but takes its WILL SGA as a reply and stays silent.
  EXPECT_EQ(offers, IAC + WILL + OPT_ECHO + IAC + WILL + OPT_SGA + IAC + DO + OPT_SGA + IAC + WILL + OPT_BINARY + IAC + DO + OPT_BINARY);
}

struct ReceiveCase {
  const char* name;
  std::string wire;
  std::string data;
  // A row that leaves this out still asserts something: the filter must answer nothing.
  std::string answers = "";
  friend void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }
};

class TelnetReceive : public testing::TestWithParam<ReceiveCase> {};

// Every case gives the same result in one piece, byte by byte, and split in two at every
// point: a command or a CR pair across two reads is still one.
TEST_P(TelnetReceive, SameResultHoweverTheBytesArePieced) {
  const ReceiveCase& c = GetParam();
  {
    TelnetFilter filter = Started();
    const Received r = Feed(filter, c.wire);
    EXPECT_EQ(r.data, c.data) << "in one piece";
    EXPECT_EQ(r.answers, c.answers) << "in one piece";
  }
  {
    TelnetFilter filter = Started();
    Received all;
    for (char byte : c.wire) {
      const Received r = Feed(filter, std::string(1, byte));
      all.data += r.data;
      all.answers += r.answers;
    }
    EXPECT_EQ(all.data, c.data) << "byte by byte";
    EXPECT_EQ(all.answers, c.answers) << "byte by byte";
  }
  // Neither half is ever empty. For a, CR, LF, b the cuts fall after 1, 2 and 3 bytes, and the
  // second puts the CR and its LF into different calls.
  for (size_t split = 1; split < c.wire.size(); ++split) {
    TelnetFilter filter = Started();
    const Received first = Feed(filter, c.wire.substr(0, split));
    const Received second = Feed(filter, c.wire.substr(split));
    EXPECT_EQ(first.data + second.data, c.data) << "split at " << split;
    EXPECT_EQ(first.answers + second.answers, c.answers) << "split at " << split;
  }
}

// A CR swallows one LF or NUL behind it and nothing else: in a, CR, b, CR, CR, LF only the last CR
// has a partner, which leaves a, CR, b, CR, CR. A command between CR and LF does not part them.
// Inside a subnegotiation a doubled IAC is content, while IAC with another command ends it, and
// that command is still carried out.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetReceive,
    testing::Values(
        ReceiveCase{"PlainData", "hello", "hello"},
        ReceiveCase{"DoubledIacIsOneDataByte", "a" + IAC + IAC + "b", "a\xFF" "b"},
        ReceiveCase{"CrNulIsCr", "a\r" + NUL + "b", "a\rb"},
        ReceiveCase{"CrLfIsCr", "a\r\nb", "a\rb"},
        ReceiveCase{"LoneCrKeepsTheNextByte", "a\rb\r\r\n", "a\rb\r\r"},
        ReceiveCase{"LfAndNulAloneAreData", "\n" + NUL + "x", "\n" + NUL + "x"},
        ReceiveCase{"CrThenDoubledIac", "\r" + IAC + IAC, "\r\xFF"},
        ReceiveCase{"CommandsCarryNothing", "a" + IAC + NOP + IAC + GA + IAC + AYT + "b", "ab"},
        ReceiveCase{"SubnegotiationRemovedWhole",
                    "a" + IAC + SB + OPT_TTYPE + NUL + "xterm" + IAC + IAC + "z" + IAC + SE + "b", "ab"},
        ReceiveCase{"SubnegotiationWithoutSeEndsAtTheNextCommand",
                    IAC + SB + OPT_NAWS + NUL + "\x50" + IAC + DO + OPT_TTYPE + "c", "c", IAC + WONT + OPT_TTYPE},
        ReceiveCase{"AcknowledgementsOfItsOffersAreNotAnswered",
                    IAC + DO + OPT_ECHO + IAC + DO + OPT_SGA + IAC + WILL + OPT_SGA + IAC + DO + OPT_BINARY + IAC + WILL + OPT_BINARY + "k",
                    "k"},
        ReceiveCase{"RefusalsOfItsOffersAreNotAnswered",
                    IAC + DONT + OPT_BINARY + IAC + WONT + OPT_BINARY + IAC + DONT + OPT_ECHO + "k", "k"},
        ReceiveCase{"UnsupportedOptionsRefused",
                    IAC + DO + OPT_TTYPE + IAC + WILL + OPT_NAWS + IAC + WILL + OPT_ECHO + "k",
                    "k", IAC + WONT + OPT_TTYPE + IAC + DONT + OPT_NAWS + IAC + DONT + OPT_ECHO},
        ReceiveCase{"NegotiationBetweenCrAndLf", "\r" + IAC + WILL + OPT_SGA + "\n", "\r"}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST(TelnetFilter, OptionsFollowTheClientsAnswers) {
  TelnetFilter filter = Started();
  // Accepted offers are in effect; an option turned off is answered once, then quiet.
  EXPECT_EQ(Feed(filter, IAC + DO + OPT_ECHO + IAC + DO + OPT_BINARY + IAC + WONT + OPT_BINARY).answers, "");
  // The numbers are option codes: 1 is ECHO and 0 is BINARY.
  EXPECT_TRUE(filter.OursEnabled(1));
  EXPECT_TRUE(filter.OursEnabled(0));
  // Each direction has its own state, so the WONT turns theirs down and leaves ours on.
  EXPECT_FALSE(filter.TheirsEnabled(0));
  // An answer marks a change of state: the first DONT turns ECHO off and gets WONT, the next finds
  // it off and gets silence. Answering repeats could keep two ends replying to each other for
  // ever.
  EXPECT_EQ(Feed(filter, IAC + DONT + OPT_ECHO).answers, IAC + WONT + OPT_ECHO);
  EXPECT_FALSE(filter.OursEnabled(1));
  EXPECT_EQ(Feed(filter, IAC + DONT + OPT_ECHO).answers, "");
  // A client that asks again afterwards is agreed with, once.
  EXPECT_EQ(Feed(filter, IAC + DO + OPT_ECHO).answers, IAC + WILL + OPT_ECHO);
  EXPECT_EQ(Feed(filter, IAC + DO + OPT_ECHO).answers, "");
  EXPECT_EQ(Feed(filter, IAC + WILL + OPT_BINARY).answers, IAC + DO + OPT_BINARY);
  EXPECT_TRUE(filter.TheirsEnabled(0));
}

TEST(TelnetFilter, ClientOffersAgreedWhenNothingWasOffered) {
  TelnetFilter filter;
  // Start was not called, so these are requests and not replies, and each needs an answer.
  EXPECT_EQ(Feed(filter, IAC + WILL + OPT_SGA + IAC + DO + OPT_ECHO).answers, IAC + DO + OPT_SGA + IAC + WILL + OPT_ECHO);
}

TEST(TelnetFilter, OnlyIacIsDoubledOnSending) {
  std::string wire;
  for (int byte = 0; byte < 256; ++byte) TelnetFilter::Encode(static_cast<uint8_t>(byte), wire);
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) expected.push_back(static_cast<char>(byte));
  // The doubled byte is the last one encoded, so one more 0xFF at the end is the whole difference:
  // 257 bytes for 256 values.
  expected.push_back('\xFF');
  EXPECT_EQ(wire, expected);
}

}  // namespace
