// File access of the content update, confined to one content folder: every name is checked
// with IsSafeContentName before it is joined to the folder, and files are replaced atomically
// (written beside the target, then renamed over it), so a killed update never leaves a torn file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace host {

// A name refused because it would leave the content folder.
class UnsafeNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// folder + separator + name; throws UnsafeNameError for an unsafe name.
std::string ContentPath(const std::string& folder, const std::string& name);

// Creates the folder when missing, then writes the bytes to folder/name through a temporary
// file in the same folder and a rename. Throws UnsafeNameError or std::filesystem errors /
// std::runtime_error with the path on failure; the previous file is then untouched.
void WriteContentFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes);

// The temporary file WriteContentFile (and a download into the folder) writes for name.
std::string TemporaryContentPath(const std::string& folder, const std::string& name);

// Removes the temporary files an update killed in the middle left in the folder (names ending
// in "..part", which no listed name can be). Nothing else is touched; a missing folder is fine.
void RemoveStaleTemporaryFiles(const std::string& folder);

}  // namespace host
