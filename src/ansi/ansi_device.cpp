// The ANSI text device: a stream buffer whose characters go through the interpreter.
#include <algorithm>
#include <array>
#include <string_view>

#include "ansi/ansi_display.h"

namespace ansi {

AnsiDevice::int_type AnsiDevice::overflow(int_type c) {
  Output();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int AnsiDevice::sync() {
  Output();
  return 0;
}

// The buffer is emptied before the interpreter sees its characters, so that output made
// while they are interpreted (by a hook) goes into a buffer of its own turn.
void AnsiDevice::Output() {
  std::array<char, kBufferSize> block;
  const auto size = static_cast<size_t>(pptr() - pbase());
  std::copy_n(pbase(), size, block.data());
  Empty();
  AnsiDisplay(std::string_view(block.data(), size));
}

void AssignAnsi(std::ios& f, AnsiDevice& device) {
  device.Empty();
  f.rdbuf(&device);
  f.clear();
  f.setf(std::ios::unitbuf);
}

}  // namespace ansi
