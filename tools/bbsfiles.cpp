// bbsfiles: lays out a BBS directory from a readable description, and shows what is in one.

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bbs_layout.h"
#include "bbs_view.h"
#include "description.h"
#include "directory_files.h"

namespace fs = std::filesystem;

namespace {

// Exit codes: kFileError for a directory or file that cannot be used, kBadInput for a wrong
// command line or a faulty description.
constexpr int kDone = 0;
constexpr int kFileError = 1;
constexpr int kBadInput = 2;

constexpr const char* kUsage =
    "usage: bbsfiles lay DESCRIPTION --ra RADIR [--line LINEDIR]\n"
    "       bbsfiles show --ra RADIR [--line LINEDIR]\n"
    "DESCRIPTION may be - for standard input; LINEDIR is the current directory unless given.\n";

struct Arguments {
  std::string verb;
  std::optional<std::string> description;
  std::string ra_directory;
  std::string line_directory = ".";
};

// Gives nothing for any command line it does not accept, and main then prints the usage.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  Arguments parsed;
  parsed.verb = args[0];
  if (parsed.verb != "lay" && parsed.verb != "show") return std::nullopt;
  bool have_ra = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // The word after an option is taken as its value even when it starts with a dash. An option
    // that comes last has no value, matches no branch and is refused. When an option is repeated,
    // the last one counts.
    if ((args[i] == "--ra" || args[i] == "--line") && i + 1 < args.size()) {
      (args[i] == "--ra" ? parsed.ra_directory : parsed.line_directory) = args[i + 1];
      have_ra |= args[i] == "--ra";
      ++i;
    } else if (parsed.verb == "lay" && !parsed.description && (args[i] == "-" || !args[i].starts_with("-"))) {
      parsed.description = args[i];
    } else {
      return std::nullopt;
    }
  }
  if (!have_ra || parsed.ra_directory.empty() || (parsed.verb == "lay" && !parsed.description)) return std::nullopt;
  return parsed;
}

// Parsing and layout finish before the first write, so a mistake in the description leaves the
// directories untouched.
int Lay(const Arguments& args) {
  const std::string& source = *args.description;
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    try {
      text = bbsfiles::ReadWhole(source);
    } catch (const std::exception& error) {
      std::cerr << "bbsfiles: " << error.what() << '\n';
      return kFileError;
    }
  }
  bbsfiles::Layout layout;
  try {
    bbsfiles::Description description = bbsfiles::ParseDescription(text);
    // LayOut is in the same try block because it throws DescriptionError too. The path is made
    // absolute and its "." and ".." parts are folded by text alone: from /home, "ra/../bbs"
    // becomes /home/bbs.
    layout = bbsfiles::LayOut(description, fs::absolute(args.ra_directory).lexically_normal().string());
  } catch (const bbsfiles::DescriptionError& error) {
    std::cerr << (source == "-" ? "<stdin>" : source) << ':' << error.line() << ": " << error.what() << '\n';
    return kBadInput;
  }
  // Warnings do not stop the writing and do not change the exit code.
  for (const std::string& warning : layout.warnings) std::cerr << "bbsfiles: warning: " << warning << '\n';
  try {
    bbsfiles::WriteLayout(layout, args.ra_directory, args.line_directory);
  } catch (const std::exception& error) {
    std::cerr << "bbsfiles: " << error.what() << '\n';
    return kFileError;
  }
  return kDone;
}

int Show(const Arguments& args) {
  // Both directories are checked before any output, so a mistyped path does not read as a list of
  // missing files.
  for (const std::string& directory : {args.ra_directory, args.line_directory}) {
    if (!fs::is_directory(directory)) {
      std::cerr << "bbsfiles: no directory " << directory << '\n';
      return kFileError;
    }
  }
  try {
    bbsfiles::ShowBbs(std::cout, args.ra_directory, args.line_directory);
  } catch (const std::exception& error) {
    // Sections already printed are pushed out first, so the error follows them when both streams
    // go to one terminal.
    std::cout.flush();
    std::cerr << "bbsfiles: " << error.what() << '\n';
    return kFileError;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help that was asked for goes to standard output with success; the same text after a mistake
  // goes to standard error with kBadInput.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return kDone;
  }
  std::optional<Arguments> parsed = ParseArguments(args);
  if (!parsed) {
    std::cerr << kUsage;
    return kBadInput;
  }
  return parsed->verb == "lay" ? Lay(*parsed) : Show(*parsed);
}
