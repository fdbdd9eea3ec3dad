// A 3-D text of the headless engine: its text is kept where code and tests read it.
#pragma once

#include <string>

#include "engine/component.h"

namespace engine {

class TextMesh : public Component {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

}  // namespace engine
