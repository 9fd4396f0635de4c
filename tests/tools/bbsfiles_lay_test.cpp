// bbsfiles lay: the bytes of every file at the offsets of the record layouts, all other
// bytes zero; and descriptions that are refused, naming their line.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "tools/bbsfiles_run.h"

namespace bbsfiles_test {
namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

// The expected record is built here from zeros with offsets of its own, not the tool's.
struct ExpectedRecord {
  // Starts the record as zeros at its full size, so a byte the test never puts must also be zero
  // in the laid file.
  explicit ExpectedRecord(size_t size) : bytes(size, '\0') {}
  ExpectedRecord& Put(size_t offset, const std::string& field) {
    // Replaces as many bytes as the field has, so the record keeps its size while the field ends
    // inside it. A field running past the end would lengthen the string, and Difference would then
    // report the size first.
    bytes.replace(offset, field.size(), field);
    return *this;
  }
  std::string bytes;
};

std::string Byte(unsigned value) { return std::string(1, static_cast<char>(value)); }
// Low byte first: Word(0x3840) is the bytes 40 38. Values must fit 16 bits, since the high part
// goes through a one-byte cast.
std::string Word(unsigned value) { return Byte(value & 0xFF) + Byte(value >> 8); }
// A length byte and then the characters, so Text("Reed") is five bytes beginning with 4. The rest
// of the field is left to the zeros of the record.
std::string Text(const std::string& text) { return Byte(static_cast<unsigned>(text.size())) + text; }

// Empty when equal; otherwise where the bytes first part.
std::string Difference(const std::string& expected, const std::string& actual) {
  // Sizes are compared first because the loop below indexes both strings by the length of the
  // expected one.
  if (expected.size() != actual.size()) {
    return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      // The casts make a byte such as 0xC4 print as 196; a plain char may be signed and would
      // print as a negative number.
      return "offset " + std::to_string(i) + ": byte " + std::to_string(static_cast<unsigned char>(actual[i])) +
             ", expected " + std::to_string(static_cast<unsigned char>(expected[i]));
    }
  }
  return "";
}

using LayTest = BbsfilesTest;

// Fills all the caller fields at once, so a field at a wrong offset or in a wrong width shows up
// as a difference. The three caller lines add up to one record.
TEST_F(LayTest, CallerFieldsLandAtTheirExitInfoOffsets) {
  LayOrFail(R"(
caller name "Jonas Reedwell" handle "Reed" city "Harrowgate"
caller baud 0x3840 time-left 65535 security 0x1234 minutes-used 513 pages 770
caller ansi avatar hidden chat-request chat-reason "Need a hand with my upload"
)");
  ExpectedRecord expected(2363);
  // The numbers have unequal bytes where they can, so swapped bytes would be noticed: 513 is
  // 0x0201 and 770 is 0x0302. Avatar and hidden share offset 676 and must combine to 0x0A.
  expected.Put(0, Word(0x3840))
      .Put(241, Text("Jonas Reedwell"))
      .Put(277, Text("Harrowgate"))
      .Put(507, Text("Reed"))
      .Put(675, Byte(0x08))
      .Put(676, Byte(0x02 | 0x08))
      .Put(691, Word(0x1234))
      .Put(721, Word(513))
      .Put(1293, Word(65535))
      .Put(1303, Word(770))
      .Put(1317, Byte(1))
      .Put(2182, Text("Need a hand with my upload"));
  EXPECT_EQ(Difference(expected.bytes, ReadFile(Line("EXITINFO.BBS"))), "");
}

// The test above sets avatar and hidden together and gets 0x0A even if the two bits were
// exchanged. Setting one flag at a time tells them apart.
TEST_F(LayTest, EachCallerFlagSetsOnlyItsOwnBit) {
  const struct {
    const char* flag;
    size_t offset;
    unsigned value;
  } cases[] = {{"ansi", 675, 0x08}, {"avatar", 676, 0x02}, {"hidden", 676, 0x08}, {"chat-request", 1317, 1}};
  for (const auto& c : cases) {
    // Each round lays out over the files of the round before, so a flag left behind from it would
    // also show as a difference.
    LayOrFail(std::string("caller ") + c.flag + "\n");
    ExpectedRecord expected(2363);
    expected.Put(c.offset, Byte(c.value));
    EXPECT_EQ(Difference(expected.bytes, ReadFile(Line("EXITINFO.BBS"))), "") << c.flag;
  }
}

