/*
 * Guesses the package manager in two stages: an os-release file is matched against the OS table,
 * then that system's candidates are looked up on PATH. ID is tried before the words of ID_LIKE, so
 * a derived system missing from the table can still be handled as one it resembles. Both stages
 * append to the same optional list of steps, which records what was tried and why it was passed
 * over.
 */
#include "cmd/commands/packages/detect.h"

#include <re2/re2.h>

#include <optional>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/join.h"
#include "cmd/commands/packages/vendor.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace qov::cmd::packages {
namespace {

// The name of the platform we are built for; the OS table has no entry for it, so it only
// shows in the failure message when os-release tells us nothing.
constexpr char kPlatformOs[] = "linux";

// (?m) lets ^ and $ match at every line, and the anchor keeps a line such as VERSION_ID= from
// matching. The pattern is compiled once, on first use.
const RE2& IdPattern() {
  static const RE2 pattern("(?m)^ID=(.*)$");
  return pattern;
}

const RE2& IdLikePattern() {
  static const RE2 pattern("(?m)^ID_LIKE=(.*)$");
  return pattern;
}

// The value of the first line the pattern matches, without one pair of enclosing quotes.
std::optional<std::string> ReadValue(const std::string& text, const RE2& pattern) {
  std::string value;
  if (!RE2::PartialMatch(text, pattern, &value)) return std::nullopt;
  // The length check keeps a lone quote from counting as both the opening and the closing one. A
  // value with mismatched quotes stays as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The words of an ID_LIKE value, which separates them by blanks.
std::vector<std::string> SplitBlanks(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    size_t end = text.find(' ');
    // An end of 0 means a leading or doubled blank, which yields no word. At the last word end is
    // npos, so substr takes all the rest before the loop stops.
    if (end != 0) words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace

std::expected<std::string, std::string> BestGuessOs(const std::string& os_release_path,
                                                    DetectionSteps* steps) {
  // Steps may be null when the caller wants no record.
  auto note = [&](std::string line) {
    if (steps != nullptr) steps->push_back(std::move(line));
  };
  std::string guess = kPlatformOs;
  if (LookupOs(guess) != nullptr) return guess;

  auto text = platform::ReadFile(os_release_path);
  if (!text) {
    note(text.error());
  } else {
    if (auto id = ReadValue(*text, IdPattern())) {
      guess = *id;
      if (const auto* candidates = LookupOs(guess)) {
        note(os_release_path + " ID=" + guess + ": candidates " + Join(*candidates, ", "));
        return guess;
      }
      note(os_release_path + " ID=" + guess + ": not a system we know");
    } else {
      note(os_release_path + ": no ID line");
    }
    if (auto id_like = ReadValue(*text, IdLikePattern())) {
      // From here the failure message names the whole ID_LIKE value rather than the ID; if the
      // file could not be read, it still names kPlatformOs.
      guess = *id_like;
      std::string unknown;
      for (const std::string& word : SplitBlanks(*id_like)) {
        if (const auto* candidates = LookupOs(word)) {
          note(os_release_path + " ID_LIKE=" + *id_like + ": " + unknown + word + ": candidates " +
               Join(*candidates, ", "));
          return word;
        }
        // Collects the words passed over, so that a later match is noted as "foo unknown, bar:
        // candidates ...".
        unknown += word + " unknown, ";
      }
      note(os_release_path + " ID_LIKE=" + *id_like + ": no word is a system we know");
    } else {
      note(os_release_path + ": no ID_LIKE line");
    }
  }
  return std::unexpected("Could not determine OS " + guess +
                         ", please specify a package manager manually");
}

std::expected<std::string, std::string> BestGuessPackageManager(const std::string& os_release_path,
                                                                DetectionSteps* steps) {
  auto os = BestGuessOs(os_release_path, steps);
  if (!os) return os;
  // The pointer cannot be null: BestGuessOs returns a name only after LookupOs has found it.
  const std::vector<std::string>& candidates = *LookupOs(*os);
  // The table's order is the order of preference, since the first candidate found on PATH wins and
  // later ones are not looked up.
  for (const std::string& name : candidates) {
    std::optional<std::string> found = platform::FindExecutable(name);
    if (steps != nullptr) steps->push_back(name + ": " + (found ? *found : "not found on PATH"));
    if (found) return name;
  }
  return std::unexpected("Could not determine package manager for OS " + *os + " (tried " +
                         Join(candidates, ", ") + "), please specify a package manager manually");
}

}  // namespace qov::cmd::packages
