// Object XML writer and reader. The reader goes through the shared parse, so a hostile data
// text is bounded by the message cap and the parse's depth limit.
#include "legacynet/object_serializer.h"

#include <iostream>

#include "legacynet/entities.h"
#include "legacynet/numbers.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace legacy {

namespace {

// Writes a data object as XML text by recursion and rebuilds one from such text. Writing picks an
// element form by each value's runtime type, and reading picks the value type by the element's
// type tag. The two directions handle trouble differently: a fault while writing reaches the
// caller, while one while reading is caught at the top, printed, and the partly filled object
// returned. Both recursions count depth from 0 at the root and stop past the same limit.
constexpr std::string_view kDeserializeFailure = "LegacyServerObjectSerializer: cannot read ";

// Appends key and value as they are, so the caller must have escaped them. The type part also
// closes the key's attribute: key "seat", the number part and "2" give <var n='seat'
// t='n'>2</var>.
void AppendEntry(std::string& out, std::string_view key, std::string_view type_part,
                 std::string_view value) {
  out.append(texts::kEntryOpen)
      .append(key)
      .append(type_part)
      .append(value)
      .append(texts::kEntryClose);
}

}  // namespace

// The one instance is built on the first call; the class has no data members, so callers share no
// state through it.
LegacyServerObjectSerializer& LegacyServerObjectSerializer::Instance() {
  static LegacyServerObjectSerializer instance;
  return instance;
}

// Sendability is tested on the raw text first, because escaping is only reached by characters XML
// can carry.
std::string LegacyServerObjectSerializer::EscapeText(std::string_view text) const {
  if (!LegacyServerEntities::IsSendable(text)) {
    throw wire::CodecFault("A text holds characters XML cannot carry.");
  }
  return LegacyServerEntities::Escape(text);
}

std::string LegacyServerObjectSerializer::Serialize(const LegacyServerDataObject& object) const {
  std::string out;
  SerializeObject(object, 0, {}, out);
  return out;
}

// Writes the opening tag at any depth but the closing tag only at depth 0; a caller passing a
// greater depth must append the nested close itself. The key is unused at depth 0.
void LegacyServerObjectSerializer::SerializeObject(const LegacyServerDataObject& object, int depth,
                                                   std::string_view key, std::string& out) const {
  // Also ends the recursion for an object that contains itself, which would otherwise never
  // finish.
  if (depth > kMaxDepth) throw wire::CodecFault("The data object nests too deep to be sent.");
  if (depth == 0) {
    out.append(texts::kRootOpen);
  } else {
    out.append(texts::kNestedOpen).append(EscapeText(key)).append(texts::kNestedOpenEnd);
  }
  for (const auto& [name, value] : object.Entries()) {
    const rt::Object* v = value.get();
    // Null needs its own branch: every dynamic_cast below would yield null for it and the entry
    // would be silently dropped.
    if (!v) {
      AppendEntry(out, EscapeText(name), texts::kEntryNullPart, {});
    } else if (const auto* nested = dynamic_cast<const LegacyServerDataObject*>(v)) {
      // The name goes in unescaped, since the nested call escapes its key; escaping here too would
      // do it twice.
      SerializeObject(*nested, depth + 1, name, out);
      out.append(texts::kNestedClose);
    } else if (const auto* b = dynamic_cast<const rt::Boxed<bool>*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryBoolPart,
                  b->Value() ? texts::kTrueText : texts::kFalseText);
    } else if (const auto* d = dynamic_cast<const rt::Boxed<double>*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryNumberPart, FormatNumber(d->Value()));
    } else if (const auto* f = dynamic_cast<const rt::Boxed<float>*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryNumberPart, FormatNumber(f->Value()));
    } else if (const auto* i = dynamic_cast<const rt::Boxed<int32_t>*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryNumberPart, std::to_string(i->Value()));
    } else if (const auto* l = dynamic_cast<const rt::Boxed<int64_t>*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryNumberPart, std::to_string(l->Value()));
    } else if (const auto* s = dynamic_cast<const rt::String*>(v)) {
      AppendEntry(out, EscapeText(name), texts::kEntryStringPart, EscapeText(s->ToUtf8()));
    }
  }
  if (depth == 0) out.append(texts::kRootClose);
}

rt::Ref<LegacyServerDataObject> LegacyServerObjectSerializer::Deserialize(
    std::string_view text) const {
  // Created outside the try block so that entries read before a fault survive it.
  auto result = rt::MakeRef<LegacyServerDataObject>();
  try {
    pugi::xml_document document;
    std::string error;
    if (!LegacyServerXmlHelpers::Parse(text, document, &error)) {
      // Thrown inside the try so that a parse failure ends in the same console line as a fault
      // from the entries.
      throw wire::CodecFault("{}", error);
    }
    // The root element's name is not compared with anything; its children are read whatever it is
    // called.
    DeserializeObject(document.document_element(), *result, 0);
  } catch (const std::exception& e) {
    std::cout << kDeserializeFailure << e.what() << std::endl;
  }
  return result;
}

// Fills target in document order. A fault leaves all levels at once, so entries after the failing
// one are not read.
void LegacyServerObjectSerializer::DeserializeObject(const pugi::xml_node& node,
                                                     LegacyServerDataObject& target,
                                                     int depth) const {
  if (depth > kMaxDepth) throw wire::CodecFault("The data object nests too deep.");
  for (pugi::xml_node child : node.children()) {
    // Skips text and other non-element nodes, such as white space between entries.
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == texts::kObjectElement) {
      auto nested = rt::MakeRef<LegacyServerDataObject>();
      // Attached before it is filled, so a fault deeper down still leaves the part already read
      // reachable from the root.
      target.Put(std::string(child.attribute(texts::kObjectKeyAttribute.data()).value()), nested);
      DeserializeObject(child, *nested, depth + 1);
    } else if (name == texts::kEntryElement) {
      std::string key = child.attribute(texts::kEntryKeyAttribute.data()).value();
      const std::string_view tag = child.attribute(texts::kEntryTypeAttribute.data()).value();
      const std::string raw =
          tag == texts::kNullTag ? std::string() : LegacyServerXmlHelpers::WholeText(child);
      // Stays null for the null tag and also for a missing or unknown tag; the key is put in each
      // case.
      rt::Ref<rt::Object> value;
      if (tag == texts::kBoolTag) {
        // Only the exact text "1" is true; "true" or " 1" reads as false.
        value = rt::Box(raw == texts::kTrueText);
      } else if (tag == texts::kStringTag) {
        value = rt::String::FromUtf8(raw);
      } else if (tag == texts::kNumberTag) {
        std::optional<double> number = ParseNumber(raw);
        // Quotes at most 64 bytes of the text, so a long value cannot flood the console line.
        if (!number) throw wire::FormatFault("'{}' is not a number.", raw.substr(0, 64));
        // Integers come back as doubles too: 2 returns as 2.0, and 64-bit values beyond 2^53 may
        // be rounded, so 9007199254740993 returns as 9007199254740992.
        value = rt::Box(*number);
      }
      target.Put(std::move(key), std::move(value));
    }
  }
}

}  // namespace legacy
