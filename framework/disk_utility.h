// Storage figures of the file system that holds the persistent data folder, and the module's
// small set of file operations: delete, save an object or a text (creating the folder), read a
// file back as text or as a deserialised object.
//
//   DiskUtility::FreeSpace()                       whole MiB, rounded down (statvfs)
//   DiskUtility::SaveText("hello", "notes/a.txt")  <data>/notes/a.txt
//   DiskUtility::LoadFile("saves/hand.bin", T)     the object as T, or T's default when absent
//
// Every path is taken below the persistent data folder: a relative path is joined to it, an
// absolute path must already lie inside it, and a path that leaves it (a ".." part, an absolute
// path elsewhere, a link out of the folder) is refused with the managed argument fault. Other
// faults are managed too: I/O faults for failed reads and writes, the serialiser's faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace rt {
class Type;
}

extern "C" {
// Whole MiB of the file system holding the persistent data folder; 0 (and a log line) when the
// query fails.
uint64_t DiskSpaceFreeMiB();
uint64_t DiskSpaceTotalMiB();
uint64_t DiskSpaceUsedMiB();
}

namespace fw {

class DiskUtility {
 public:
  // Files read back are capped at this size (an I/O fault beyond it).
  static constexpr uintmax_t kMaxReadBytes = uintmax_t{256} << 20;

  static uint64_t FreeSpace();
  static uint64_t TotalSpace();
  static uint64_t UsedSpace();
  // The same figures as 32-bit ints; the managed overflow fault above 2,147,483,647 MiB.
  static int32_t FreeSpaceInt();
  static int32_t TotalSpaceInt();
  static int32_t UsedSpaceInt();

  // The confined absolute path for a path the module names.
  static std::string Resolve(const std::string& path);

  static void DeleteFile(const std::string& path);
  static void SaveFile(const rt::Ref<rt::Object>& value, const std::string& path);
  static void SaveFile(const rt::Ref<rt::Object>& value, const std::string& folder,
                       const std::string& file_name);
  // None for none; a byte array as it is; anything else serialised.
  static rt::Ref<rt::Object> ToBytes(const rt::Ref<rt::Object>& value);
  static void SaveText(const std::string& text, const std::string& path);
  static void SaveText(const std::string& text, const std::string& folder,
                       const std::string& file_name);
  // The object the bytes hold, as `type` (the invalid-cast fault otherwise). Asked for a byte
  // array, the bytes themselves, so that a saved byte array loads back as it was.
  static rt::Ref<rt::Object> FromBytes(const std::vector<uint8_t>& bytes, rt::Type* type);
  // FromBytes of the file's bytes; the default value of `type` when there is no file.
  static rt::Ref<rt::Object> LoadFile(const std::string& path, rt::Type* type);
  // The file's text (UTF-8 unless a byte-order mark says otherwise); none when there is no file.
  static rt::Ref<rt::Object> ReadText(const std::string& path);
};

}  // namespace fw
