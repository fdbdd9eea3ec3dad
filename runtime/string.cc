// UTF-8 / UTF-16 conversion and the String object's own members.
#include "runtime/string.h"

#include <bit>
#include <cstring>

#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace rt {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence starting at s[0] (1 to 4), or 0 when the bytes there are
// ill-formed; *bad gets the length of the maximal ill-formed subpart to replace by one U+FFFD.
size_t DecodeOne(const unsigned char* s, size_t n, char32_t* out, size_t* bad) {
  unsigned char b0 = s[0];
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0xC2) {  // continuation bytes and the overlong C0/C1 leads
    *bad = 1;
    return 0;
  } else if (b0 < 0xE0) {
    need = 2;
    cp = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    need = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 < 0xF5) {
    need = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t i = 1; i < need; ++i) {
    if (i >= n) {
      *bad = i;
      return 0;
    }
    unsigned char b = s[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
      *bad = i;
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *out = cp;
  return need;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.resize(utf8.size());  // never more code units than bytes
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t n = utf8.size();
  size_t i = 0;
  char16_t* d = out.data();
  while (i < n) {
    // ASCII runs eight bytes at a time; the word that ends a run gives up its ASCII prefix, so
    // text with scattered non-ASCII letters does not fall back to single bytes.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      uint64_t high = word & 0x8080808080808080ULL;
      if (high) {
        int ascii = (std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                : std::countl_zero(high)) /
                    8;
        for (int k = 0; k < ascii; ++k) d[k] = s[i + k];
        d += ascii;
        i += static_cast<size_t>(ascii);
        break;
      }
      for (int k = 0; k < 8; ++k) d[k] = s[i + k];
      d += 8;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
      *d++ = b0;
      ++i;
      continue;
    }
    // Well-formed two-byte sequences (Latin letters with accents) without the general decoder.
    if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      *d++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    char32_t cp;
    size_t bad;
    size_t len = DecodeOne(s + i, n - i, &cp, &bad);
    if (len == 0) {
      *d++ = kReplacement;
      i += bad;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *d++ = static_cast<char16_t>(cp);
    }
  }
  out.resize(static_cast<size_t>(d - out.data()));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = utf16[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        c = kReplacement;
      }
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

Ref<String> String::FromUtf8(std::string_view utf8) {
  if (utf8.empty()) return Empty();
  return MakeRef<String>(Utf8ToUtf16(utf8));
}

Ref<String> String::Empty() {
  static String* const empty = [] {
    auto* s = new String(std::u16string());
    s->AddRef();  // shared for the whole process
    return s;
  }();
  return Ref<String>(empty);
}

char16_t String::CharAt(int32_t index) const {
  if (index < 0 || index >= Length()) Throw(ExceptionKind::kIndexOutOfRange);
  return text_[static_cast<size_t>(index)];
}

Type* String::GetType() const { return Core().String; }

Ref<String> String::ToString() const { return Ref<String>(const_cast<String*>(this)); }

bool String::Equals(const Object* other) const {
  auto* s = dynamic_cast<const String*>(other);
  return s && s->text_ == text_;
}

int32_t String::GetHashCode() const {
  // The 32-bit FNV-1a hash over the code units; stable within and across runs.
  uint32_t h = 2166136261u;
  for (char16_t c : text_) {
    h = (h ^ (c & 0xFF)) * 16777619u;
    h = (h ^ (c >> 8)) * 16777619u;
  }
  return static_cast<int32_t>(h);
}

Ref<String> ToStringOrEmpty(const Object* value) {
  if (!value) return String::Empty();
  Ref<String> text = value->ToString();
  return text ? text : String::Empty();
}

}  // namespace rt
