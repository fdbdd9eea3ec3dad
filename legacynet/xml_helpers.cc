// pugixml serves for both parsing and XPath. Its default parse never expands a document type's
// entities (it has no such feature) and never reads an external resource.
#include "legacynet/xml_helpers.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "legacynet/legacy_config.h"
#include "legacynet/numbers.h"
#include "legacynet/protocol_texts.h"
#include "netwire/faults.h"

namespace legacy {

std::atomic<bool> LegacyServerXmlHelpers::debug{false};

namespace {

constexpr std::string_view kHelperName = "LegacyServerXmlHelpers";

void ReportPathFailure(std::string_view path, std::string_view what) {
  if (!LegacyServerXmlHelpers::debug) return;
  std::cout << kHelperName << " path " << path << " failed: " << what << std::endl;
}

// Walks the tree without recursion.
bool WithinDepth(const pugi::xml_node& root, int max_depth) {
  // Each entry pairs a node with its depth, starting with the document at 0. The stack lives on
  // the heap, so very deep input cannot exhaust the call stack.
  std::vector<std::pair<pugi::xml_node, int>> pending = {{root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > max_depth) return false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      // Only elements add a level; text and comments are not counted. With a limit of 64, a 65th
      // nested element is what makes the check fail.
      if (child.type() == pugi::node_element) pending.emplace_back(child, depth + 1);
    }
  }
  return true;
}

std::string ValueOf(const pugi::xpath_node& selected) {
  // An XPath result holds either an attribute or a node, so the attribute is tried first. An
  // element falls through to the empty text, which is why GetText needs text() in its path.
  if (selected.attribute()) return selected.attribute().value();
  pugi::xml_node node = selected.node();
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  return {};
}

// The message paths and the configuration document's.
const std::vector<std::string_view>& Constants() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> paths(texts::paths::kAll.begin(), texts::paths::kAll.end());
    paths.insert(paths.end(), config_texts::kPaths.begin(), config_texts::kPaths.end());
    return paths;
  }();
  return all;
}

}  // namespace

bool LegacyServerXmlHelpers::Parse(std::string_view text, pugi::xml_document& document,
                                   std::string* error) {
  // parse_default leaves out parse_doctype: a document type is skipped, never kept or applied.
  pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    if (error) *error = result.description();
    // pugixml keeps what it had parsed before an error; the reset stops a caller from reading half
    // a message.
    document.reset();
    return false;
  }
  if (!WithinDepth(document, kMaxDepth)) {
    if (error) *error = "the document nests too deep";
    document.reset();
    return false;
  }
  return true;
}

const pugi::xpath_query* LegacyServerXmlHelpers::Compiled(std::string_view path) {
  // Built once; queries are only read afterwards, which pugixml allows from any thread.
  static const auto* const compiled = [] {
    // The table is never freed, so the query pointers handed out stay valid until the process
    // ends. Its keys are views of the constants and not copies.
    auto* table = new std::unordered_map<std::string_view, std::unique_ptr<pugi::xpath_query>>();
    for (std::string_view constant : Constants()) {
      // One constant that fails to compile is left out and the others are still built. Compiled
      // reports it on lookup. The line printed here appears only if debug was already on at the
      // first call.
      try {
        table->emplace(constant,
                       std::make_unique<pugi::xpath_query>(std::string(constant).c_str()));
      } catch (const pugi::xpath_exception& e) {
        ReportPathFailure(constant, e.what());
      }
    }
    return table;
  }();
  auto it = compiled->find(path);
  if (it != compiled->end()) return it->second.get();
  // Reached only when the table has no entry. A constant gets here because it failed to compile,
  // and that is a fault; any other path gets null, which tells the caller to compile it itself.
  for (std::string_view constant : Constants()) {
    if (constant == path) throw wire::FormatFault("The path {} does not compile.", path);
  }
  return nullptr;
}

pugi::xpath_node LegacyServerXmlHelpers::SelectNode(const pugi::xml_node& context,
                                                    std::string_view path) {
  try {
    // Constant paths use the prepared query; others are compiled again on each call. A bad path,
    // or one whose result is not a set of nodes, throws inside pugixml and becomes an empty result
    // below. The FormatFault from Compiled is not caught here.
    if (const pugi::xpath_query* query = Compiled(path)) {
      return query->evaluate_node(pugi::xpath_node(context));
    }
    return context.select_node(std::string(path).c_str());
  } catch (const pugi::xpath_exception& e) {
    ReportPathFailure(path, e.what());
  } catch (const std::bad_alloc& e) {
    ReportPathFailure(path, e.what());
  }
  return {};
}

