#include "cmd/commands/txt/superset_pattern.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstddef>
#include <vector>

namespace qov::cmd::txt {
namespace {

// What one character of the expression may be: ASCII bytes, and characters beyond ASCII (any
// of them, or only the two that fold to ASCII letters).
struct CharSet {
  std::bitset<128> ascii;
  bool non_ascii = false;
  bool long_s = false;  // U+017F, a case fold of s
  bool kelvin = false;  // U+212A, a case fold of k

  void AddRange(int lo, int hi) {
    for (int c = lo; c <= hi; ++c) ascii.set(c);
  }
  void Merge(const CharSet& other) {
    ascii |= other.ascii;
    non_ascii |= other.non_ascii;
    long_s |= other.long_s;
    kelvin |= other.kelvin;
  }
  void Fold() {
    for (int c = 'a'; c <= 'z'; ++c) {
      int upper = c - 'a' + 'A';
      if (ascii.test(c) || ascii.test(upper)) {
        ascii.set(c);
        ascii.set(upper);
      }
    }
    long_s |= ascii.test('s');
    kelvin |= ascii.test('k');
  }
  // Every character outside ASCII is taken as one of them, so the complement needs no tables.
  void Negate() {
    ascii.flip();
    non_ascii = true;
  }
};

// One character of the expression as byte sequences, each a list of units (a byte class, or the
// run of bytes that stands for any character beyond ASCII), so that it can be written forwards
// or backwards.
using Atom = std::vector<std::vector<std::string>>;

constexpr std::string_view kNonAscii = "[\\x80-\\xFF]{1,4}";

std::string Hex(int c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{'\\', 'x', kDigits[(c >> 4) & 0xF], kDigits[c & 0xF]};
}

std::optional<Atom> ToAtom(const CharSet& set) {
  Atom atom;
  if (set.ascii.any()) {
    std::string cls = "[";
    for (int c = 0; c < 128; ++c) {
      if (!set.ascii.test(c)) continue;
      int end = c;
      while (end + 1 < 128 && set.ascii.test(end + 1)) ++end;
      cls += Hex(c);
      if (end > c) cls += "-" + Hex(end);
      c = end;
    }
    atom.push_back({cls + "]"});
  }
  if (set.non_ascii) {
    atom.push_back({std::string(kNonAscii)});
  } else {
    if (set.long_s) atom.push_back({Hex(0xC5), Hex(0xBF)});
    if (set.kelvin) atom.push_back({Hex(0xE2), Hex(0x84), Hex(0xAA)});
  }
  if (atom.empty()) return std::nullopt;
  return atom;
}

// A piece of the expression: an atom (empty for an assertion) or a group of alternatives, with
// the repetition written after it.
struct Node {
  Atom atom;
  std::bitset<128> ascii_class;  // the bytes of an atom that is one ASCII class, else none
  bool group = false;
  std::vector<std::vector<Node>> alternatives;
  std::string repeat;
};

void WriteReversed(const std::vector<std::vector<Node>>& alternatives, std::string& out);

// A node as it matches the text read backwards: its parts in the opposite order, its repetition
// unchanged.
void WriteReversed(const Node& node, std::string& out) {
  if (node.group) {
    out += "(?:";
    WriteReversed(node.alternatives, out);
    out += ")";
  } else if (node.atom.size() == 1 && node.atom[0].size() == 1) {
    out += node.atom[0][0];
  } else {
    out += "(?:";
    const char* separator = "";
    for (const auto& units : node.atom) {
      out += separator;
      separator = "|";
      for (std::size_t i = units.size(); i-- > 0;) out += units[i];
    }
    out += ")";
  }
  out += node.repeat;
}

void WriteReversed(const std::vector<std::vector<Node>>& alternatives, std::string& out) {
  const char* separator = "";
  for (const auto& nodes : alternatives) {
    out += separator;
    separator = "|";
    for (std::size_t i = nodes.size(); i-- > 0;) WriteReversed(nodes[i], out);
  }
}

// The Perl classes as RE2 defines them (\s has no vertical tab).
std::optional<CharSet> PerlClass(char name) {
  CharSet set;
  switch (std::tolower(static_cast<unsigned char>(name))) {
    case 'd':
      set.AddRange('0', '9');
      break;
    case 's':
      for (char c : std::string_view("\t\n\f\r ")) set.ascii.set(static_cast<unsigned char>(c));
      break;
    case 'w':
      set.AddRange('0', '9');
      set.AddRange('A', 'Z');
      set.AddRange('a', 'z');
      set.ascii.set('_');
      break;
    default:
      return std::nullopt;
  }
  if (std::isupper(static_cast<unsigned char>(name))) set.Negate();
  return set;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Rewriter {
 public:
  explicit Rewriter(std::string_view pattern) : p_(pattern) {}

  std::optional<std::vector<std::vector<Node>>> Run() {
    ReadLeadingFlags();
    auto alternatives = Alternatives();
    if (!alternatives || i_ != p_.size()) return std::nullopt;
    return alternatives;
  }

 private:
  // (?flags) at the very start: i folds case and s lets the dot take a line feed; m and U
  // change only anchors and greed, which do not change what can match.
  void ReadLeadingFlags() {
    if (!p_.starts_with("(?")) return;
    std::size_t j = 2;
    bool icase = false, dotall = false;
    for (; j < p_.size(); ++j) {
      char c = p_[j];
      if (c == 'i') {
        icase = true;
      } else if (c == 's') {
        dotall = true;
      } else if (c != 'm' && c != 'U') {
        break;
      }
    }
    if (j == 2 || j >= p_.size() || p_[j] != ')') return;
    icase_ = icase;
    dotall_ = dotall;
    i_ = j + 1;
  }

  // One escape's character, for a text or a class: its value in ASCII, -1 when it names
  // something else (handled by the caller) or nothing this rewriting takes.
  int EscapedChar(char c) {
    switch (c) {
      case 'a':
        return '\a';
      case 'f':
        return '\f';
      case 't':
        return '\t';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 'v':
        return '\v';
      case 'x': {
        int value = 0;
        if (i_ < p_.size() && p_[i_] == '{') {
          std::size_t close = p_.find('}', i_);
          if (close == std::string_view::npos || close == i_ + 1) return -1;
          for (std::size_t k = i_ + 1; k < close; ++k) {
            int d = HexValue(p_[k]);
            if (d < 0 || value > 0x7F) return -1;
            value = value * 16 + d;
          }
          i_ = close + 1;
        } else {
          if (i_ + 2 > p_.size()) return -1;
          int hi = HexValue(p_[i_]), lo = HexValue(p_[i_ + 1]);
          if (hi < 0 || lo < 0) return -1;
          value = hi * 16 + lo;
          i_ += 2;
        }
        return value <= 0x7F ? value : -1;
      }
      default:
        if (static_cast<unsigned char>(c) < 0x80 && std::ispunct(static_cast<unsigned char>(c))) {
          return static_cast<unsigned char>(c);
        }
        return -1;
    }
  }

  bool Char(int c) {
    CharSet set;
    set.ascii.set(c);
    return Set(set);
  }

  bool Set(CharSet set) {
    if (icase_) set.Fold();
    return Add(set);
  }

  bool Add(const CharSet& set) {
    if (!Add(ToAtom(set))) return false;
    if (seq().back().atom.size() == 1) seq().back().ascii_class = set.ascii;
    return true;
  }

  bool Add(std::optional<Atom> atom) {
    if (!atom) return false;
    Node node;
    node.atom = std::move(*atom);
    seq().push_back(std::move(node));
    return true;
  }

  std::vector<Node>& seq() { return alternatives_.back().back(); }

  // A character outside ASCII written in the expression: its bytes, as one atom.
  bool NonAsciiText() {
    if (icase_) return false;
    std::size_t j = i_ + 1;
    while (j < p_.size() && (static_cast<unsigned char>(p_[j]) & 0xC0) == 0x80) ++j;
    std::vector<std::string> units;
    for (std::size_t k = i_; k < j; ++k) units.push_back(Hex(static_cast<unsigned char>(p_[k])));
    i_ = j;
    return Add(Atom{std::move(units)});
  }

  bool Class() {
    ++i_;  // [
    bool negated = false;
    if (i_ < p_.size() && p_[i_] == '^') {
      negated = true;
      ++i_;
    }
    CharSet set;
    bool first = true;
    for (;;) {
      if (i_ >= p_.size()) return false;
      char c = p_[i_];
      if (c == ']' && !first) break;
      first = false;
      if (p_.substr(i_, 2) == "[:") return false;
      if (static_cast<unsigned char>(c) >= 0x80) {
        if (icase_) return false;
        set.non_ascii = true;
        ++i_;
        while (i_ < p_.size() && (static_cast<unsigned char>(p_[i_]) & 0xC0) == 0x80) ++i_;
        if (i_ < p_.size() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
          return false;
        }
        continue;
      }
      int lo = ClassMember(set);
      if (lo == -2) continue;  // a Perl class, merged
      if (lo < 0) return false;
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        ++i_;
        CharSet ignored;
        if (static_cast<unsigned char>(p_[i_]) >= 0x80) return false;
        int hi = ClassMember(ignored);
        if (hi < 0 || hi < lo) return false;
        set.AddRange(lo, hi);
      } else {
        set.ascii.set(lo);
      }
    }
    ++i_;  // ]
    if (icase_) set.Fold();
    if (negated) set.Negate();
    return Add(set);
  }

  // One member of a class at i_: its character, -2 for a Perl class merged into `set`, -1 for
  // what this rewriting does not take.
  int ClassMember(CharSet& set) {
    char c = p_[i_++];
    if (c != '\\') return static_cast<unsigned char>(c);
    if (i_ >= p_.size()) return -1;
    char e = p_[i_++];
    if (auto perl = PerlClass(e)) {
      set.Merge(*perl);
      return -2;
    }
    return EscapedChar(e);
  }

  // An assertion: it matches no byte, and an empty group keeps a repetition after it on it.
  void Assertion() { PushGroup({{}}); }

  void PushGroup(std::vector<std::vector<Node>> alternatives) {
    Node node;
    node.group = true;
    node.alternatives = std::move(alternatives);
    seq().push_back(std::move(node));
  }

  bool Escape() {
    ++i_;  // backslash
    if (i_ >= p_.size()) return false;
    char e = p_[i_++];
    if (e == 'A' || e == 'z' || e == 'b' || e == 'B') {
      Assertion();
      return true;
    }
    if (auto perl = PerlClass(e)) return Set(*perl);
    if (e == 'Q') {
      std::size_t end = p_.find("\\E", i_);
      std::size_t stop = end == std::string_view::npos ? p_.size() : end;
      while (i_ < stop) {
        if (static_cast<unsigned char>(p_[i_]) >= 0x80) {
          if (!NonAsciiText()) return false;
          continue;
        }
        if (!Char(static_cast<unsigned char>(p_[i_++]))) return false;
      }
      i_ = end == std::string_view::npos ? p_.size() : end + 2;
      return true;
    }
    int c = EscapedChar(e);
    return c >= 0 && Char(c);
  }

  // A counted repetition is copied; a brace that opens none is a literal brace, as in RE2.
  bool Brace() {
    std::size_t j = i_ + 1;
    auto digits = [&] {
      std::size_t from = j;
      while (j < p_.size() && std::isdigit(static_cast<unsigned char>(p_[j]))) ++j;
      return j > from;
    };
    bool counted = digits();
    if (counted && j < p_.size() && p_[j] == ',') {
      ++j;
      digits();
    }
    if (counted && j < p_.size() && p_[j] == '}') {
      if (!Repeat(p_.substr(i_, j + 1 - i_))) return false;
      i_ = j + 1;
      return true;
    }
    ++i_;
    return Char('{');
  }

  // A group, capturing or not (the scanner needs no captures), up to its closing parenthesis.
  bool Group() {
    if (p_.substr(i_, 3) == "(?:") {
      i_ += 3;
    } else if (p_.substr(i_, 3) == "(?P" || p_.substr(i_, 3) == "(?<") {
      std::size_t close = p_.find('>', i_);
      if (close == std::string_view::npos) return false;
      i_ = close + 1;
    } else if (p_.substr(i_, 2) == "(?") {
      return false;
    } else {
      ++i_;
    }
    auto inner = Alternatives();
    if (!inner || i_ >= p_.size() || p_[i_] != ')') return false;
    ++i_;
    PushGroup(std::move(*inner));
    return true;
  }

  // A repetition applies to the piece before it; RE2 accepts none without one.
  bool Repeat(std::string_view op) {
    if (seq().empty()) return false;
    seq().back().repeat += op;
    return true;
  }

  // Alternatives up to the end of the text or of the enclosing group (the ')' is left).
  std::optional<std::vector<std::vector<Node>>> Alternatives() {
    alternatives_.push_back({{}});
    while (i_ < p_.size() && p_[i_] != ')') {
      if (p_[i_] == '|') {
        ++i_;
        alternatives_.back().emplace_back();
        continue;
      }
      if (!Step()) return std::nullopt;
    }
    auto done = std::move(alternatives_.back());
    alternatives_.pop_back();
    return done;
  }

  bool Step() {
    char c = p_[i_];
    switch (c) {
      case '\\':
        return Escape();
      case '[':
        return Class();
      case '(':
        return Group();
      case '{':
        return Brace();
      case '*':
      case '+':
      case '?':
        ++i_;
        return Repeat(std::string_view(&p_[i_ - 1], 1));
      case '^':
      case '$':
        ++i_;
        Assertion();
        return true;
      case '.': {
        ++i_;
        CharSet any;
        any.Negate();
        if (!dotall_) any.ascii.reset('\n');
        return Set(any);
      }
      default:
        if (static_cast<unsigned char>(c) >= 0x80) return NonAsciiText();
        ++i_;
        return Char(static_cast<unsigned char>(c));
    }
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool icase_ = false;
  bool dotall_ = false;
  // The groups being read, innermost last: each a list of alternatives.
  std::vector<std::vector<std::vector<Node>>> alternatives_;
};

bool Nullable(const std::vector<std::vector<Node>>& alternatives);

// Whether the node matches the empty text.
bool Nullable(const Node& node) {
  const std::string_view r = node.repeat;
  if (r.starts_with('*') || r.starts_with('?') || r.starts_with("{0")) return true;
  return node.group ? Nullable(node.alternatives) : node.atom.empty();
}

bool Nullable(const std::vector<std::vector<Node>>& alternatives) {
  return std::any_of(alternatives.begin(), alternatives.end(), [](const auto& nodes) {
    return std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return Nullable(n); });
  });
}

}  // namespace

