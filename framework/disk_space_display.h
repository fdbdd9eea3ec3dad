// A scene component that shows the disk figures in a 3-D text and, once its growing text has
// reached a few megabytes, saves it through the disk utility and deletes it again, showing the
// figures before and after. The test runs once per component.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/text_mesh.h"

namespace fw {

class DiskSpaceDisplay : public engine::MonoBehaviour {
 public:
  static constexpr const char* kStartText = "x";
  static constexpr size_t kGrowLimit = 2999999;
  static constexpr size_t kTestSize = 3000000;
  static constexpr const char* kTestFolder = "/DiskTest/";
  static constexpr const char* kTestFile = "/DiskTest/space_test.bin";

  engine::Handle<engine::TextMesh> text_mesh;

  // Appends to the mesh's text when there is a mesh; always writes an info line.
  void Print(const std::string& text);
  void PrintLine(const std::string& text);
  void ShowDiskInfo();
  void Update() override;
  const std::u16string& GrowingText() const { return growing_; }
  bool TestStarted() const { return test_started_; }

 private:
  engine::Routine RunWriteTest();

  std::u16string growing_ = u"x";
  bool test_started_ = false;
};

}  // namespace fw
