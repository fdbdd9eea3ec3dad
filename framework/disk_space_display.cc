// The disk figures display and its one write test.
#include "framework/disk_space_display.h"

#include <filesystem>

#include "engine/application.h"
#include "engine/log.h"
#include "framework/disk_utility.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace fw {

// Doubles a string once per update and, when it first reaches the test size, starts a coroutine
// that writes it to a file, reports the size and deletes it. Disk figures are printed before the
// write, after it and at the end. Output goes through Print, which appends to the text mesh if
// there is one and also logs.
void DiskSpaceDisplay::Print(const std::string& text) {
  if (text_mesh) text_mesh->SetText(text_mesh->GetText() + text);
  engine::Debug::Log(text);
}

void DiskSpaceDisplay::PrintLine(const std::string& text) { Print(text + "\n"); }

void DiskSpaceDisplay::ShowDiskInfo() {
  PrintLine("Free: " + std::to_string(DiskUtility::FreeSpaceInt()) + " MiB");
  PrintLine("Used: " + std::to_string(DiskUtility::UsedSpaceInt()) + " MiB");
  PrintLine("Total: " + std::to_string(DiskUtility::TotalSpaceInt()) + " MiB");
}

void DiskSpaceDisplay::Update() {
  if (growing_.size() > kGrowLimit) return;
  growing_ += growing_;
  // The flag keeps later doublings from starting a second test.
  if (growing_.size() >= kTestSize && !test_started_) {
    test_started_ = true;
    StartCoroutine(RunWriteTest());
  }
}

engine::Routine DiskSpaceDisplay::RunWriteTest() {
  namespace fs = std::filesystem;
  // Print tolerates a missing text mesh, but the clearing below dereferences it.
  if (!text_mesh) rt::ThrowNullReference();
  text_mesh->SetText("");
  std::string data = engine::Application::PersistentDataPath();
  fs::path folder = data + kTestFolder;
  fs::path file = data + kTestFile;
  std::error_code ec;
  fs::create_directories(folder, ec);
  DiskUtility::DeleteFile(file.string());
  ShowDiskInfo();
  fs::create_directories(folder, ec);
  DiskUtility::SaveFile(rt::String::FromUtf16(growing_), file.string());
  PrintLine("Written: " + std::to_string(fs::file_size(file, ec)) + " bytes");
  ShowDiskInfo();
  if (fs::exists(file, ec)) {
    DiskUtility::DeleteFile(file.string());
    PrintLine("Deleted the test file");
  } else {
    PrintLine("The test file was not found");
  }
  ShowDiskInfo();
  // The only suspension point, reached once the whole test has run.
  co_yield nullptr;
}

}  // namespace fw
