// Dumps of typed objects and arrays, the pretty printer and the hex dump.
#include "netwire/dump_formatter.h"

#include <cstdio>
#include <iterator>

#include "netwire/dump_texts.h"
#include "netwire/faults.h"
#include "netwire/secret_keys.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"
#include "runtime/number_format.h"

namespace wire {

namespace dt = dump_texts;

namespace {

// Renders typed objects and arrays as text and buffers as hex. AppendObject and AppendArray write
// the structure and call AppendData for each value, which calls back into them for nested
// containers, all appending to one string. PrettyPrint then works on that finished text alone, so
// it relies on the escaping done here to tell structure from content. Values under secret keys are
// masked on both the text and the typed-object hex path.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    // These four characters steer PrettyPrint; unescaped ones in a key or string would change its
    // depth count or break the line.
    if (c == dt::kOpen || c == dt::kClose || c == dt::kSeparator || c == dt::kEscape) {
      out.push_back(dt::kEscape);
    }
    out.push_back(c);
  }
}

std::string LowerTypeName(int32_t type) {
  std::string name = TypedDataTypeName(type);
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void AppendObject(std::string& out, const TypedObject& object, int depth);
void AppendArray(std::string& out, const TypedArray& array, int depth);

template <typename T>
void AppendScalar(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    // Handled apart from the numbers so that a bool comes out as a word and not through
    // FormatNumber.
    out.append(v ? "True" : "False");
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendEscaped(out, v);
  } else {
    out.append(rt::FormatNumber(v));
  }
}

void AppendData(std::string& out, const TypedData& data, int depth) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // A value without data adds nothing, so in an object only its type and key show.
        // AppendArray deals with such elements before it gets here.
        if constexpr (std::is_same_v<V, std::monostate>) {
        } else if constexpr (std::is_same_v<V, rt::Ref<TypedObject>>) {
          // Only nested containers raise the depth; scalars stay at the level of their holder.
          AppendObject(out, *v, depth + 1);
        } else if constexpr (std::is_same_v<V, rt::Ref<TypedArray>>) {
          AppendArray(out, *v, depth + 1);
        } else if constexpr (std::is_same_v<V, rt::Ref<ByteBuffer>>) {
          // Byte buffers show their length only; the content is left to the hex dump.
          out.append(dt::kArrayDataOpen);
          out.append(std::to_string(v->Length()));
          out.append(dt::kByteCountSuffix);
          out.append(dt::kArrayDataClose);
        } else if constexpr (std::is_same_v<V, rt::Ref<rt::Object>>) {
          out.append(kTypedDataTypeNames[TypeId(TypedDataType::ClassInstance)]);
        } else if constexpr (std::is_same_v<V, std::vector<bool>> ||
                             std::is_same_v<V, std::vector<int16_t>> ||
                             std::is_same_v<V, std::vector<int32_t>> ||
                             std::is_same_v<V, std::vector<int64_t>> ||
                             std::is_same_v<V, std::vector<float>> ||
                             std::is_same_v<V, std::vector<double>> ||
                             std::is_same_v<V, std::vector<std::string>>) {
          out.append(dt::kArrayDataOpen);
          bool first = true;
          for (const auto& item : v) {
            if (!first) out.append(dt::kArrayDataSeparator);
            first = false;
            // std::vector<bool> yields a proxy object, and the cast turns it into a real bool so
            // that AppendScalar picks its bool branch.
            AppendScalar(out, static_cast<typename V::value_type>(item));
          }
          out.append(dt::kArrayDataClose);
        } else {
          AppendScalar(out, v);
        }
      },
      data);
}

void AppendObject(std::string& out, const TypedObject& object, int depth) {
  // The outermost container counts as depth 1, so kMaxDepth levels are accepted and the next one
  // throws. This bounds the recursion, also for an object that contains itself.
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  out.push_back(dt::kOpen);
  for (const auto& [key, value] : object.Entries()) {
    out.append(dt::kTypePrefix);
    out.append(LowerTypeName(value.Type()));
    out.append(dt::kObjectTypeSuffix);
    out.append(dt::kKeyBefore);
    AppendEscaped(out, key);
    out.append(dt::kKeyAfter);
    // Tested before the value is visited, so a container under a secret key is replaced whole and
    // never walked.
    if (SecretKeys::IsSecret(key, value.Type())) {
      out.append(SecretKeys::kMask);
    } else {
      AppendData(out, value.Data(), depth);
    }
    out.push_back(dt::kSeparator);
  }
  // Removes the separator after the last entry. An empty object has none, and pop_back would take
  // the opening token instead.
  if (!object.Entries().empty()) out.pop_back();
  out.push_back(dt::kClose);
}

void AppendArray(std::string& out, const TypedArray& array, int depth) {
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  out.push_back(dt::kOpen);
  for (const TypedValue& value : array.Elements()) {
    out.append(dt::kTypePrefix);
    out.append(LowerTypeName(value.Type()));
    out.append(dt::kArrayTypeSuffix);
    if (value.Type() == TypeId(TypedDataType::Null)) {
      out.append(dt::kNullElement);
    } else {
      // Only the Null type may lack data; an element of another type without it is an error, not a
      // null.
      if (!value.HasData()) detail::ThrowNullValue(TypedDataTypeName(value.Type()));
      AppendData(out, value.Data(), depth);
    }
    out.push_back(dt::kSeparator);
  }
  if (!array.Elements().empty()) out.pop_back();
  out.push_back(dt::kClose);
}

}  // namespace

