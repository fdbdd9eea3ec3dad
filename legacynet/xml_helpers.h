// Reading parsed legacy messages: the one way the client parses XML (no document type is
// expanded, no entity declared in one is ever resolved, nothing outside the text is fetched),
// XPath reads with fixed defaults instead of failures, and a depth-capped debug dump.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace legacy {

class LegacyServerXmlHelpers {
 public:
  // Deepest element nesting a received message may have; deeper documents are refused.
  static constexpr int kMaxDepth = 64;

  // Parses text into document. Predefined and numeric character references are resolved;
  // references to entities a document type declares stay as written. False (and an empty
  // document) for text that is not well-formed or nests deeper than kMaxDepth; error gets why.
  static bool Parse(std::string_view text, pugi::xml_document& document, std::string* error);

  // An invalid path selects nothing.
  static pugi::xpath_node SelectNode(const pugi::xml_node& context, std::string_view path);
  static pugi::xpath_node_set SelectNodes(const pugi::xml_node& context, std::string_view path);
  // The selected attribute's value or text node's text; empty when nothing (or an element) is
  // selected.
  static std::string GetText(const pugi::xml_node& context, std::string_view path);
  // -1 when nothing is selected; a value that is not a decimal 32-bit integer is a FormatFault.
  static int32_t GetInt(const pugi::xml_node& context, std::string_view path);
  // True for the true text or, in any letter case, the true word; false when nothing is
  // selected.
  static bool GetBool(const pugi::xml_node& context, std::string_view path);
  // Whether the path selects anything.
  static bool Has(const pugi::xml_node& context, std::string_view path);
  // The whole text of the selected element (its text and CDATA children, joined), or the
  // selected attribute's value or text node's text; empty when nothing is selected.
  static std::string GetElementText(const pugi::xml_node& context, std::string_view path);
  // The direct text and CDATA children of node, joined.
  static std::string WholeText(const pugi::xml_node& node);

  // The compiled form of one of the protocol's constant paths (texts::paths::kAll and the
  // configuration document's), compiled once for the process; none for any other path. A constant
  // path that does not compile is a FormatFault here.
  static const pugi::xpath_query* Compiled(std::string_view path);

  // One line per node (two spaces of indentation per level) and per attribute, children after
  // their parent; stops descending at kMaxDepth.
  static void DumpNode(const pugi::xml_node& node, int depth, std::ostream& out);
  static void DumpNode(const pugi::xml_node& node, int depth);

  // When on, every XPath failure is printed as one line. Off unless a developer turns it on.
  static std::atomic<bool> debug;
};

}  // namespace legacy
