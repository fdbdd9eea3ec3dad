// Disk figures from statvfs, and file operations confined to the persistent data folder.
#include "framework/disk_utility.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/application.h"
#include "engine/log.h"
#include "framework/object_serializer.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace fs = std::filesystem;

namespace {

// Turns statvfs counts into MiB figures and moves bytes between files and managed objects. A
// caller's path passes through Confined before a file is opened or deleted; saves then go through
// Target, which makes the folder, and WriteAll. Loads go from Confined to ReadAll and on to
// FromBytes or the text decoding. Nothing is kept between calls: the data folder is looked up and
// the disk queried anew.
struct Figures {
  uint64_t total = 0;
  uint64_t free = 0;
};

Figures QueryFileSystem() {
  struct statvfs info {};
  std::string folder =
      engine::Application::IsPlaying() ? engine::Application::PersistentDataPath() : std::string();
  // An empty folder stops the test before statvfs runs, so errno would be stale; ENOENT is
  // reported in its place. The zeros returned below then become the public figures.
  if (folder.empty() || statvfs(folder.c_str(), &info) != 0) {
    int code = folder.empty() ? ENOENT : errno;
    engine::Debug::Log("Error Obtaining System Memory Info: Domain = POSIX, Code = " +
                       std::to_string(code));
    return {};
  }
  // The counts are in units of f_frsize and are widened first so that the product is formed in 64
  // bits. f_bavail leaves out blocks reserved for the superuser, so those count as used.
  return {static_cast<uint64_t>(info.f_blocks) * info.f_frsize,
          static_cast<uint64_t>(info.f_bavail) * info.f_frsize};
}

}  // namespace

extern "C" uint64_t DiskSpaceFreeMiB() { return QueryFileSystem().free >> 20; }

extern "C" uint64_t DiskSpaceTotalMiB() { return QueryFileSystem().total >> 20; }

extern "C" uint64_t DiskSpaceUsedMiB() {
  // One query supplies both figures, so they belong to the same moment. Rounding comes after the
  // subtraction: 10.2 MiB total with 5.6 free gives 4 used, while free shows 5 and total 10.
  Figures f = QueryFileSystem();
  return (f.total - f.free) >> 20;
}

namespace fw {
namespace {

int32_t ToInt(uint64_t figure) {
  if (figure > static_cast<uint64_t>(INT32_MAX)) {
    rt::Throw(rt::ExceptionKind::kOverflow,
              "Value was either too large or too small for an Int32.");
  }
  return static_cast<int32_t>(figure);
}

[[noreturn]] void Escapes(const std::string& path) {
  rt::Throw(rt::ExceptionKind::kArgument,
            "The path leaves the persistent data folder: " + path + "\nParameter name: path");
}

[[noreturn]] void IoFault(const std::string& what, const fs::path& path) {
  rt::Throw(rt::ExceptionKind::kIO, what + " \"" + path.string() + "\"");
}

fs::path DataFolder() {
  std::string folder =
      engine::Application::IsPlaying() ? engine::Application::PersistentDataPath() : std::string();
  if (folder.empty()) rt::Throw(rt::ExceptionKind::kIO, "There is no persistent data folder.");
  return fs::path(folder).lexically_normal();
}

bool Inside(const fs::path& path, const fs::path& folder) {
  // The folder itself is not inside it.
  auto rel = path.lexically_relative(folder);
  // For the folder /data/app, /data/app/a.txt gives a.txt and passes, while /data/app2 gives
  // ../app2 and fails, though a plain prefix test would accept it. An empty result means that no
  // relative path exists.
  return !rel.empty() && rel != "." && *rel.begin() != ".." && !rel.is_absolute();
}

// `is_folder`: the data folder itself is acceptable (as the folder of a file in it).
fs::path Confined(const std::string& path, bool is_folder = false) {
  // System calls end a path at the first NUL, so the path checked and the path opened would
  // differ.
  if (path.find('\0') != std::string::npos) Escapes(path);
  fs::path folder = DataFolder();
  fs::path given(path);
  // Parts are compared whole, so a..b is accepted, but a/../b is refused even though it would stay
  // inside.
  for (const auto& part : given) {
    if (part == "..") Escapes(path);
  }
  fs::path full = (given.is_absolute() ? given : folder / given).lexically_normal();
  bool root = full.lexically_relative(folder) == ".";
  if (!(is_folder && root) && !Inside(full, folder)) Escapes(path);
  // A link inside the folder must not lead out of it.
  std::error_code ec;
  // Both sides are resolved, because the data folder may itself be reached through a link.
  // weakly_canonical also takes paths whose last parts do not exist yet, as with a file about to
  // be saved.
  fs::path real_folder = fs::weakly_canonical(folder, ec);
  fs::path real = fs::weakly_canonical(full, ec);
  if (!ec && !(is_folder && root) && !Inside(real, real_folder)) Escapes(path);
  return full;
}

void WriteAll(const fs::path& path, const void* data, size_t size) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) IoFault("The path names a folder:", path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) IoFault("Cannot write", path);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a write that fails late, on a full disk for instance, shows in
  // the test below.
  out.close();
  if (!out) IoFault("Cannot write", path);
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) IoFault("Cannot read", path);
  if (size > DiskUtility::kMaxReadBytes) IoFault("The file is too large to read:", path);
  std::ifstream in(path, std::ios::binary);
  if (!in) IoFault("Cannot read", path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken is a fault, not a short result.
  if (in.gcount() != static_cast<std::streamsize>(size)) IoFault("Cannot read", path);
  return bytes;
}

