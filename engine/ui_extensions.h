// The extra UI graphic the scene helpers drive: a graphic with a second colour (a two-colour
// gradient) and an integer setting that redraws it when it changes. Nothing is drawn; the redraw
// count shows that a change was taken up.
#pragma once

#include <cstdint>

#include "engine/ui_widgets.h"

namespace engine {

class GradientGraphic : public Graphic {
 public:
  Color SecondColor() const { return second_; }
  void SetSecondColor(Color color) {
    second_ = color;
    ++redraws_;
  }
  int32_t Setting() const { return setting_; }
  void SetSetting(int32_t value) {
    if (value == setting_) return;
    setting_ = value;
    ++redraws_;
  }
  int32_t Redraws() const { return redraws_; }

 private:
  Color second_{1, 1, 1, 1};
  int32_t setting_ = 0;
  int32_t redraws_ = 0;
};

}  // namespace engine
