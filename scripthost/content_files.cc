// Confined, atomic writes of content files.
#include "scripthost/content_files.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "scripthost/content_document.h"

namespace host {

// Joins checked names to the content folder and replaces files there by way of a temporary
// neighbour. Paths are built here, so an unsafe name throws before the disk is touched. A write
// that is killed can leave its temporary file behind, which the stale-file sweep removes later.
std::string ContentPath(const std::string& folder, const std::string& name) {
  if (!IsSafeContentName(name)) throw UnsafeNameError("unsafe content file name: \"" + name + "\"");
  return folder + "/" + name;
}

namespace {

// ".." never occurs in a safe name, so a temporary file cannot be another listed file.
constexpr std::string_view kTemporarySuffix = "..part";

}  // namespace

// For "a.bin" this gives "a.bin..part" in the same folder, so the later rename stays within one
// directory.
std::string TemporaryContentPath(const std::string& folder, const std::string& name) {
  return ContentPath(folder, name) + std::string(kTemporarySuffix);
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(kTemporarySuffix) && it->is_regular_file(error)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

void WriteContentFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes) {
  const std::string target = ContentPath(folder, name);
  std::filesystem::create_directories(folder);
  const std::string temporary = TemporaryContentPath(folder, name);
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + temporary);
  // An empty span may have a null data pointer, so fwrite is skipped and the file is left empty.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose stands on the left so that it runs even after a failed write. Buffered bytes may fail
  // only here, so its result counts too.
  ok = std::fclose(out) == 0 && ok;
  std::error_code error;
  if (ok) std::filesystem::rename(temporary, target, error);
  if (!ok || error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("cannot write " + target);
  }
}

}  // namespace host