// Folder and file name joined as the three-argument forms have it, then confined.
fs::path Target(const std::string& folder, const std::string& file_name) {
  if (folder.empty()) return Confined(file_name);
  std::string joined = folder.back() == '/' ? folder + file_name : folder + "/" + file_name;
  fs::path full = Confined(joined);
  // The data folder itself is allowed here, since /data/app/a.txt splits into /data/app/ and
  // a.txt. Both paths are confined before a folder is created, so a refused path creates none.
  fs::path dir = Confined(folder, true);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) IoFault("Cannot create the folder", dir);
  }
  if (file_name.empty()) IoFault("The path has no file name:", full);
  return full;
}

void Split(const std::string& path, std::string& folder, std::string& file_name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    file_name = path;
  } else {
    // The slash stays with the folder: notes/a.txt becomes notes/ and a.txt.
    folder = path.substr(0, slash + 1);
    file_name = path.substr(slash + 1);
  }
}

std::vector<uint8_t> BytesOf(const rt::Ref<rt::Object>& value) {
  if (!value) rt::Throw(rt::ExceptionKind::kNullReference, "Value cannot be null.");
  rt::Ref<rt::Object> bytes = DiskUtility::ToBytes(value);
  // The cast relies on ToBytes giving a byte array for any value that is not null, and null was
  // refused above.
  auto* array = static_cast<rt::Array*>(bytes.get());
  return array->ToVector<uint8_t>();
}

bool IsByteArray(const rt::Type* type) {
  return type && type->IsArray() && type->ElementType() == rt::Core().Byte;
}

std::u16string DecodeUtf16(const std::vector<uint8_t>& bytes, size_t start, bool big_endian) {
  std::u16string text;
  text.reserve((bytes.size() - start) / 2);
  // The start offset skips the byte-order mark and must not exceed the size. An odd last byte is
  // dropped. The bytes 41 00 read little-endian give 0x0041, the letter A.
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint16_t a = bytes[i], b = bytes[i + 1];
    text.push_back(static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a)));
  }
  return text;
}

}  // namespace

uint64_t DiskUtility::FreeSpace() { return DiskSpaceFreeMiB(); }
uint64_t DiskUtility::TotalSpace() { return DiskSpaceTotalMiB(); }
uint64_t DiskUtility::UsedSpace() { return DiskSpaceUsedMiB(); }
int32_t DiskUtility::FreeSpaceInt() { return ToInt(FreeSpace()); }
int32_t DiskUtility::TotalSpaceInt() { return ToInt(TotalSpace()); }
int32_t DiskUtility::UsedSpaceInt() { return ToInt(UsedSpace()); }

std::string DiskUtility::Resolve(const std::string& path) { return Confined(path).string(); }

void DiskUtility::DeleteFile(const std::string& path) {
  fs::path full = Confined(path);
  std::error_code ec;
  // A missing file or a folder is passed over silently; a regular file that cannot be removed is a
  // fault.
  if (fs::is_regular_file(full, ec) && !fs::remove(full, ec)) IoFault("Cannot delete", full);
}

void DiskUtility::SaveFile(const rt::Ref<rt::Object>& value, const std::string& path) {
  std::string folder, file_name;
  Split(path, folder, file_name);
  SaveFile(value, folder, file_name);
}

void DiskUtility::SaveFile(const rt::Ref<rt::Object>& value, const std::string& folder,
                           const std::string& file_name) {
  std::vector<uint8_t> bytes = BytesOf(value);  // refuses before anything is touched
  fs::path full = Target(folder, file_name);
  WriteAll(full, bytes.data(), bytes.size());
}

rt::Ref<rt::Object> DiskUtility::ToBytes(const rt::Ref<rt::Object>& value) {
  if (!value) return nullptr;
  // The same array is returned, not a copy, and it goes to disk without the serialiser's header.
  if (auto* array = dynamic_cast<rt::Array*>(value.get()); array && IsByteArray(array->GetType())) {
    return value;
  }
  return rt::Array::FromVector(ObjectSerializer::Serialize(value.get()));
}

void DiskUtility::SaveText(const std::string& text, const std::string& path) {
  std::string folder, file_name;
  Split(path, folder, file_name);
  SaveText(text, folder, file_name);
}

void DiskUtility::SaveText(const std::string& text, const std::string& folder,
                           const std::string& file_name) {
  fs::path full = Target(folder, file_name);
  WriteAll(full, text.data(), text.size());
}

rt::Ref<rt::Object> DiskUtility::FromBytes(const std::vector<uint8_t>& bytes, rt::Type* type) {
  // Raw bytes carry no mark of their kind, so the requested type decides. A serialised object
  // asked for as a byte array therefore comes back as its serialised bytes, header included.
  if (IsByteArray(type)) return rt::Array::FromVector(bytes);
  rt::Ref<rt::Object> value = ObjectSerializer::Deserialize(bytes);
  // A stored null passes for any requested type, and a null type turns the check off.
  if (value && type && !type->IsInstanceOfType(value.get())) {
    rt::ThrowInvalidCast(value->GetType(), type);
  }
  return value;
}

rt::Ref<rt::Object> DiskUtility::LoadFile(const std::string& path, rt::Type* type) {
  fs::path full = Confined(path);
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) {
    return type && type->IsValueType() ? type->CreateInstance() : nullptr;
  }
  return FromBytes(ReadAll(full), type);
}

rt::Ref<rt::Object> DiskUtility::ReadText(const std::string& path) {
  fs::path full = Confined(path);
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) return nullptr;
  std::vector<uint8_t> bytes = ReadAll(full);
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return rt::String::FromUtf16(DecodeUtf16(bytes, 2, false));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return rt::String::FromUtf16(DecodeUtf16(bytes, 2, true));
  }
  // The comparison gives 0 or 1, which the next line turns into 0 or 3 bytes to skip: EF BB BF 68
  // 69 is read as "hi".
  size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  start *= 3;
  return rt::String::FromUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start));
}

}  // namespace fw