std::optional<ReversedPattern> ReversedSupersetPattern(std::string_view re2_pattern) {
  auto alternatives = Rewriter(re2_pattern).Run();
  // An empty match can begin anywhere: no scan would leave out a place.
  if (!alternatives || Nullable(*alternatives)) return std::nullopt;
  ReversedPattern out;
  if (alternatives->size() == 1 && !alternatives->front().empty()) {
    const Node& first = alternatives->front().front();
    std::string_view r = first.repeat;
    if (!first.group && first.ascii_class.any() &&
        (r == "+" || r == "*" || r == "+?" || r == "*?")) {
      out.outside_run = "[^";
      for (int c = 0; c < 128; ++c) {
        out.leading_run.set(c, first.ascii_class.test(c));
        if (first.ascii_class.test(c)) out.outside_run += Hex(c);
      }
      out.outside_run += "]";
      out.only_run = alternatives->front().size() == 1;
    }
  }
  // Only starts are asked for: a match with a repetition at its end begins where one with the
  // least of that repetition does, so the scanner need not read to the end of each.
  for (std::vector<Node>& nodes : *alternatives) {
    auto optional = [](const Node& n) {
      return n.repeat == "*" || n.repeat == "*?" || n.repeat == "?" || n.repeat == "??";
    };
    while (nodes.size() > 1 && optional(nodes.back())) nodes.pop_back();
    if (!nodes.empty() && (nodes.back().repeat == "+" || nodes.back().repeat == "+?")) {
      nodes.back().repeat.clear();
    }
  }
  WriteReversed(*alternatives, out.pattern);
  return out;
}

}  // namespace qov::cmd::txt
