// Parsing and checking of the content document.
#include "scripthost/content_document.h"

#include <set>

namespace host {

// Turns the text of a content document into checked records: it is parsed first, then each listed
// name must pass the name check and be new to a set. A failed check throws, so no partly checked
// document is returned. A name like "a..b" is refused too, because ".." counts anywhere in it.
bool IsSafeContentName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return name.find("..") == std::string_view::npos;
}

rt::Ref<ContentDocument> ParseContentDocument(std::string_view text) {
  rt::Ref<ContentDocument> document;
  try {
    document = engine::JsonUtility::FromJson<ContentDocument>(text);
  } catch (const engine::JsonError& e) {
    throw ContentError(std::string("content document does not parse: ") + e.what());
  }
  std::set<std::string> names;
  for (const auto& entry : document->files) {
    if (!entry) throw ContentError("content document lists an empty file entry");
    if (!IsSafeContentName(entry->name)) {
      throw ContentError("content document lists an unsafe file name: \"" + entry->name + "\"");
    }
    // second is false when the name is already in the set, so a repeated name throws.
    if (!names.insert(entry->name).second) {
      throw ContentError("content document lists \"" + entry->name + "\" twice");
    }
  }
  if (!document->app) throw ContentError("content document has no app record");
  return document;
}

}  // namespace host
