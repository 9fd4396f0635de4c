#include "platform/telnet_filter.h"

namespace platform {
namespace {

using namespace telnet;

bool WeSupport(uint8_t option) { return option == kBinary || option == kEcho || option == kSuppressGoAhead; }
bool TheySupport(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Send(std::string& to_peer, uint8_t verb, uint8_t option) {
  to_peer.push_back(static_cast<char>(kIac));
  to_peer.push_back(static_cast<char>(verb));
  to_peer.push_back(static_cast<char>(option));
}

}  // namespace

TelnetFilter::TelnetFilter() {
  ours_.fill(Side::kNo);
  theirs_.fill(Side::kNo);
}

void TelnetFilter::Start(std::string& to_peer) {
  const struct {
    uint8_t verb, option;
  } offers[] = {{kWill, kEcho}, {kWill, kSuppressGoAhead}, {kDo, kSuppressGoAhead}, {kWill, kBinary}, {kDo, kBinary}};
  for (const auto& offer : offers) {
    Send(to_peer, offer.verb, offer.option);
    (offer.verb == kWill ? ours_ : theirs_)[offer.option] = Side::kAsked;
  }
}

void TelnetFilter::Receive(std::string_view received, std::string& data, std::string& to_peer) {
  for (char c : received) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          DataByte(byte, data);
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          state_ = State::kData;
          DataByte(byte, data);
        } else {
          Command(byte);
        }
        break;
      case State::kOption:
        state_ = State::kData;
        Negotiate(verb_, byte, to_peer);
        break;
      case State::kSub:
        if (byte == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (byte == kSe) {
          state_ = State::kData;
        } else if (byte == kIac) {
          state_ = State::kSub;  // a 255 inside the subnegotiation
        } else {
          // A command without the closing SE: the subnegotiation ended there.
          Command(byte);
        }
        break;
    }
  }
}

// The byte after IAC, other than a second IAC.
void TelnetFilter::Command(uint8_t byte) {
  switch (byte) {
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kOption;
      break;
    case kSb:
      state_ = State::kSub;
      break;
    default:  // NOP, GA, AYT, BRK, IP, ... carry nothing for the door
      state_ = State::kData;
      break;
  }
}

// Agrees to what it supports and refuses the rest; an answer to an offer of its own is
// taken without answering again, so that no negotiation can loop.
void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string& to_peer) {
  const bool about_ours = verb == kDo || verb == kDont;
  const bool wanted = verb == kWill || verb == kDo;
  Side& side = about_ours ? ours_[option] : theirs_[option];
  const bool supported = about_ours ? WeSupport(option) : TheySupport(option);
  const uint8_t yes = about_ours ? kWill : kDo;
  const uint8_t no = about_ours ? kWont : kDont;
  if (wanted) {
    if (!supported) {
      Send(to_peer, no, option);
    } else if (side == Side::kNo) {
      side = Side::kYes;
      Send(to_peer, yes, option);
    } else {
      side = Side::kYes;
    }
  } else {
    if (side == Side::kYes) Send(to_peer, no, option);
    side = Side::kNo;
  }
}

// CR NUL and CR LF from the client are a CR; a CR followed by anything else stays a CR
// and the next byte is kept.
void TelnetFilter::DataByte(uint8_t byte, std::string& data) {
  if (after_cr_ && (byte == '\0' || byte == '\n')) {
    after_cr_ = false;
    return;
  }
  after_cr_ = byte == '\r';
  data.push_back(static_cast<char>(byte));
}

}  // namespace platform
