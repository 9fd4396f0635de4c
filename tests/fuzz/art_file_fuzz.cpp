// What the file display learns of a file before and while it sends it: where a description
// record at the end leaves the shown part, and where the escape sequences end.
//
// Input: a flag byte (bit 0: an AVATAR caller), a byte choosing where the rest is cut in
// two, then the file. The tracker must come to the same state whether it takes the file
// whole, cut in two, or a byte at a time; the rest of a sequence it hands out is never more
// than it was given, and it ends the sequence unless it took everything; the shown part is
// never longer than the file and hides at least a whole record when it hides anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "sysop/art_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using sysop::art_file::CodeTracker;
  const bool avatar = (data[0] & 1) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = file.size() * data[1] / 256;

  CodeTracker whole(avatar), halves(avatar), bytewise(avatar), finishing(avatar);
  whole.Take(file);
  halves.Take(file.substr(0, cut));
  halves.Take(file.substr(cut));
  for (char c : file) bytewise.Take(std::string_view(&c, 1));
  FUZZ_CHECK(halves.InSequence() == whole.InSequence());
  FUZZ_CHECK(bytewise.InSequence() == whole.InSequence());

  finishing.Take(file.substr(0, cut));
  const std::string_view after = file.substr(cut);
  const size_t rest = finishing.TakeRestOfSequence(after);
  FUZZ_CHECK(rest <= after.size());
  FUZZ_CHECK(!finishing.InSequence() || rest == after.size());
  finishing.Take(after.substr(rest));
  FUZZ_CHECK(finishing.InSequence() == whole.InSequence());

  const std::span<const uint8_t> bytes(data + 2, size - 2);
  const std::span<const uint8_t> tail = bytes.last(std::min(bytes.size(), sysop::art_file::kTailSize));
  const uint64_t shown = sysop::art_file::ShownLength(tail, bytes.size());
  FUZZ_CHECK(shown <= bytes.size());
  FUZZ_CHECK(shown == bytes.size() || bytes.size() - shown >= sysop::art_file::kRecordSize);
  return 0;
}