pugi::xpath_node_set LegacyServerXmlHelpers::SelectNodes(const pugi::xml_node& context,
                                                         std::string_view path) {
  try {
    if (const pugi::xpath_query* query = Compiled(path)) {
      return query->evaluate_node_set(pugi::xpath_node(context));
    }
    return context.select_nodes(std::string(path).c_str());
  } catch (const pugi::xpath_exception& e) {
    ReportPathFailure(path, e.what());
  } catch (const std::bad_alloc& e) {
    ReportPathFailure(path, e.what());
  }
  return {};
}

bool LegacyServerXmlHelpers::Has(const pugi::xml_node& context, std::string_view path) {
  // True for an attribute that is present but empty, which GetText cannot tell from an absent one.
  return static_cast<bool>(SelectNode(context, path));
}

std::string LegacyServerXmlHelpers::WholeText(const pugi::xml_node& node) {
  std::string text;
  // Text can be split into several nodes by CDATA, comments or child elements, so one value is not
  // enough. Text inside child elements is left out: a<b>x</b>c gives "ac".
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text.append(child.value());
    }
  }
  return text;
}

std::string LegacyServerXmlHelpers::GetElementText(const pugi::xml_node& context,
                                                   std::string_view path) {
  pugi::xpath_node selected = SelectNode(context, path);
  if (!selected) return {};
  // This is where it differs from GetText: for <txt>hi</txt> the path txt gives "hi" here and an
  // empty string there.
  if (!selected.attribute() && selected.node().type() == pugi::node_element) {
    return WholeText(selected.node());
  }
  return ValueOf(selected);
}

std::string LegacyServerXmlHelpers::GetText(const pugi::xml_node& context, std::string_view path) {
  pugi::xpath_node selected = SelectNode(context, path);
  if (!selected) return {};
  return ValueOf(selected);
}

int32_t LegacyServerXmlHelpers::GetInt(const pugi::xml_node& context, std::string_view path) {
  pugi::xpath_node selected = SelectNode(context, path);
  // A caller cannot tell this from a value that really is -1; Has answers that question.
  if (!selected) return -1;
  std::string value = ValueOf(selected);
  std::optional<int32_t> number = ParseInt32(value);
  if (!number) {
    // The quoted value is cut to 64 bytes so that a long input does not end up whole in the
    // message.
    throw wire::FormatFault("The value at {} is not an integer: '{}'.", path, value.substr(0, 64));
  }
  return *number;
}

bool LegacyServerXmlHelpers::GetBool(const pugi::xml_node& context, std::string_view path) {
  pugi::xpath_node selected = SelectNode(context, path);
  if (!selected) return false;
  std::string value = ValueOf(selected);
  if (value == texts::kTrueText) return true;
  // The cast to unsigned char is required: std::tolower is undefined for the negative values that
  // a signed char can hold. Since only the value is lowered, the true word must itself be lower
  // case to match.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == texts::kTrueWord;
}

void LegacyServerXmlHelpers::DumpNode(const pugi::xml_node& node, int depth, std::ostream& out) {
  // Indexed by the numeric value of pugi::xml_node_type, so the order must follow that enum; a
  // value past the end prints as Unknown.
  static constexpr const char* kTypeNames[] = {"None",        "Document",    "Element",
                                               "Text",        "CDATA",       "Comment",
                                               "Instruction", "Declaration", "DocumentType"};
  // The cap also bounds the recursion below. It counts from the depth passed in, so a caller that
  // starts deeper gets fewer levels.
  if (!node || depth > kMaxDepth) return;
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  const auto type = static_cast<size_t>(node.type());
  out << indent << node.name() << " : "
      << (type < std::size(kTypeNames) ? kTypeNames[type] : "Unknown") << " : " << node.value()
      << " ;\n";
  if (node.type() == pugi::node_element) {
    for (pugi::xml_attribute attribute : node.attributes()) {
      out << indent << "@ " << attribute.name() << " = " << attribute.value() << "\n";
    }
  }
  for (pugi::xml_node child : node.children()) DumpNode(child, depth + 1, out);
}

void LegacyServerXmlHelpers::DumpNode(const pugi::xml_node& node, int depth) {
  DumpNode(node, depth, std::cout);
  // Lines end in a plain newline, so the flush is what makes the dump appear at once.
  std::cout.flush();
}

}  // namespace legacy
