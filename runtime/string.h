// System.String: immutable UTF-16 text as the module sees it, and the conversions to and from the
// UTF-8 std::string that native code speaks.
//
// API overview:
//   String::FromUtf8(std::string_view)   decodes UTF-8; each ill-formed subsequence becomes U+FFFD
//   String::FromUtf16(std::u16string)    takes UTF-16 code units as they are
//   String::Empty()                      the shared empty string
//   s->ToUtf8()                          encodes; an unpaired surrogate becomes U+FFFD
//   s->Length(), s->CharAt(i), s->View() the code units (CharAt raises IndexOutOfRange)
//   Utf8ToUtf16 / Utf16ToUtf8            the same conversions on plain strings
// Equality and hashing are by content (ordinal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.h"

namespace rt {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

class String final : public Object {
 public:
  explicit String(std::u16string text) : text_(std::move(text)) {}

  static Ref<String> FromUtf8(std::string_view utf8);
  static Ref<String> FromUtf16(std::u16string text) { return MakeRef<String>(std::move(text)); }
  static Ref<String> Empty();

  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  char16_t CharAt(int32_t index) const;
  std::u16string_view View() const { return text_; }
  const std::u16string& Text() const { return text_; }
  std::string ToUtf8() const { return Utf16ToUtf8(text_); }

  Type* GetType() const override;
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;

 private:
  const std::u16string text_;
};

// The text of any managed value as String.Concat and Console see it: none gives "".
Ref<String> ToStringOrEmpty(const Object* value);

}  // namespace rt
