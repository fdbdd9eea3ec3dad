// A recursive-descent parser of reflection-syntax type names with bounded depth.
#include "runtime/type_name.h"

namespace rt {

namespace {

// Reads a type name left to right through one shared cursor, pos_, which each successful step
// leaves just past what it consumed. ParseType takes the simple name, then generic arguments,
// array suffixes, a by-ref mark and an assembly, and calls itself for each argument with the depth
// one greater. A false result abandons the whole parse, so a partly filled TypeName never reaches
// the caller. ParseTypeName bounds the text length before a Parser is made.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<TypeName> ParseTop() {
    TypeName name;
    if (!ParseType(name, 0, true)) return std::nullopt;
    SkipSpaces();
    // Leftover text is a failure: in "Ns.T*" the '*' ends the name but no step consumes it, so the
    // result is nullopt.
    if (pos_ != s_.size()) return std::nullopt;
    return name;
  }

 private:
  void SkipSpaces() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool At(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  // A dotted, '+'-nested name with '\' escapes; stops at the syntax characters.
  bool ParseSimple(std::string& out) {
    SkipSpaces();
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '[' || c == ']' || c == ',' || c == '&' || c == '*') break;
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) return false;
        out.push_back(s_[pos_ + 1]);
        pos_ += 2;
        continue;
      }
      out.push_back(c);
      ++pos_;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) return false;
    for (size_t i = 0; i < out.size(); ++i) {
      // An empty part at either end or before a '+' is refused, as in "Outer+" or "A++B".
      if ((out[i] == '+' || out[i] == '.') &&
          (i == 0 || i + 1 == out.size() || out[i + 1] == '+')) {
        return false;
      }
    }
    return true;
  }

  // The assembly part: everything up to the closing ']' of a bracketed argument (or the end).
  bool ParseAssembly(std::string& out) {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != ']' && s_[pos_] != '[') ++pos_;
    std::string_view whole = s_.substr(start, pos_ - start);
    // Without a comma, find gives npos and substr takes the whole text; "mscorlib,
    // Culture=neutral" gives "mscorlib".
    size_t comma = whole.find(',');
    std::string_view short_name = whole.substr(0, comma);
    while (!short_name.empty() && short_name.front() == ' ') short_name.remove_prefix(1);
    while (!short_name.empty() && short_name.back() == ' ') short_name.remove_suffix(1);
    if (short_name.empty()) return false;
    out = std::string(short_name);
    return true;
  }

  bool ParseType(TypeName& name, int depth, bool allow_assembly) {
    // The top name has depth 0, so arguments may nest sixteen levels below it.
    if (depth > kMaxTypeNameDepth) return false;
    if (!ParseSimple(name.full_name)) return false;
    // Generic arguments: '[' not followed by ']' (which would be an array suffix).
    if (At('[') && pos_ + 1 < s_.size() && s_[pos_ + 1] != ']') {
      ++pos_;
      for (;;) {
        SkipSpaces();
        TypeName argument;
        // In "[[A, x],[B]]" the inner brackets let a comma start an assembly; in "[A, B]" the
        // comma separates arguments, so the assembly is not allowed there.
        if (At('[')) {
          ++pos_;
          if (!ParseType(argument, depth + 1, true)) return false;
          SkipSpaces();
          if (!At(']')) return false;
          ++pos_;
        } else if (!ParseType(argument, depth + 1, false)) {
          return false;
        }
        name.generic_arguments.push_back(std::move(argument));
        SkipSpaces();
        if (At(',')) {
          ++pos_;
          continue;
        }
        if (At(']')) {
          ++pos_;
          break;
        }
        return false;
      }
    }
    // "T[][]" gives rank 2. "T[,]" has already failed in the argument branch, on an empty name.
    while (At('[') && pos_ + 1 < s_.size() && s_[pos_ + 1] == ']') {
      if (++name.array_rank > kMaxTypeNameDepth) return false;
      pos_ += 2;
    }
    if (At('&')) {
      name.by_ref = true;
      ++pos_;
    }
    SkipSpaces();
    if (allow_assembly && At(',')) {
      ++pos_;
      if (!ParseAssembly(name.assembly)) return false;
    }
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<TypeName> ParseTypeName(std::string_view text) {
  if (text.empty() || text.size() > kMaxTypeNameLength) return std::nullopt;
  return Parser(text).ParseTop();
}

}  // namespace rt
