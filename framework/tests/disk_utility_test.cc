// The disk utility: figures against statvfs of the persistent data folder, files saved, read and
// deleted below that folder only, saved byte arrays and objects loading back as they were.
#include "framework/disk_utility.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/text_mesh.h"
#include "framework/disk_space_display.h"
#include "framework/object_serializer.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using rt::Ref;

// Exercises the disk utility against a real temporary folder that serves as the player's
// persistent data folder, and reads results back through the file system rather than through the
// utility alone. Space figures are compared with a direct statvfs query. Path tests try ways out
// of the folder, and object tests save values and load them by type. The last test lets a display
// component run its own write test over a series of frames.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DiskUtilityTest : public ::testing::Test {
 protected:
  DiskUtilityTest()
      : data_(fs::temp_directory_path() /
              ("disk_utility_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data_);
    fs::create_directories(data_);
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
  }
  ~DiskUtilityTest() override {
    world_.reset();
    fs::remove_all(data_);
    // The path test makes a sibling folder outside the data folder, which removing the data folder
    // does not cover.
    fs::remove_all(data_.string() + "_outside");
  }

  fs::path data_;
  std::unique_ptr<engine::TestPlayer> world_;
};

TEST_F(DiskUtilityTest, FiguresAreThoseOfTheDataFoldersFileSystem) {
  struct statvfs info {};
  ASSERT_EQ(statvfs(data_.c_str(), &info), 0);
  uint64_t total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  // f_bavail counts the blocks open to ordinary users, so space reserved for the superuser is not
  // free and falls into the used figure below.
  uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  // Shifting by 20 divides by 1048576 and drops the remainder, giving whole MiB.
  EXPECT_EQ(DiskUtility::TotalSpace(), total >> 20);
  // Other work on the machine moves the free figure a little between the two readings.
  const double slack = 256;
  EXPECT_NEAR(static_cast<double>(DiskUtility::FreeSpace()), static_cast<double>(free >> 20),
              slack);
  EXPECT_NEAR(static_cast<double>(DiskUtility::UsedSpace()),
              static_cast<double>((total - free) >> 20), slack);
  EXPECT_EQ(DiskUtility::TotalSpaceInt(), static_cast<int32_t>(total >> 20));
}

// This is a plain TEST without the fixture, so no player has set up a data folder and the query
// has nothing to measure.
TEST(DiskFiguresTest, AFailedQueryGivesZeroAndOneLinePerCall) {
  engine::MemoryLogSink log;
  EXPECT_EQ(DiskUtility::FreeSpace(), 0u);
  EXPECT_EQ(DiskUtility::TotalSpace(), 0u);
  EXPECT_EQ(DiskUtility::UsedSpaceInt(), 0);
  // Three calls give three lines, so the used figure reports one failure even though it depends on
  // both total and free space.
  EXPECT_EQ(log.Entries().size(), 3u);
  EXPECT_TRUE(log.Contains("Error Obtaining System Memory Info"));
}

