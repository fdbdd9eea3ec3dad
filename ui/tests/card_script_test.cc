// Cards and tiles driven from the table module: it builds a face set and a view with a reveal
// effect, turns a card (the face arrives through the effect after the frames pass), compares and
// hashes entries, meets a bad card, and finds tiles either way round.
#include <gtest/gtest.h>

#include "ui/tests/table_module.h"

namespace ui::testing {
namespace {

using CardScriptTest = TableModule;

TEST_F(CardScriptTest, TheModuleDealsAndTurnsACard) {
  EXPECT_EQ(Call("Cards", "Build"), "Clubs Ace down True back True");
  EXPECT_EQ(Call("Cards", "Reveal"), "Hearts Queen down False back True");
  world_->Frames(2);
  EXPECT_EQ(Call("Cards", "Shown"), "queen True flat False");
  world_->Frames(3);
  EXPECT_EQ(Call("Cards", "Shown"), "queen True flat True");
  EXPECT_EQ(Call("Cards", "Entries"),
            "True 645 678 King of Spades Diamonds bad None/0 down True back True");
}

TEST_F(CardScriptTest, TheModuleFindsTilesEitherWayRound) {
  EXPECT_EQ(Call("Cards", "Dominoes"), "Five-Two sum 7 5:2 28 Six-Six True False");
}

}  // namespace
}  // namespace ui::testing
