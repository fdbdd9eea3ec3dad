// Placeholder substitution in generic type names.
#include "interpreter/generic_names.h"

namespace interp {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SubstitutePlaceholders(std::string_view name, std::string_view marker,
                                   const std::function<std::string(size_t)>& argument) {
  const bool single = marker == "!";
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    if (name.compare(i, marker.size(), marker) != 0) {
      out.push_back(name[i++]);
      continue;
    }
    if (single && i + 1 < name.size() && name[i + 1] == '!') {
      // A method placeholder: copy it whole so its digits are not taken for a type index.
      out.append("!!");
      i += 2;
      continue;
    }
    size_t digits = i + marker.size();
    size_t end = digits;
    while (end < name.size() && IsDigit(name[end])) ++end;
    if (end == digits) {
      out.append(marker);
      i = digits;
      continue;
    }
    size_t index = 0;
    for (size_t k = digits; k < end; ++k) {
      index = index * 10 + static_cast<size_t>(name[k] - '0');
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
  if (digits.empty() || digits.size() > 6) return -1;
  long index = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return -1;
    index = index * 10 + (c - '0');
  }
  return index;
}

std::string ToReflectionSyntax(std::string_view name,
                               const std::function<std::string(std::string_view)>& argument) {
  std::string out;
  out.reserve(name.size() + 8);
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' && i != 0) {
      ++depth;
      if (depth == 1) {
        out.push_back('[');
        start = i;
      }
    } else if (c == '>') {
      --depth;
      if (depth == 0) {
        out.push_back('[');
        out.append(argument(name.substr(start + 1, i - start - 1)));
        out.append("]]");
        start = i;
      } else if (depth < 0) {
        out.push_back('>');
        depth = 0;
      }
    } else if (c == ',' && depth == 1) {
      out.push_back('[');
      out.append(argument(name.substr(start + 1, i - start - 1)));
      out.append("],");
      start = i;
    } else if (depth == 0) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace interp