TEST_F(LayTest, ConfigTextsAndComPortLandAtTheirOffsets) {
  // In this raw string the doubled backslashes are escapes of the description language. The tool
  // turns each pair into one, which gives the C:\RA\RA*N.LOG expected below.
  LayOrFail(R"(
sysop "Marta Quillfeather"
bbs-text "The Lantern Vault"
log-template "C:\\RA\\RA*N.LOG"
com-port 3
)");
  ExpectedRecord config(6331);
  config.Put(1258, Text("The Lantern Vault")).Put(1374, Text("Marta Quillfeather")).Put(1410, Text("C:\\RA\\RA*N.LOG"));
  EXPECT_EQ(Difference(config.bytes, ReadFile(Ra("CONFIG.RA"))), "");
  ExpectedRecord modem(1159);
  modem.Put(0, Byte(3));
  EXPECT_EQ(Difference(modem.bytes, ReadFile(Line("MODEM.RA"))), "");
}

TEST_F(LayTest, AnEmptyDescriptionGivesZeroRecordsAndAnEmptyUserOn) {
  LayOrFail("# nothing but a comment\n\n");
  EXPECT_EQ(ReadFile(Ra("CONFIG.RA")), std::string(6331, '\0'));
  EXPECT_EQ(ReadFile(Line("EXITINFO.BBS")), std::string(2363, '\0'));
  EXPECT_EQ(ReadFile(Line("MODEM.RA")), std::string(1159, '\0'));
  // With no online items there are no bytes to write, yet the file must still be created. The
  // existence check tells an empty file from one that was never written.
  EXPECT_TRUE(FileExists(Ra("USERON.BBS")));
  EXPECT_EQ(ReadFile(Ra("USERON.BBS")), "");
}

TEST_F(LayTest, UserOnRecordsAreWrittenInTheOrderGiven) {
  LayOrFail(R"(
online line 7 name "Ada Brookstone" baud 2400 status 3 hidden
online line 2 name "Cora Dunmarrow" baud 0 status 0 dnd attribute 0x40
online line 255 name "Pip Tallowmere" baud 65535 status 255 description "Polishing the newsletter"
online   # an empty record: nobody on it
)");
  // The fourth record stays all zeros. A bare online item still takes up its 214 bytes in the
  // file.
  ExpectedRecord first(214), second(214), third(214), fourth(214);
  first.Put(0, Text("Ada Brookstone")).Put(72, Byte(7)).Put(73, Word(2400)).Put(101, Byte(3)).Put(102, Byte(0x01));
  // The dnd flag is added to the attribute given as a number: 0x08 with 0x40 makes 0x48.
  second.Put(0, Text("Cora Dunmarrow")).Put(72, Byte(2)).Put(101, Byte(0)).Put(102, Byte(0x48));
  third.Put(0, Text("Pip Tallowmere"))
      .Put(72, Byte(255))
      .Put(73, Word(65535))
      .Put(101, Byte(255))
      .Put(103, Text("Polishing the newsletter"));
  EXPECT_EQ(Difference(first.bytes + second.bytes + third.bytes + fourth.bytes, ReadFile(Ra("USERON.BBS"))), "");
}

