// Placeholder substitution in generic type names.
#include "interpreter/generic_names.h"

#include <algorithm>
#include <vector>

namespace interp {

namespace {

// Works on type names as plain text and resolves no type itself. OpensArguments separates argument
// lists from the brackets of compiler-made names; GenericDefinitionName and ToReflectionSyntax
// rest on it, and IsGenericInstanceName on the former. Substitution and the reflection rewrite
// scan once from left to right, and text that a callback returns is appended without being scanned
// again.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the '<' at `i` opens a generic argument list. Compiler-made names start with '<'
// ("<Evens>c__Iterator0", "<>c"); an argument list follows a name ("List`1<", and for a type
// nested in a generic one, "List`1/Enumerator<").
bool OpensArguments(std::string_view name, size_t i) {
  if (i == 0) return false;
  char before = name[i - 1];
  return before != '/' && before != '.' && before != '+' && before != '<' && before != ',';
}

}  // namespace

std::string SubstitutePlaceholders(std::string_view name,
                                   const std::function<std::string(size_t)>& type_argument,
                                   const std::function<std::string(size_t)>& method_argument) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '!') {
      out.push_back(name[i++]);
      continue;
    }
    // Looks for the second '!' first, so "!!2" is read as one method placeholder and not as a lone
    // '!' followed by "!2".
    const bool method = i + 1 < name.size() && name[i + 1] == '!';
    const size_t digits = i + (method ? 2 : 1);
    size_t end = digits;
    while (end < name.size() && IsDigit(name[end])) ++end;
    const std::function<std::string(size_t)>& argument = method ? method_argument : type_argument;
    // Marks with no digits behind them end here too, so a lone '!' in a name is copied as it
    // stands.
    if (end == digits || !argument) {
      out.append(name.substr(i, end - i));
      i = end;
      continue;
    }
    size_t index = 0;
    for (size_t k = digits; k < end; ++k) {
      index = index * 10 + static_cast<size_t>(name[k] - '0');
      // Stops before a long run of digits can overflow. The callback then gets an index above a
      // million to reject, and `end` already lies behind all the digits.
      if (index > 1000000) break;
    }
    out.append(argument(index));
    i = end;
  }
  return out;
}

long PlaceholderIndex(std::string_view name, std::string_view marker) {
  if (name.substr(0, marker.size()) != marker) return -1;
  std::string_view digits = name.substr(marker.size());
  // At most six digits keep the index well inside a long.
  if (digits.empty() || digits.size() > 6) return -1;
  long index = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return -1;
    index = index * 10 + (c - '0');
  }
  return index;
}

bool IsGenericInstanceName(std::string_view name) {
  return GenericDefinitionName(name).size() != name.size();
}

std::string_view GenericDefinitionName(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<' && OpensArguments(name, i)) return name.substr(0, i);
  }
  return name;
}

std::string ToReflectionSyntax(std::string_view name,
                               const std::function<std::string(std::string_view)>& argument) {
  std::string out;
  out.reserve(name.size() + 8);
  // Per unclosed '<': whether it opened an argument list (else it belongs to a name).
  std::vector<bool> opened;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') {
      bool arguments = OpensArguments(name, i);
      opened.push_back(arguments);
      // For "D`2<A,B>" this writes the outer '[', the comma adds "[a]," and the closing '>' adds
      // "[b]]", giving "D`2[[a],[b]]". `start` stays on the last delimiter, so an argument's text
      // begins one past it.
      if (arguments && ++depth == 1) {
        out.push_back('[');
        start = i;
        continue;
      }
    } else if (c == '>' && !opened.empty()) {
      bool arguments = opened.back();
      opened.pop_back();
      if (arguments && --depth == 0) {
        out.push_back('[');
        out.append(argument(name.substr(start + 1, i - start - 1)));
        out.append("]]");
        start = i;
        continue;
      }
    } else if (c == ',' && depth == 1 && opened.back()) {
      out.push_back('[');
      out.append(argument(name.substr(start + 1, i - start - 1)));
      out.append("],");
      start = i;
      continue;
    }
    if (depth == 0) out.push_back(c);
  }
  return out;
}

int GenericNesting(std::string_view name) {
  int depth = 0, deepest = 0;
  for (char c : name) {
    // Lists side by side do not add up: "A<B<C>,D<E>>" gives 2.
    if (c == '<') deepest = std::max(deepest, ++depth);
    if (c == '>') --depth;
  }
  return deepest;
}

std::string PlatformTypeName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '+');
  return name;
}

}  // namespace interp
