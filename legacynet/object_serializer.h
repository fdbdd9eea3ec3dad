// Data objects to object XML and back, for extension requests, object messages and the
// answers that bring data objects:
//   <dataObj><var n='seat' t='n'>2</var><obj t='a' o='hand'><var n='0' t='s'>A&amp;K</var></obj>
//   </dataObj>
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "legacynet/data_object.h"

namespace legacy {

class LegacyServerObjectSerializer {
 public:
  // Deepest nesting written or read; deeper nested objects are a CodecFault when written and
  // are left out (with a console line) when read.
  static constexpr int kMaxDepth = LegacyServerDataObject::kMaxDepth;

  static LegacyServerObjectSerializer& Instance();

  // Booleans, numbers (doubles and floats in their shortest round-trip text, 32- and 64-bit
  // integers in decimal), texts, none and nested objects are written; other kinds are left out.
  // Keys and texts are escaped; a key or text that XML cannot carry (U+0000, other control
  // characters, malformed UTF-8) is a CodecFault, as is nesting past kMaxDepth.
  std::string Serialize(const LegacyServerDataObject& object) const;
  // Never fails: a text that does not parse, or a repeated key, gives a console line and the
  // object as far as it was read. Numbers come back as doubles.
  rt::Ref<LegacyServerDataObject> Deserialize(std::string_view text) const;

  void SerializeObject(const LegacyServerDataObject& object, int depth, std::string_view key,
                       std::string& out) const;
  void DeserializeObject(const pugi::xml_node& node, LegacyServerDataObject& target,
                         int depth) const;
  std::string EscapeText(std::string_view text) const;
};

}  // namespace legacy
