// Chip stacks and their label driven from the table module: it builds a pool, a stack and a
// label, reads the breakdown as a dictionary, shows an amount (the label counts once the stack
// tells it is shown), hides the stack back into the pool, and meets an unknown pool name.
#include <gtest/gtest.h>

#include "runtime/box.h"
#include "ui/tests/table_module.h"

namespace ui::testing {
namespace {

using ChipScriptTest = TableModule;

TEST_F(ChipScriptTest, TheModuleShowsAnAmountAndTheLabelCountsToIt) {
  EXPECT_EQ(Call("Chips", "Build"), "0:1 1:3 plain 110 visible False");
  EXPECT_EQ(Call("Chips", "Show", {rt::Box(175.0)}), "last 175 spawned 4 made 4");
  world_->Frames(30);
  EXPECT_EQ(Call("Chips", "Label"), "175 visible True");
  EXPECT_EQ(Call("Chips", "Hide"), "children 4");
  world_->Frames(10);
  EXPECT_EQ(Call("Chips", "Pooled"), "spawned 0 despawned 4 children 0");
  EXPECT_EQ(Call("Chips", "Shortcuts"), "True False True not found");
}

}  // namespace
}  // namespace ui::testing
