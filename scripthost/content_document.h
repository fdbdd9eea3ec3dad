// The content document: one JSON file on the content server that carries the app version record,
// the list of content files with their MD5 texts, and the bundle-name list. Parsed with the
// engine's JSON-to-record mapping; the JSON keys are the field names given in DescribeJson.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_utility.h"
#include "runtime/object.h"

namespace host {

// A content document that cannot be used: unparseable, a name listed twice, an unsafe name.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ContentFileEntry : rt::Object {
  std::string name;
  std::string md5;
  int64_t size = 0;

  static void DescribeJson(engine::JsonFields<ContentFileEntry>& f) {
    f.Field("name", &ContentFileEntry::name)
        .Field("md5", &ContentFileEntry::md5)
        .Field("size", &ContentFileEntry::size);
  }
};

struct AppRecord : rt::Object {
  std::string title;
  std::string package_name;
  std::string version;
  std::string download_url;
  std::string md5;
  int64_t size = 0;
  bool in_app = false;

  static void DescribeJson(engine::JsonFields<AppRecord>& f) {
    f.Field("title", &AppRecord::title)
        .Field("packageName", &AppRecord::package_name)
        .Field("version", &AppRecord::version)
        .Field("downloadUrl", &AppRecord::download_url)
        .Field("md5", &AppRecord::md5)
        .Field("size", &AppRecord::size)
        .Field("inApp", &AppRecord::in_app);
  }
};

struct ContentDocument : rt::Object {
  std::string platform;
  std::string revision;
  std::vector<rt::Ref<ContentFileEntry>> files;
  std::vector<std::string> bundles;
  rt::Ref<AppRecord> app;

  static void DescribeJson(engine::JsonFields<ContentDocument>& f) {
    f.Field("platform", &ContentDocument::platform)
        .Field("revision", &ContentDocument::revision)
        .Field("files", &ContentDocument::files)
        .Field("bundles", &ContentDocument::bundles)
        .Field("app", &ContentDocument::app);
  }
};

// True when a file name stays inside the folder it is joined to: not empty, not absolute, no
// path separator, no "..", no NUL.
bool IsSafeContentName(std::string_view name);

// Parses and checks a content document: every file entry present and named safely, no name
// twice, an app record present. Throws ContentError.
rt::Ref<ContentDocument> ParseContentDocument(std::string_view text);

}  // namespace host
