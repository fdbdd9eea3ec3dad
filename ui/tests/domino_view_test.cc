// Domino tiles: the set finds a tile whichever way round through the last matching entry's face
// index, the static list of 28, and the tile view's turns (the back only after face up).
#include "ui/domino_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/test_player.h"
#include "engine/transform.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Sprite;

// Where the fixture authors (high, low).
constexpr int Authored(int high, int low) { return high * (high + 1) / 2 + low; }

// Builds a set of 28 entries and one view on it. Entry (high, low) sits at high * (high + 1) / 2 +
// low, so (5, 2) is at 15 + 2 = 17, and its face_index starts as that same position. Tests may
// rewrite the entries freely, since the framework builds a new fixture for each test.
class DominoWorld : public ::testing::Test {
 protected:
  DominoWorld() {
    texture_ = rt::MakeRef<engine::Texture2D>(2, 2);
    set_ = GameObject::Create("Tiles")->AddComponent<DominoTileSet>();
    // Authored larger value first, each entry pointing at itself.
    int index = 0;
    for (int high = 0; high <= 6; ++high) {
      for (int low = 0; low <= high; ++low) {
        auto tile =
            rt::MakeRef<DominoTile>(static_cast<DominoEndA>(high), static_cast<DominoEndB>(low));
        tile->face_index = index++;
        tile->sprite = NewSprite();
        set_->entries.push_back(tile);
      }
    }
    set_->back->sprite = NewSprite();
    auto go = GameObject::Create("Tile");
    go->AddComponent<engine::Image>();
    view_ = go->AddComponent<DominoView>();
    view_->tile_set = set_;
  }
  // Makes a new sprite per call on the shared texture, so that pictures can be told apart by
  // identity.
  Handle<Sprite> NewSprite() {
    return Handle<Sprite>(Sprite::Create(texture_, {0, 0, 2, 2}, {0.5f, 0.5f}));
  }

  // Declared first, so it is built before the texture and the handles and destroyed after them.
  engine::TestPlayer world_;
  rt::Ref<engine::Texture2D> texture_;
  Handle<DominoTileSet> set_;
  Handle<DominoView> view_;
};

// FindFace matches the pips in either order, then follows the matching entry's face_index into the
// list, so the entry returned need not be the one that matched. A pair without a match, or an
// index outside the list, gives the back.
TEST_F(DominoWorld, FindFaceTable) {
  struct Case {
    const char* name;
    std::function<void(DominoTileSet&)> author;
    int a, b;
    int expected;  // entry index, -1 for the back
  };
  const Case cases[] = {
      {"either order", nullptr, 2, 5, Authored(5, 2)},
      {"the other order", nullptr, 5, 2, Authored(5, 2)},
      {"double", nullptr, 6, 6, Authored(6, 6)},
      {"no such pips", nullptr, 7, 1, -1},
      {"the no-tile value", nullptr, -1, -1, -1},
      {"face index elsewhere", [](DominoTileSet& s) { s.entries[Authored(4, 1)]->face_index = 9; },
       4, 1, 9},
      {"face index past the end",
       [](DominoTileSet& s) { s.entries[Authored(4, 1)]->face_index = 28; }, 1, 4, -1},
      {"negative face index", [](DominoTileSet& s) { s.entries[Authored(4, 1)]->face_index = -5; },
       1, 4, -1},
      {"the later of two doubles decides",
       [](DominoTileSet& s) {
         // Appended at 28, after the first (6, 6) at 27. Its face_index leads to entry 3, which is
         // (2, 0), so the result tells which double was used.
         auto twin = rt::MakeRef<DominoTile>(DominoEndA::kSix, DominoEndB::kSix);
         twin->face_index = 3;
         s.entries.push_back(twin);
       },
       6, 6, 3},
  };
  for (const auto& c : cases) {
    if (c.author) c.author(*set_);
    auto found = set_->FindFace(c.a, c.b);
    int expected = c.expected;
    EXPECT_EQ(found, expected < 0 ? set_->back : set_->entries[expected]) << c.name;
    // Undo the authoring for the next case.
    set_->entries.resize(28);
    // The entries are shared references, so cutting the list back to 28 does not undo a face_index
    // changed in place.
    set_->entries[Authored(4, 1)]->face_index = Authored(4, 1);
  }
}