TEST_F(LayTest, LongTextsAreCutToTheirFieldsCapacity) {
  // 300 is longer than every field here and also more than a length byte can hold. Writing the
  // uncut length would leave 300 - 256 = 44 in that byte.
  const std::string long_text(300, 'x');
  // Two fields end exactly with their records: 2182 + 1 + 180 = 2363 and 103 + 1 + 110 = 214. One
  // character too many there would change the file's size.
  const struct {
    std::string line;
    std::string file;  // under the scratch directory
    size_t record_size, offset, capacity;
  } cases[] = {
      {"caller name", "line/EXITINFO.BBS", 2363, 241, 35},
      {"caller city", "line/EXITINFO.BBS", 2363, 277, 25},
      {"caller handle", "line/EXITINFO.BBS", 2363, 507, 35},
      {"caller chat-reason", "line/EXITINFO.BBS", 2363, 2182, 180},  // to the end of the record
      {"online name", "ra/USERON.BBS", 214, 0, 35},
      {"online description", "ra/USERON.BBS", 214, 103, 110},  // to the end of the record
      {"log-template", "ra/CONFIG.RA", 6331, 1410, 255},        // as far as a length byte counts
  };
  for (const auto& c : cases) {
    LayOrFail(c.line + " \"" + long_text + "\"\n");
    std::string bytes = ReadFile(Scratch(c.file));
    // This must stop the test on failure, because the lines below index into the bytes and take
    // substrings by offset.
    ASSERT_EQ(bytes.size(), c.record_size) << c.line;
    EXPECT_EQ(static_cast<unsigned char>(bytes[c.offset]), c.capacity) << c.line;
    EXPECT_EQ(bytes.substr(c.offset + 1, c.capacity), std::string(c.capacity, 'x')) << c.line;
    // Everything behind the field must still be zero, which shows that the cut text did not spill
    // over. For the fields at the end of a record this part is empty and the comparison holds
    // trivially.
    std::string after = bytes.substr(c.offset + 1 + c.capacity);
    EXPECT_EQ(after, std::string(after.size(), '\0')) << c.line;
  }
}

TEST_F(LayTest, ActivityFilesHoldTheirLineAndNodeFilesTheRawBytes) {
  // The escapes in this raw string reach the tool undecoded, so its own parser is what turns \x0B
  // or \x00 into bytes. An activity text gets CR LF added, a node text nothing.
  LayOrFail(R"(
activity 0 "Local \"sysop\" at work"
activity 12 ""
node 3 "\r\n\x0B[497 Ada\x00\xC4\\"
node 3 "tail\x1A"     # a second node line for the same file goes after the first
)");
  EXPECT_EQ(ReadFile(Ra("USERDOES.0")), "Local \"sysop\" at work\r\n");
  EXPECT_EQ(ReadFile(Ra("USERDOES.12")), "\r\n");
  // An array with sizeof keeps the zero byte in the middle, where a string built from a plain
  // pointer would end. The - 1 drops only the terminator that the compiler adds.
  static const char kNode[] = "\r\n\x0B[497 Ada\0\xC4\\tail\x1A";
  EXPECT_EQ(ReadFile(Ra("NODE3.RA")), std::string(kNode, sizeof kNode - 1));
}

TEST_F(LayTest, AnInRaLogTemplateStartsWithTheRaDirectoryWrittenTheDosWay) {
  LayOrFail("log-template \"RA*N.LOG\" in-ra\n");
  // The expected text uses the normalized form of the directory given on the command line, with
  // each slash then turned into a backslash.
  std::string ra = std::filesystem::path(Ra()).lexically_normal().string();
  std::string dos = ra;
  for (char& c : dos) c = c == '/' ? '\\' : c;
  std::string config = ReadFile(Ra("CONFIG.RA"));
  // The length covers the length byte, the directory and the 9 characters of \RA*N.LOG.
  EXPECT_EQ(config.substr(1410, 1 + dos.size() + 9), Text(dos + "\\RA*N.LOG"));

  // Cut to its field, the template would name another directory: refused instead.
  std::string deep = Scratch(std::string(250, 'd'));
  WriteFile(Scratch("deep.txt"), "\nlog-template \"RA*N.LOG\" in-ra\n");
  auto result = Run({"lay", Scratch("deep.txt"), "--ra", deep, "--line", Line()});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("deep.txt:2: the log template after the RA directory is"), std::string::npos) << result.err;
  EXPECT_FALSE(FileExists(deep));

  // An @ or * in the directory would be read as a code of the template.
  for (const std::string name : {"q@Sx", "all*n"}) {
    // The same description is used again with only the directory changed, so the refusal can come
    // from nothing but the character in its name.
    std::string coded = Scratch(name);
    result = Run({"lay", Scratch("deep.txt"), "--ra", coded, "--line", Line()});
    EXPECT_EQ(result.exit_code, 2) << name;
    EXPECT_NE(result.err.find("deep.txt:2: in-ra: the RA directory"), std::string::npos) << result.err;
    EXPECT_FALSE(FileExists(coded)) << name;
  }
}

