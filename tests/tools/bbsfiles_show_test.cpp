// bbsfiles show: the files of a BBS as plain lines, message blocks decoded, anything that
// is not a block or not a whole record pointed out, and no raw byte that could upset a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/bbsfiles_run.h"

namespace bbsfiles_test {
namespace {

using test_support::ReadFile;
using test_support::WriteFile;

// One message block as the door appends it to NODE<n>.RA.
std::string Block(const std::string& sender, const std::string& line, const std::string& text) {
  // The rule is 78 bytes of 0xC4. The decoder checks its length, so a rule one byte short no
  // longer makes a block.
  const std::string rule(78, '\xC4');
  // The text stands between two equal rules with a CR LF of its own, so an empty text still leaves
  // an empty line there. Tests change single pieces of this string to get blocks that must be
  // rejected.
  return "\r\n\x0B[497 " + sender + " \x0B[496 " + line + ":\r\n" + rule + "\r\n" + text + "\r\n" + rule +
         "\r\nThis message was sent by Brindlecourt v2.3\r\n\r\n\x0B[258\x01\r\n";
}

// The part of the show output from a section's header to the next header.
std::string SectionOf(const std::string& out, const std::string& header) {
  size_t start = out.find(header);
  // Returns a readable note instead of failing here, so the caller's own check fails and prints
  // which header was missing.
  if (start == std::string::npos) return "(no " + header + ")";
  // Lines inside a section are indented by two spaces, so a bracket right after a newline can only
  // start the next header. The + 1 keeps the newline that ends the section's last line.
  size_t end = out.find("\n[", start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

using ShowTest = BbsfilesTest;

TEST_F(ShowTest, ShowsEveryFileOfALaidOutBbs) {
  // The online lines are given as 2, 1, 3, so the output shows that records are numbered by their
  // place in the file and not by line.
  LayOrFail(R"(
sysop "Marta Quillfeather"
bbs-text "The Lantern Vault"
log-template "RA*N.LOG"
com-port 2
caller name "Jonas Reedwell" handle "Reed" city "Harrowgate" baud 9600 ansi hidden
caller time-left 45 security 100 minutes-used 15 pages 2 chat-request chat-reason "Help"
online line 2 name "Jonas Reedwell" baud 9600 status 3
online line 1 name "Ada Brookstone" baud 2400 status 0 hidden
online line 3 name "Cora Dunmarrow" baud 0 status 255 dnd description "Polishing"
activity 3 "Fetching files"
)");
  // The log is put there directly, after the layout, since lay did not write one.
  WriteFile(Ra("RA2.LOG"), "> 07-Mer 09:05:03 RA02 Brindlecourt: Updating Screen\r\n");
  auto result = Show();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Compares the whole output, so the order of sections and fields counts too: RA files before
  // line files, and fields by rising offset in their records. Baud 0 is marked as local, and the
  // attribute is printed in hex followed by the names of its set flags.
  EXPECT_EQ(result.out,
            "[ra] CONFIG.RA\n"
            "  bbs text: \"The Lantern Vault\"\n"
            "  sysop: \"Marta Quillfeather\"\n"
            "  log template: \"RA*N.LOG\"\n"
            "[ra] USERON.BBS: 3 records\n"
            "  #1 line 2 name \"Jonas Reedwell\" baud 9600 status 3 attribute 00h description \"\"\n"
            "  #2 line 1 name \"Ada Brookstone\" baud 2400 status 0 attribute 01h hidden description \"\"\n"
            "  #3 line 3 name \"Cora Dunmarrow\" baud 0 (local) status 255 attribute 08h dnd description "
            "\"Polishing\"\n"
            "[ra] USERDOES.3\n"
            "  \"Fetching files\"\n"
            "[ra] RA2.LOG: 1 line\n"
            "  \"> 07-Mer 09:05:03 RA02 Brindlecourt: Updating Screen\"\n"
            "[line] EXITINFO.BBS\n"
            "  baud: 9600\n"
            "  name: \"Jonas Reedwell\"\n"
            "  city: \"Harrowgate\"\n"
            "  handle: \"Reed\"\n"
            "  ansi: on\n"
            "  avatar: off\n"
            "  hidden: on\n"
            "  security: 100\n"
            "  minutes used: 15\n"
            "  time left: 45\n"
            "  pages: 2\n"
            "  chat request: 1\n"
            "  chat reason: \"Help\"\n"
            "[line] MODEM.RA\n"
            "  com port: 2\n");
}

TEST_F(ShowTest, DecodesTwoBlocksAndMarksATrailingEndOfFileMark) {
  // An empty description still creates both directories and the record files, so show has a
  // complete BBS to read and only the node file is special.
  LayOrFail("");
  std::string node = Block("Jonas Reedwell", "2", "Hello there, Cora!") + Block("Pip Tallowmere", "0", "") + "\x1A";
  WriteFile(Ra("node3.ra"), node);
  auto result = Show();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The header keeps the name as it is on disk, in lower case. Offsets count from zero, so the
  // single stray byte is at size - 1.
  EXPECT_EQ(SectionOf(result.out, "[ra] node3.ra"),
            "[ra] node3.ra: " + std::to_string(node.size()) + " bytes, 2 blocks\n" +
                "  block 1 from \"Jonas Reedwell\" line 2: \"Hello there, Cora!\"\n" +
                "  block 2 from \"Pip Tallowmere\" line 0: \"\"\n" + "  not a block at byte " +
                std::to_string(node.size() - 1) + " (1 byte): \"\\x1A\"\n");
}

TEST_F(ShowTest, BytesBetweenBlocksAreShownWhereTheyStand) {
  LayOrFail("");
  // Between the blocks: an end-of-file mark and the start of a block that was cut short.
  std::string stale = "stale\r\n", first = Block("Ada", "1", "one"), junk = "\x1A";
  // The first 19 bytes of the block end right after the line number and before its colon. With the
  // 0x1A in front, the stray stretch is 20 bytes long.
  junk.append(first, 0, 19);
  // The decoder has to find the good block that follows the broken start. Stray stretches are not
  // counted as blocks, so Cora's is block 2.
  std::string node = stale + first + junk + Block("Cora", "12", "two");
  WriteFile(Ra("NODE7.RA"), node);
  EXPECT_EQ(SectionOf(Show().out, "[ra] NODE7.RA"),
            "[ra] NODE7.RA: " + std::to_string(node.size()) + " bytes, 2 blocks\n" +
                "  not a block at byte 0 (7 bytes): \"stale\\x0D\\x0A\"\n" +
                "  block 1 from \"Ada\" line 1: \"one\"\n" + "  not a block at byte " +
                std::to_string(stale.size() + first.size()) + " (20 bytes): \"\\x1A\\x0D\\x0A\\x0B[497 Ada \\x0B[496 1\"\n" +
                "  block 2 from \"Cora\" line 12: \"two\"\n");
}

TEST_F(ShowTest, ABlockWithAnyPartWrongIsNotABlock) {
  const std::string good = Block("Ada Brookstone", "4", "Hi");
  const std::string rule(78, '\xC4');
  // Each case changes one piece of a good block. The piece is found by its first occurrence, which
  // is why the rule is searched together with the text after it.
  const struct {
    const char* fault;
    std::string from, to;
  } cases[] = {
      {"no empty first line", "\r\n\x0B[497 ", "\x0B[497 "},
      {"a rule one byte short", rule + "\r\nHi", rule.substr(1) + "\r\nHi"},
      {"the line is no number", "[496 4:", "[496 x:"},
      {"the line is missing", "[496 4:", "[496 :"},
      {"no line code", " \x0B[496 4:", ":"},
      {"another footer", "Brindlecourt v2.3", "Brindlecourt v2.4"},
      {"no closing code", "\x0B[258\x01\r\n", "\r\n"},
      {"the closing code without CR LF", "\x0B[258\x01\r\n", "\x0B[258\x01"},
      {"LF alone ends the text", "Hi\r\n", "Hi\n"},
  };
  LayOrFail("");
  for (const auto& c : cases) {
    std::string bad = good;
    size_t at = bad.find(c.from);
    // Stops the test if the piece is not in the block. Otherwise replace would throw on a position
    // of npos, or the case would test nothing.
    ASSERT_NE(at, std::string::npos) << c.fault;
    bad.replace(at, c.from.size(), c.to);
    WriteFile(Ra("NODE5.RA"), bad);
    std::string section = SectionOf(Show().out, "[ra] NODE5.RA");
    // The whole file must be reported as one stretch from byte 0 with its full length, so no part
    // of a faulty block is dropped from the output.
    EXPECT_NE(section.find(" 0 blocks\n  not a block at byte 0 (" + std::to_string(bad.size()) + " bytes)"),
              std::string::npos)
        << c.fault << "\n" << section;
  }
  // Counter-check: the unchanged block is accepted under the same file name, so the rejections
  // above come from the changes.
  WriteFile(Ra("NODE5.RA"), good);  // the untouched block is one
  EXPECT_NE(SectionOf(Show().out, "[ra] NODE5.RA").find("1 block\n  block 1 from \"Ada Brookstone\" line 4: \"Hi\"\n"),
            std::string::npos);
}

TEST_F(ShowTest, PointsOutBytesPastTheLastWholeUserOnRecord) {
  LayOrFail("online line 1 name \"Ada\"\n");
  // One record of 214 bytes and 10 more make 224. The whole record must still be shown, with the
  // rest given as a note.
  WriteFile(Ra("USERON.BBS"), ReadFile(Ra("USERON.BBS")) + std::string(10, '\0'));
  std::string section = SectionOf(Show().out, "[ra] USERON.BBS");
  EXPECT_NE(section.find("1 record\n  #1 line 1 name \"Ada\""), std::string::npos) << section;
  EXPECT_NE(section.find("note: 10 bytes after the last whole record; the size 224 is not a multiple of 214"),
            std::string::npos)
      << section;
}

TEST_F(ShowTest, PointsOutRecordFilesOfTheWrongSize) {
  LayOrFail("caller baud 2400 time-left 45\n");
  std::string exitinfo = ReadFile(Line("EXITINFO.BBS"));
  // Only the last byte is cut off, which is the end of the chat reason. The fields before it, such
  // as the time left at 1293, must still be read.
  WriteFile(Line("EXITINFO.BBS"), exitinfo.substr(0, 2362));
  // One byte more than the record. The com port is the first byte, so it still reads as 2.
  WriteFile(Line("MODEM.RA"), std::string(1160, '\x02'));
  auto out = Show().out;
  EXPECT_NE(SectionOf(out, "[line] EXITINFO.BBS").find("note: 2362 bytes, shorter than one record of 2363"),
            std::string::npos)
      << out;
  EXPECT_NE(SectionOf(out, "[line] EXITINFO.BBS").find("time left: 45\n"), std::string::npos) << out;
  EXPECT_EQ(SectionOf(out, "[line] MODEM.RA"),
            "[line] MODEM.RA\n  note: 1 bytes after the record of 1159\n  com port: 2\n");
}

TEST_F(ShowTest, LengthBytesBeyondAFieldsCapacityAreShown) {
  LayOrFail("online line 1 name \"Ada\"\n");
  std::string useron = ReadFile(Ra("USERON.BBS"));
  // The name field holds 35 characters, so a length of 200 cannot be true. Show must stop at the
  // field's end and not run on into the baud and the fields after it.
  useron[0] = static_cast<char>(200);
  WriteFile(Ra("USERON.BBS"), useron);
  std::string zeros;
  // "Ada" and these 32 zeros make up the 35 characters of the field, printed in full with the
  // false length byte beside it.
  for (int i = 0; i < 32; ++i) zeros += "\\x00";
  std::string out = Show().out;
  EXPECT_NE(out.find("name \"Ada" + zeros + "\" (length byte 200) baud"), std::string::npos) << out;
}

TEST_F(ShowTest, NoByteReachesTheTerminalRaw) {
  // The description carries control bytes, high bytes, a tab, backslashes and quotes into the text
  // fields. ESC [2J is the sequence that clears a terminal.
  LayOrFail(R"(
online line 1 name "\xC4\xB3 Box\x07\x1B[2J" description "tab\there \\ \"q\""
caller name "Ren\xE9" chat-reason "\x00\x7F\xFF"
activity 9 "\x1B[31mred"
)");
  WriteFile(Ra("Door.Log"), "caf\xE9\r\n\x1A");
  // File names are printed too, so they need the same escaping as contents. This name gets quotes
  // in the header, while the plain Door.Log does not.
  WriteFile(Ra("\x1B[2JRen\xE9.LOG"), "");  // a log named after a caller
  auto result = Show();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  for (char c : result.out) {
    // Without the cast, a high byte such as 0xE9 could be negative as a char, and the range check
    // and the printed number would be wrong.
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << "raw byte " << unsigned(byte);
  }
  EXPECT_NE(result.out.find("name \"\\xC4\\xB3 Box\\x07\\x1B[2J\""), std::string::npos) << result.out;
  // Backslashes and quotes of the text come out escaped as well, so a literal backslash cannot be
  // confused with the start of an escape such as \x09.
  EXPECT_NE(result.out.find("description \"tab\\x09here \\\\ \\\"q\\\"\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("name: \"Ren\\xE9\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("chat reason: \"\\x00\\x7F\\xFF\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[ra] USERDOES.9\n  \"\\x1B[31mred\"\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[ra] \"\\x1B[2JRen\\xE9.LOG\": 0 lines\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[ra] Door.Log: 2 lines\n  \"caf\\xE9\"\n  \"\\x1A\" (no line end)\n"),
            std::string::npos)
      << result.out;
}

TEST_F(ShowTest, FindsFilesWhateverTheCaseOfTheirNamesAndLogsInBothDirectories) {
  // The directories are made by hand instead of by lay, so CONFIG.RA and MODEM.RA are absent. They
  // are reported as missing and the exit code stays 0.
  std::filesystem::create_directories(Ra());
  std::filesystem::create_directories(Line());
  WriteFile(Ra("useron.bbs"), "");
  WriteFile(Ra("userdoes.4"), "In the message area\r\nsecond line\r\n");
  // Numbers 4 and 10 show that activity files are sorted by number; as text, 10 would come first.
  WriteFile(Ra("Userdoes.10"), "no line end");
  WriteFile(Ra("ra4.log"), "one\r\ntwo\n");
  WriteFile(Line("exitinfo.bbs"), std::string(2363, '\0'));
  WriteFile(Line("NIGHTLY.LOG"), "");
  WriteFile(Line("notes.txt"), "not shown");
  auto result = Show();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Only the first line of userdoes.4 is shown, and notes.txt does not appear at all. A line that
  // ends in LF alone, or has no end, is marked as such.
  EXPECT_EQ(result.out,
            "[ra] CONFIG.RA: missing\n"
            "[ra] useron.bbs: 0 records\n"
            "[ra] userdoes.4\n"
            "  \"In the message area\"\n"
            "[ra] Userdoes.10\n"
            "  \"no line end\" (no line end)\n"
            "[ra] ra4.log: 2 lines\n"
            "  \"one\"\n"
            "  \"two\" (LF without CR)\n"
            "[line] exitinfo.bbs\n"
            "  baud: 0\n"
            "  name: \"\"\n"
            "  city: \"\"\n"
            "  handle: \"\"\n"
            "  ansi: off\n"
            "  avatar: off\n"
            "  hidden: off\n"
            "  security: 0\n"
            "  minutes used: 0\n"
            "  time left: 0\n"
            "  pages: 0\n"
            "  chat request: 0\n"
            "  chat reason: \"\"\n"
            "[line] MODEM.RA: missing\n"
            "[line] NIGHTLY.LOG: 0 lines\n");
}

TEST_F(ShowTest, LogsAreShownOnceWhenTheLineDirectoryIsTheRaDirectory) {
  LayOrFail("");
  WriteFile(Ra("RA1.LOG"), "> entry\r\n");
  // Both options name one directory, so a search for logs in each of them would list RA1.LOG
  // twice. It has to appear under [ra] only.
  auto result = Run({"show", "--ra", Ra(), "--line", Ra()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[ra] RA1.LOG"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("[line] RA1.LOG"), std::string::npos) << result.out;
}

TEST_F(ShowTest, AMissingDirectoryIsAnError) {
  // Nothing was laid out, so the RA directory does not exist. Unlike a missing file inside it,
  // that ends the run with code 1.
  auto result = Show();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("no directory " + Ra()), std::string::npos) << result.err;
}

TEST_F(ShowTest, TheDemoDescriptionLaysOutTheLinesItPromises) {
  // The demo file is found relative to this source file. If the compiler was given a relative
  // path, it resolves against the directory the test runs in.
  std::string demo = (std::filesystem::path(__FILE__).parent_path() / "../../tools/demo-bbs.txt").string();
  auto laid = Run({"lay", demo, "--ra", Ra(), "--line", Line()});
  ASSERT_EQ(laid.exit_code, 0) << laid.err;
  std::string out = Show().out;
  std::string useron = SectionOf(out, "[ra] USERON.BBS");
  // The demo has to show one of each special case: a hidden user, a dnd user, a local one, and
  // status 255 with a description of its own.
  for (const char* wanted : {" hidden ", " dnd ", "baud 0 (local)", "status 255 attribute 00h description \"P"}) {
    EXPECT_NE(useron.find(wanted), std::string::npos) << wanted << "\n" << useron;
  }
  EXPECT_NE(out.find("[ra] USERDOES."), std::string::npos) << out;
  std::string exitinfo = SectionOf(out, "[line] EXITINFO.BBS");
  EXPECT_NE(exitinfo.find("ansi: on\n"), std::string::npos) << exitinfo;
  EXPECT_NE(exitinfo.find("time left: 45\n"), std::string::npos) << exitinfo;
  // The caller has a record of their own, so the door finds its line.
  size_t name_at = exitinfo.find("name: ");
  // Skips the 6 characters of "name: " and takes the rest of the line with its quotes, which is
  // also how the name appears in a USERON.BBS record.
  std::string name = exitinfo.substr(name_at + 6, exitinfo.find('\n', name_at) - name_at - 6);
  EXPECT_NE(useron.find("name " + name + " "), std::string::npos) << name;
  // The closing quote in the search makes sure that the template ends with RA*N.LOG, whatever
  // directory comes before it.
  EXPECT_NE(SectionOf(out, "[ra] CONFIG.RA").find("RA*N.LOG\""), std::string::npos) << out;
}

}  // namespace
}  // namespace bbsfiles_test