// The static list puts the lower value first, unlike the fixture: 0:0 to 0:6 fill positions 0 to
// 6, and 1:1 follows at 7.
TEST_F(DominoWorld, TheStaticListHoldsTheTwentyEightTilesAndFreshEmptiesOutside) {
  const auto& all = DominoTileSet::AllTiles();
  ASSERT_EQ(all.size(), 28u);
  EXPECT_EQ(all[1]->NumberText(), "0:1");
  EXPECT_EQ(all[7]->NumberText(), "1:1");
  EXPECT_EQ(DominoTileSet::TileAt(27)->NumberText(), "6:6");
  auto past = DominoTileSet::TileAt(28), before = DominoTileSet::TileAt(-1);
  EXPECT_TRUE(past->Equals(before.get()));
  // Equal by value yet two separate objects.
  EXPECT_NE(past, before);
  EXPECT_EQ(past->NumberText(), "-1:-1");
  DominoTile three_four(DominoEndA::kThree, DominoEndB::kFour);
  EXPECT_EQ(three_four.GetHashCode(), 662);
  three_four.face_index = 40;
  // The tiles starting with 0, 1 and 2 take 7 + 6 + 5 = 18 places, so 3:3 is at 18 and 3:4 at 19.
  EXPECT_TRUE(three_four.Equals(DominoTileSet::TileAt(19).get())) << "(3, 4)";
  EXPECT_EQ(three_four.Describe(), "Three-Four");
}

TEST_F(DominoWorld, TheBackShowsOnlyAfterTheTileWasFaceUp) {
  std::vector<std::string> reveals;
  view_->revealed.AddListener({this, "r"}, [&](DominoEndA a, DominoEndB b, Handle<Sprite>) {
    reveals.push_back(std::to_string(static_cast<int>(a)) + std::to_string(static_cast<int>(b)));
  });
  view_->SetTile(5, 6);
  EXPECT_EQ(view_->PipSum(), 11);
  EXPECT_EQ(static_cast<int>(view_->First()), 6) << "the entry's order";
  view_->SetFaceDown(true);
  EXPECT_FALSE(view_->image->Sprite()) << "a fresh tile keeps its picture";
  view_->SetFaceDown(false);
  // The first turn face up raises the event and leaves the image alone; a second call with the
  // same value is what sets the face.
  EXPECT_EQ(reveals, std::vector<std::string>{"65"});
  EXPECT_FALSE(view_->image->Sprite());
  view_->SetFaceDown(false);
  EXPECT_EQ(view_->image->Sprite(), Handle<engine::Object>(set_->entries[Authored(6, 5)]->sprite))
      << "face up again sets the face";
  view_->SetFaceDown(true);
  EXPECT_EQ(view_->image->Sprite(), Handle<engine::Object>(set_->back->sprite));
  view_->SetFaceDown(false);
  view_->SetTile(9, 9);
  EXPECT_EQ(static_cast<int>(view_->First()), -1);
  EXPECT_TRUE(view_->FaceDown());
  // SetFaceDown(false) ran four times in all, but neither the repeated call nor the unknown tile
  // added an event.
  EXPECT_EQ(reveals.size(), 2u);
}

TEST_F(DominoWorld, TheRevealEffectTurnsTheTile) {
  view_->GetGameObject()->AddComponent<DominoRevealEffect>();
  view_->SetTile(3, 2);
  view_->SetFaceDown(false);
  world_.Frames(4, 0.05);
  auto e = view_->GetTransform()->Rotation().EulerAngles();
  // The angle may be read as 270, which maps to -90. At this edge-on moment, 0.2 seconds in, the
  // image already has the face.
  EXPECT_NEAR(e.y > 180 ? e.y - 360 : e.y, -90, 0.01);
  EXPECT_EQ(view_->image->Sprite(), Handle<engine::Object>(set_->entries[Authored(3, 2)]->sprite));
  world_.Frames(4, 0.05);
  // A quaternion and its negative are the same rotation, so w may be 1 or -1 once the tile is flat
  // again.
  EXPECT_NEAR(std::abs(view_->GetTransform()->Rotation().w), 1, 1e-5);
}

}  // namespace
}  // namespace ui