TEST_F(DiskUtilityTest, SavesReadsAndDeletesBelowTheDataFolder) {
  DiskUtility::SaveText("plain", "top.txt");
  EXPECT_EQ(ReadFile(data_ / "top.txt"), "plain");
  DiskUtility::SaveText("nested", "saves/deep/one.txt");
  EXPECT_EQ(ReadFile(data_ / "saves/deep/one.txt"), "nested");
  DiskUtility::SaveText("joined", "saves/deep", "two.txt");  // the slash is added
  EXPECT_EQ(ReadFile(data_ / "saves/deep/two.txt"), "joined");
  // An absolute path is accepted as long as it lies below the data folder.
  DiskUtility::SaveText("absolute", (data_ / "abs.txt").string());
  EXPECT_EQ(ReadFile(data_ / "abs.txt"), "absolute");

  auto text = rt::DynamicRefCast<rt::String>(DiskUtility::ReadText("saves/deep/one.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->ToUtf8(), "nested");
  EXPECT_FALSE(DiskUtility::ReadText("saves/none.txt"));
  {
    // The inner block closes both streams, so their bytes are on disk before the reads that
    // follow.
    std::ofstream bom(data_ / "bom.txt", std::ios::binary);
    bom << "\xEF\xBB\xBFsi\xC3\xA8ge";
    std::ofstream utf16(data_ / "utf16.txt", std::ios::binary);
    // FF FE marks little-endian UTF-16. The length of 6 is passed because the text contains zero
    // bytes that would end a C string.
    utf16.write("\xFF\xFEh\0i\0", 6);
  }
  EXPECT_EQ(rt::DynamicRefCast<rt::String>(DiskUtility::ReadText("bom.txt"))->ToUtf8(),
            "si\xC3\xA8ge");
  EXPECT_EQ(rt::DynamicRefCast<rt::String>(DiskUtility::ReadText("utf16.txt"))->ToUtf8(), "hi");

  DiskUtility::DeleteFile("saves/deep/one.txt");
  EXPECT_FALSE(fs::exists(data_ / "saves/deep/one.txt"));
  DiskUtility::DeleteFile((data_ / "abs.txt").string());  // already below the folder: unchanged
  EXPECT_FALSE(fs::exists(data_ / "abs.txt"));
  DiskUtility::DeleteFile("saves/deep/one.txt");  // missing: nothing
  // Writing over a folder, or to an empty file name, is an I/O fault.
  auto io = [](auto call) {
    try {
      call();
    } catch (const rt::ManagedException& e) {
      return e.Is(rt::ExceptionKind::kIO);
    }
    return false;
  };
  EXPECT_TRUE(io([] { DiskUtility::SaveText("x", "saves/deep"); }));
  EXPECT_TRUE(io([] { DiskUtility::SaveText("x", "saves/"); }));
}

TEST_F(DiskUtilityTest, PathsThatLeaveTheDataFolderAreRefused) {
  // The name extends the data folder's own path, so a bare text-prefix comparison would wrongly
  // take it for a path inside.
  fs::path outside = data_.string() + "_outside";
  fs::create_directories(outside);
  // A path through this link looks as if it stays inside by its text, and only resolving the link
  // shows that it leaves.
  fs::create_symlink(outside, data_ / "link");
  // The list covers climbing paths, the parent itself, an empty path, absolute paths, the sibling
  // folder, the link and an embedded zero byte. The last is built with its length so that the zero
  // is kept.
  const std::string escapes[] = {
      "../escape.txt",
      "saves/../../escape.txt",
      "..",
      "",
      "/etc/passwd",
      (outside / "x.txt").string(),
      data_.string() + "/../" + outside.filename().string() + "/x.txt",
      "link/x.txt",
      std::string("a\0b", 3),
  };
  for (const std::string& path : escapes) {
    // Each of the five operations must refuse with the argument kind; another managed fault, such
    // as an I/O error, would count as a failure here.
    auto refused = [&](auto call) {
      try {
        call();
      } catch (const rt::ManagedException& e) {
        return e.Is(rt::ExceptionKind::kArgument);
      }
      return false;
    };
    EXPECT_TRUE(refused([&] { DiskUtility::SaveText("x", path); })) << path;
    EXPECT_TRUE(refused([&] { DiskUtility::SaveFile(rt::Box(1), path); })) << path;
    EXPECT_TRUE(refused([&] { DiskUtility::DeleteFile(path); })) << path;
    EXPECT_TRUE(refused([&] { DiskUtility::ReadText(path); })) << path;
    EXPECT_TRUE(refused([&] { DiskUtility::LoadFile(path, rt::Core().Object); })) << path;
  }
  // Refusal alone is not enough: nothing may have been created through the link or the sibling
  // path.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(DiskUtilityTest, SavedValuesLoadBackAsTheyWere) {
  auto bytes = rt::Array::FromVector(std::vector<uint8_t>{0, 1, 2, 250});
  DiskUtility::SaveFile(bytes, "raw.bin");
  EXPECT_EQ(ReadFile(data_ / "raw.bin"), std::string("\0\1\2\xFA", 4));  // raw bytes
  auto back = rt::DynamicRefCast<rt::Array>(
      DiskUtility::LoadFile("raw.bin", rt::Core().Byte->MakeArrayType()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToVector<uint8_t>(), (std::vector<uint8_t>{0, 1, 2, 250}));

  // Only element 0 is filled, so the round trip also shows that a null element comes back as null.
  auto names = rt::Array::New(rt::Core().String, 2);
  names->SetValue(0, rt::String::FromUtf8("ann"));
  DiskUtility::SaveFile(names, "names.bin");
  auto loaded = rt::DynamicRefCast<rt::Array>(
      DiskUtility::LoadFile("names.bin", rt::Core().String->MakeArrayType()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Length(), 2);
  EXPECT_EQ(rt::DynamicRefCast<rt::String>(loaded->GetValue(0))->ToUtf8(), "ann");
  EXPECT_FALSE(loaded->GetValue(1));
  // The file holds a string array, and asking for a single string raises a fault instead of
  // returning null.
  EXPECT_THROW(DiskUtility::LoadFile("names.bin", rt::Core().String), rt::ManagedException);

  EXPECT_FALSE(DiskUtility::LoadFile("missing.bin", rt::Core().String));
  // A missing file gives null for a reference type but a boxed default for a value type, so
  // unboxing still works.
  EXPECT_EQ(rt::Unbox<int32_t>(DiskUtility::LoadFile("missing.bin", rt::Core().Int32)), 0);
  EXPECT_FALSE(DiskUtility::ToBytes(nullptr));
  // A byte array is returned as itself, not copied, so later changes to it show in both.
  EXPECT_EQ(DiskUtility::ToBytes(bytes).get(), bytes.get());
}

TEST_F(DiskUtilityTest, WhatCannotBeSavedIsRefusedBeforeAnythingIsWritten) {
  // Turns the outcome into a number: 0 for no fault, 1 for null reference, 2 for argument and 3
  // for any other managed fault.
  auto kind = [](auto call) {
    try {
      call();
    } catch (const rt::ManagedException& e) {
      return e.Is(rt::ExceptionKind::kNullReference) ? 1
             : e.Is(rt::ExceptionKind::kArgument)    ? 2
                                                     : 3;
    }
    return 0;
  };
  EXPECT_EQ(kind([] { DiskUtility::SaveFile(nullptr, "new/none.bin"); }), 1);
  EXPECT_EQ(kind([] {
              DiskUtility::SaveFile(rt::NewException(rt::ExceptionKind::kFormat), "new/x.bin");
            }),
            2);
  // Not even the parent folder may appear, so the value has to be checked before directories are
  // made.
  EXPECT_FALSE(fs::exists(data_ / "new"));
}

TEST_F(DiskUtilityTest, TheDisplayRunsItsWriteTestOnce) {
  auto object = engine::GameObject::Create("Display");
  auto mesh = object->AddComponent<engine::TextMesh>();
  auto display = object->AddComponent<DiskSpaceDisplay>();
  display->text_mesh = mesh;
  world_->Frames(21);
  // The test has not begun after 21 frames and has after the 22nd.
  EXPECT_FALSE(display->TestStarted());
  world_->Frame();
  EXPECT_TRUE(display->TestStarted());
  // 4194304 is 4 times 1024 times 1024, so the text has grown to 4 MiB within that one frame.
  EXPECT_EQ(display->GrowingText().size(), 4194304u);
  const std::string& text = mesh->GetText();
  EXPECT_NE(text.find("Written: "), std::string::npos);
  EXPECT_NE(text.find("Deleted the test file"), std::string::npos);
  EXPECT_NE(text.find("Total: " + std::to_string(DiskUtility::TotalSpaceInt()) + " MiB"),
            std::string::npos);
  // Only the test file is deleted; its folder stays behind.
  EXPECT_TRUE(fs::is_directory(data_ / "DiskTest"));
  EXPECT_FALSE(fs::exists(data_ / "DiskTest/space_test.bin"));
  world_->Frames(3);
  // Further frames must neither repeat the test nor grow the text again.
  EXPECT_EQ(display->GrowingText().size(), 4194304u);
  display->Print("more");
  EXPECT_EQ(mesh->GetText().substr(mesh->GetText().size() - 4), "more");
}

}  // namespace
}  // namespace fw