TEST_F(LayTest, DescriptionComesFromStandardInputForADash) {
  // The input ends its lines with CR LF, so this also checks that a CR before the line end is not
  // taken as part of an item.
  auto result = Run({"lay", "-", "--ra", Ra(), "--line", Line()}, "sysop \"Marta\"\r\ncom-port 1\r\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(Ra("CONFIG.RA")).substr(1374, 6), Text("Marta"));
  EXPECT_EQ(ReadFile(Line("MODEM.RA"))[0], '\x01');
}

TEST_F(LayTest, AFileOfTheSameNameInAnotherCaseIsReplaced) {
  std::filesystem::create_directories(Ra());
  // On a file system that tells upper from lower case, these would stay beside the new files
  // unless they are removed. The three bytes of "old" cannot be mistaken for a 6331-byte record.
  WriteFile(Ra("config.ra"), "old");
  WriteFile(Ra("Node4.Ra"), "old");
  LayOrFail("node 4 \"new\"\n");
  EXPECT_FALSE(FileExists(Ra("config.ra")));
  EXPECT_FALSE(FileExists(Ra("Node4.Ra")));
  EXPECT_EQ(ReadFile(Ra("CONFIG.RA")).size(), 6331u);
  EXPECT_EQ(ReadFile(Ra("NODE4.RA")), "new");
}

TEST_F(LayTest, ATextRunningOverTheNextConfigFieldIsWrittenWithAWarning) {
  // Calls Lay and not LayOrFail because the warning on stderr is needed although the run succeeds.
  auto result = Lay("bbs-text \"" + std::string(130, 'b') + "\"\nsysop \"Marta\"\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("warning"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("1374"), std::string::npos) << result.err;
  // The sysop's name is written after the text, so it holds its own field; the text's
  // characters stand on either side of it (1259-1388).
  std::string config = ReadFile(Ra("CONFIG.RA"));
  // The length byte still says 130, but only the 115 characters at 1259-1373 stand before the
  // sysop's length byte at 1374.
  EXPECT_EQ(config.substr(1258, 1 + 115), Byte(130) + std::string(115, 'b'));
  EXPECT_EQ(config.substr(1374, 6), Text("Marta"));
  // The sysop field takes 1374-1379, so the text's last 9 characters are at 1380-1388 and the byte
  // at 1389 is zero again.
  EXPECT_EQ(config.substr(1380, 10), std::string(9, 'b') + '\0');
}

TEST_F(LayTest, BadDescriptionsAreRefusedNamingTheirLine) {
  // For an item given twice, the line is that of the second one, and the message may name the
  // first. Numbers are quoted as they were written, so 0x100 is not reported as 256.
  const struct {
    std::string description;
    int line;
    std::string message;
  } cases[] = {
      {"sysop \"A\"\nonlin line 1\n", 2, "unknown item \"onlin\""},
      {"\n\ncaller baud 24OO\n", 3, "bad number \"24OO\""},
      {"caller baud 65536\n", 1, "out of range 0-65535"},
      {"caller time-left -1\n", 1, "bad number \"-1\""},
      {"sysop \"Marta\n", 1, "unterminated"},
      {"online line 256 name \"Ada\"\n", 1, "line number 256 is out of range 0-255"},
      {"activity 300 \"x\"\n", 1, "line number 300 is out of range 0-255"},
      {"# comment\nnode 0x100 \"x\"\n", 2, "line number 0x100 is out of range 0-255"},
      {"online line 1 status 256\n", 1, "status 256 is out of range 0-255"},
      {"online line 1 colour 3\n", 1, "unknown online field \"colour\""},
      {"online line 1 line 2\n", 1, "online line given twice"},
      {"caller nme \"Ada\"\n", 1, "unknown caller field \"nme\""},
      {"caller name \"A\"\ncaller name \"B\"\n", 2, "caller name given twice (first on line 1)"},
      {"sysop \"A\"\n\nsysop \"B\"\n", 3, "sysop given twice (first on line 1)"},
      {"activity 2 \"a\"\nactivity 2 \"b\"\n", 2, "activity 2 given twice"},
      {"sysop Marta\n", 1, "sysop needs a quoted text"},
      {"sysop\n", 1, "sysop needs a quoted text"},
      {"caller baud\n", 1, "baud needs a number"},
      {"sysop \"A\" \"B\"\n", 1, "unexpected \"B\""},
      {"sysop \"A\\q\"\n", 1, "unknown escape \\q"},
      {"sysop \"A\\x4\"\n", 1, "\\x needs two hex digits"},
      {"sysop \"Zo\xC3\xAB\"\n", 1, "write it as \\xHH"},
      {"\"Marta\"\n", 1, "not with a text"},
  };
  for (const auto& c : cases) {
    auto result = Lay(c.description);
    EXPECT_EQ(result.exit_code, 2) << c.description;
    std::string where = Scratch("desc.txt") + ":" + std::to_string(c.line) + ": ";
    EXPECT_NE(result.err.find(where), std::string::npos) << c.description << "\nstderr: " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.description << "\nstderr: " << result.err;
    // Neither directory may even be created for a refused description. This also leaves the
    // scratch directory fresh for the next case.
    EXPECT_FALSE(FileExists(Ra())) << c.description;
    EXPECT_FALSE(FileExists(Line())) << c.description;
  }
}

TEST_F(LayTest, ARefusedDescriptionLeavesAnEarlierLayoutAsItWas) {
  LayOrFail("sysop \"Marta\"\nonline line 1 name \"Ada\"\ncaller name \"Ada\"\n");
  std::string config = ReadFile(Ra("CONFIG.RA")), useron = ReadFile(Ra("USERON.BBS"));
  std::string exitinfo = ReadFile(Line("EXITINFO.BBS"));
  // The mistake is on the last line, after two good ones. A tool that wrote files while still
  // reading would have put Olaf and Pip on disk by then.
  auto result = Lay("sysop \"Olaf\"\nonline line 2 name \"Pip\"\ncaller name \"Pip\" baud x\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("desc.txt:3: "), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(Ra("CONFIG.RA")), config);
  EXPECT_EQ(ReadFile(Ra("USERON.BBS")), useron);
  EXPECT_EQ(ReadFile(Line("EXITINFO.BBS")), exitinfo);
  // The first layout has no activity or node items, so the RA directory holds just CONFIG.RA and
  // USERON.BBS. A third entry would be a leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Ra()), {}), 2);  // no temporary files left
}

TEST_F(LayTest, BadCommandLinesGiveTheUsageAndExitCode2) {
  // Covers no command, an unknown one, missing options, an option without its value and a surplus
  // argument. All must end with code 2 and the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"lay"}, {"lay", "x.txt"}, {"lay", "--ra", Ra()}, {"show"}, {"show", "--ra"}, {"make", "--ra", Ra()},
      {"show", "--ra", Ra(), "extra"},
  };
  for (const auto& args : cases) {
    auto result = Run(args);
    EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << ::testing::PrintToString(args);
  }
  // A description that cannot be read is not an empty one: nothing is laid out.
  std::filesystem::create_directories(Scratch("a-directory"));
  for (const std::string name : {"no-such.txt", "a-directory"}) {
    auto unreadable = Run({"lay", Scratch(name), "--ra", Ra(), "--line", Line()});
    // An unreadable input gives 1, while a bad command line or a refused description gives 2.
    EXPECT_EQ(unreadable.exit_code, 1) << name;
    EXPECT_NE(unreadable.err.find("cannot read " + Scratch(name)), std::string::npos) << unreadable.err;
    EXPECT_FALSE(FileExists(Ra())) << name;
    EXPECT_FALSE(FileExists(Line())) << name;
  }
}

}  // namespace
}  // namespace bbsfiles_test
