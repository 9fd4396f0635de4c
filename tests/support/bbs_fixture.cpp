/*
 * Keeps the BBS's record files as byte vectors in memory, which a test edits before WriteFiles
 * puts them on disk. SetUp zeroes them and makes the line's directory current, so a test fills in
 * the caller, settings and online users afterwards, then calls WriteFiles. Numbers go in low byte
 * first and texts behind a length byte.
 */
#include "support/bbs_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/way_out.h"

namespace test_support {

void BbsFixture::SetUp() {
  ra_dir = dir / "ra";
  line_dir = dir / "line";
  std::filesystem::create_directories(ra_dir);
  std::filesystem::create_directories(line_dir);
  char cwd[4096];
  // Taken before the chdir below, because TearDown returns to it; the root stands in when getcwd
  // fails.
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  ASSERT_EQ(chdir(line_dir.c_str()), 0);
  setenv("RA", ra_dir.c_str(), 1);
  exit_info.assign(2363, 0);
  config.assign(6331, 0);
  modem.assign(1159, 0);
  modem[0] = 1;
  exit_info[675] = 0x08;  // ANSI
  platform::UseNoticeSink(&notices);
  platform::ResetScreen();
}

void BbsFixture::TearDown() {
  // The sink is a member of this fixture, so it is unhooked before the fixture is destroyed.
  platform::UseNoticeSink(nullptr);
  unsetenv("RA");
  if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
}

// The record must already hold offset + 1 + text.size() bytes. "Ann" at 241 puts 3 at 241 and the
// letters at 242-244; bytes after them keep their old values.
void BbsFixture::SetText(std::vector<uint8_t>& record, size_t offset, const std::string& text) {
  record[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) record[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

// 2400 is 0960h, stored as 60h, then 09h.
void BbsFixture::SetWord(std::vector<uint8_t>& record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void BbsFixture::SetCaller(const std::string& name, uint16_t baud, uint16_t time_left) {
  SetText(exit_info, 241, name);
  SetWord(exit_info, 0, baud);
  SetWord(exit_info, 1293, time_left);
}

std::vector<uint8_t> UserOnBytes(const OnlineUser& user) {
  std::vector<uint8_t> record(214, 0);
  record[0] = static_cast<uint8_t>(user.name.size());
  for (size_t i = 0; i < user.name.size() && i < 71; ++i) record[1 + i] = static_cast<uint8_t>(user.name[i]);
  record[72] = user.line;
  record[73] = static_cast<uint8_t>(user.baud & 0xFF);
  record[74] = static_cast<uint8_t>(user.baud >> 8);
  record[101] = user.status;
  record[102] = user.attribute;
  record[103] = static_cast<uint8_t>(user.description.size());
  for (size_t i = 0; i < user.description.size() && 104 + i < 214; ++i) {
    record[104 + i] = static_cast<uint8_t>(user.description[i]);
  }
  return record;
}

void BbsFixture::WriteFiles() {
  auto as_string = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  WriteFile(line_dir + "/EXITINFO.BBS", as_string(exit_info));
  WriteFile(line_dir + "/MODEM.RA", as_string(modem));
  WriteFile(ra_dir + "/CONFIG.RA", as_string(config));
  std::string user_on;
  // Records are a fixed 214 bytes, so they are joined with no separator.
  for (const OnlineUser& user : online) user_on += as_string(UserOnBytes(user));
  WriteFile(ra_dir + "/USERON.BBS", user_on);
}

}  // namespace test_support