std::string TypedObject::ToDumpText(bool pretty) const {
  std::string out;
  AppendObject(out, *this, 1);
  // The plain form keeps the escape characters; PrettyPrint consumes them.
  return pretty ? DumpFormatter::PrettyPrint(out) : out;
}

std::string TypedArray::ToDumpText(bool pretty) const {
  std::string out;
  AppendArray(out, *this, 1);
  return pretty ? DumpFormatter::PrettyPrint(out) : out;
}

std::string TypedObject::ToHexDumpText() const {
  rt::Ref<TypedObject> masked = SecretKeys::Mask(*this);
  // A null from Mask selects the object itself; otherwise the masked copy is encoded, and the
  // length shown is that of the copy.
  return DumpFormatter::HexDump(*(masked ? masked->ToBinary() : ToBinary()));
}

// A negative count gives an empty string; unclamped, it would convert to a huge size.
std::string DumpFormatter::Repeat(char c, int count) { return std::string(std::max(count, 0), c); }

std::string DumpFormatter::Indent(int depth) { return Repeat(dt::kIndentUnit, depth); }

// Breaks and indents a dump by its nesting depth. For open, a, separator, b, close, it puts a and
// b on lines of their own at depth 1 and ends with a line break at depth 0.
std::string DumpFormatter::PrettyPrint(std::string_view dump) {
  std::string out;
  out.reserve(dump.size() * 2);
  int depth = 0;
  for (size_t i = 0; i < dump.size(); ++i) {
    char c = dump[i];
    // Drops the escape and copies the next character unread, so it cannot open, close or separate.
    if (c == dt::kEscape && i + 1 < dump.size()) {
      out.push_back(dump[++i]);
    } else if (c == dt::kOpen) {
      ++depth;
      out.push_back(dt::kLineBreak);
      out.append(Indent(depth));
    } else if (c == dt::kClose) {
      // Lowered before indenting, so the closing line aligns with the level outside. Below zero
      // there is a close without an open.
      if (--depth < 0) throw ClientFault("dump text has a closing token too many");
      out.push_back(dt::kLineBreak);
      out.append(Indent(depth));
    } else if (c == dt::kSeparator) {
      out.push_back(dt::kLineBreak);
      out.append(Indent(depth));
    } else {
      out.push_back(c);
    }
  }
  if (depth != 0) throw ClientFault("dump text leaves opening tokens unclosed");
  return out;
}

std::string DumpFormatter::HexDump(const ByteBuffer& buffer, int per_line) {
  std::string out(dt::kHexHeader);
  out.append(std::to_string(buffer.Length()));
  out.push_back(dt::kLineBreak);
  // Too large a buffer gets its length and a notice, with no bytes.
  if (buffer.Length() > kMaxDumpBytes) {
    fmt::format_to(std::back_inserter(out), "Data larger than {} bytes is not shown",
                   kMaxDumpBytes);
    return out;
  }
  if (per_line <= 0) per_line = kBytesPerLine;
  std::string hex;
  std::string chars;
  int in_line = 0;
  // Flushes both columns as one line and resets them; the loop and the final partial line share
  // it.
  auto end_line = [&] {
    out.append(hex);
    out.push_back('\t');
    out.append(chars);
    out.push_back(dt::kLineBreak);
    hex.clear();
    chars.clear();
    in_line = 0;
  };
  for (uint8_t b : buffer.Bytes()) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%X", b);
    // "%X" does not pad: 5 gives "5" and needs the padding, while 171 gives "AB" and fills both
    // places.
    if (digits[1] == '\0') hex.append(dt::kHexPadding);
    hex.append(digits);
    hex.append(dt::kHexSeparator);
    // Printable ASCII without the space: 32 and 127 both become the placeholder.
    chars.push_back(b >= 33 && b <= 126 ? static_cast<char>(b) : dt::kPlaceholder);
    if (++in_line == per_line) end_line();
  }
  if (in_line > 0) {
    // Fills the last line so that its text column lines up: with 16 per line, 18 bytes leave 2 on
    // it and 14 blanks are added.
    for (int i = in_line; i < per_line; ++i) {
      hex.append(dt::kHexBlank);
      hex.append(dt::kHexSeparator);
      chars.append(dt::kHexSeparator);
    }
    end_line();
  }
  return out;
}

std::string DumpFormatter::MaskedHexDump(const ByteBuffer& body) {
  // Decoding works on a copy, so body is still intact for the unmasked dump at the end.
  ByteBuffer copy(body.Bytes());
  rt::Ref<TypedObject> object;
  try {
    object = TypedDataCodec::Instance().BinaryToObject(copy);
  } catch (const std::exception&) {
    // What cannot be decoded cannot be masked either, so only the length and a note are shown,
    // none of the bytes.
    std::string out(dt::kHexHeader);
    out.append(std::to_string(body.Length()));
    out.push_back(dt::kLineBreak);
    out.append(dt::kHexNotTypedData);
    return out;
  }
  rt::Ref<TypedObject> masked = SecretKeys::Mask(*object);
  return masked ? HexDump(*masked->ToBinary()) : HexDump(body);
}

}  // namespace wire
