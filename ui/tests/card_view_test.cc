// Card views, the face set's index rule and the reveal effects on a hand-driven clock: a turn
// sets the face exactly edge-on and is flat again 0.4 s after the reveal; the deal slides, then
// turns; a bad card leaves the view at the no-card sentinel with the back shown.
#include "ui/card_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/test_player.h"
#include "engine/transform.h"
#include "ui/card_reveal_effects.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Sprite;

// Builds a set of 52 faces and one view on a card object, then turns the card and steps the clock
// by hand. The view keeps the card and its face-down state and raises revealed when a face is to
// appear; an effect that listens turns the object and puts the face in halfway. State, picture and
// reveals can therefore differ for a while, and the tests check them separately. The later tests
// add the effects one by one, ending with the deal, which slides the card before turning it.
class CardWorld : public ::testing::Test {
 protected:
  CardWorld() {
    texture_ = rt::MakeRef<engine::Texture2D>(4, 4);
    auto set_object = GameObject::Create("Faces");
    set_ = set_object->AddComponent<CardFaceSet>();
    // The order is suit first, then rank, which GetFace counts on: the Queen of Hearts, suit 3 and
    // rank 12, lands at 2 * 13 + 11 = 37.
    for (int suit = 1; suit <= 4; ++suit) {
      for (int rank = 1; rank <= 13; ++rank) {
        set_->faces.push_back(rt::MakeRef<CardFaceEntry>(static_cast<CardSuit>(suit),
                                                         static_cast<CardRank>(rank), NewSprite()));
      }
    }
    set_->back->sprite = NewSprite();
    card_ = GameObject::Create("Card");
    card_->AddComponent<engine::Image>();
    view_ = card_->AddComponent<CardView>();
    view_->face_set = set_;
  }

  // Each call makes a new sprite object over the shared texture, so comparing handles tells one
  // picture from another.
  Handle<Sprite> NewSprite() {
    return Handle<Sprite>(Sprite::Create(texture_, {0, 0, 4, 4}, {0.5f, 0.5f}));
  }
  Handle<Sprite> Face(int suit, int rank) {
    return set_->faces[(suit - 1) * 13 + rank - 1]->sprite;
  }
  Handle<Sprite> Back() { return set_->back->sprite; }
  Handle<engine::Object> Shown() { return view_->image->Sprite(); }

  // Records every reveal of the view.
  std::vector<std::string>& Record() {
    view_->revealed.AddListener(
        {this, "record"}, [this](CardSuit s, CardRank r, Handle<Sprite> sprite) {
          // A question mark is added when the event's sprite is not the one the set holds for that
          // card, so a wrong picture fails the plain text comparison.
          reveals_.push_back(CardSuitName(s) + "/" + CardRankName(r) +
                             (sprite == Face(static_cast<int>(s), static_cast<int>(r)) ? "" : "?"));
        });
    return reveals_;
  }

  engine::TestPlayer world_;
  rt::Ref<engine::Texture2D> texture_;
  Handle<CardFaceSet> set_;
  Handle<GameObject> card_;
  Handle<CardView> view_;
  std::vector<std::string> reveals_;
};

TEST_F(CardWorld, TheFaceSetResolvesTheCombinedIndexAndFallsBackToTheBack) {
  // The index is (suit - 1) * 13 + rank - 1, and only the result is checked against the 52 slots.
  // So suit -3 with rank 100 gives -52 + 99 = 47, a real face, while suit 0 with rank 13 gives -1,
  // the back. The largest pair is out of range with or without 32-bit wrap-around, where it comes
  // to -28.
  struct Case {
    int suit, rank;
    int index;  // into faces, -1 for the back
  } cases[] = {{1, 1, 0},  {4, 13, 51},   {1, 14, 13},
               {2, 0, 12}, {0, 13, -1},   {5, 1, -1},
               {0, 0, -1}, {-3, 100, 47}, {0x7fffffff, 0x7fffffff, -1}};
  for (const auto& c : cases) {
    auto entry = set_->GetFace(static_cast<CardSuit>(c.suit), static_cast<CardRank>(c.rank));
    auto expected = c.index < 0 ? set_->back : set_->faces[c.index];
    EXPECT_EQ(entry, expected) << c.suit << "," << c.rank;
  }
}

TEST_F(CardWorld, FaceEntriesCompareBySuitAndRankAndHashAsTheModuleSeesThem) {
  // Different sprites in a and b show that equality looks at suit and rank alone.
  CardFaceEntry a(CardSuit::kClubs, CardRank::kAce, NewSprite());
  CardFaceEntry b(CardSuit::kClubs, CardRank::kAce, NewSprite());
  CardFaceEntry c(CardSuit::kSpades, CardRank::kKing);
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(texture_.get()));
  // The values fit (91 + suit) * 7 + rank: 92 * 7 + 1 = 645 and 95 * 7 + 13 = 678; the back's 637
  // is what suit 0 and rank 0 give.
  EXPECT_EQ(a.GetHashCode(), 645);
  EXPECT_EQ(c.GetHashCode(), 678);
  EXPECT_EQ(set_->back->GetHashCode(), 637);
  EXPECT_EQ(c.Describe(), "King of Spades");
  EXPECT_EQ(CardFaceEntry(static_cast<CardSuit>(9), static_cast<CardRank>(-2)).Describe(),
            "-2 of 9");
}

TEST_F(CardWorld, ShowFaceOnAFaceDownCardRevealsThroughTheEventAndLeavesThePicture) {
  Record();
  view_->ShowBack();
  view_->ShowFace();
  EXPECT_EQ(reveals_, std::vector<std::string>{"Clubs/Ace"});
  EXPECT_FALSE(view_->FaceDown());
  EXPECT_EQ(Shown(), Back()) << "the listener sets the face";
  view_->ShowFace();
  EXPECT_EQ(Shown(), Face(1, 1)) << "a face-up card gets its sprite directly";
  EXPECT_EQ(reveals_.size(), 1u);
}

// SetCard and SetFaceDown from each starting state: the view's card afterwards, whether it is
// face down, the picture, and the reveals raised.
TEST_F(CardWorld, SetCardAndSetFaceDownTable) {
  // kUntouched means that the marker put in before the act is still there: the view left the
  // picture to a listener of revealed, or nothing changed.
  enum class Pic { kUntouched, kBack, kFace };
  struct Case {
    const char* name;
    bool start_down;
    std::function<void(CardView&)> act;
    int suit, rank;
    bool down;
    Pic picture;
    std::vector<std::string> reveals;
  };
  // Face up, a new card raises a reveal and leaves the picture alone; face down, it is stored
  // silently with the back shown. A bad card ends at 0/0, face down. Rank 14 of suit 1 has index
  // 13, which reads back as suit 13 / 13 + 1 = 2 and rank 13 % 13 + 1 = 1.
  const Case cases[] = {
      {"face down, new card",
       true,
       [](CardView& v) { v.SetCard(CardSuit::kHearts, CardRank::kQueen); },
       3,
       12,
       true,
       Pic::kBack,
       {}},
      {"face up, new card",
       false,
       [](CardView& v) { v.SetCard(CardSuit::kHearts, CardRank::kQueen); },
       3,
       12,
       false,
       Pic::kUntouched,
       {"Hearts/Queen"}},
      {"face up, same card",
       false,
       [](CardView& v) { v.SetCard(CardSuit::kClubs, CardRank::kAce); },
       1,
       1,
       false,
       Pic::kUntouched,
       {}},
      {"face up, bad card",
       false,
       [](CardView& v) { v.SetCard(static_cast<CardSuit>(9), static_cast<CardRank>(9)); },
       0,
       0,
       true,
       Pic::kBack,
       {}},
      {"face down, bad card",
       true,
       [](CardView& v) { v.SetCard(CardSuit::kNone, CardRank::kKing); },
       0,
       0,
       true,
       Pic::kBack,
       {}},
      {"rank 14 wraps to the next suit",
       false,
       [](CardView& v) { v.SetCard(CardSuit::kClubs, static_cast<CardRank>(14)); },
       2,
       1,
       false,
       Pic::kUntouched,
       {"Diamonds/Ace"}},
      {"face down stays down",
       true,
       [](CardView& v) { v.SetFaceDown(true); },
       1,
       1,
       true,
       Pic::kUntouched,
       {}},
      {"face down turns up",
       true,
       [](CardView& v) { v.SetFaceDown(false); },
       1,
       1,
       false,
       Pic::kUntouched,
       {"Clubs/Ace"}},
      {"face up turns down",
       false,
       [](CardView& v) { v.SetFaceDown(true); },
       1,
       1,
       true,
       Pic::kBack,
       {}},
      {"setting the suit only stores it",
       false,
       [](CardView& v) { v.SetSuit(CardSuit::kSpades); },
       4,
       1,
       false,
       Pic::kUntouched,
       {}},
  };
  Record();
  auto marker = NewSprite();
  for (const auto& c : cases) {
    view_->SetCard(CardSuit::kClubs, CardRank::kAce);
    if (!c.start_down) {
      view_->SetFaceDown(false);
    } else {
      view_->SetFaceDown(true);
    }
    view_->SetCard(CardSuit::kClubs, CardRank::kAce);
    // A sprite outside the set, so an untouched picture cannot be mistaken for the back or a face.
    view_->image->SetSprite(Handle<engine::Object>(marker));
    reveals_.clear();
    c.act(*view_);
    EXPECT_EQ(static_cast<int>(view_->Suit()), c.suit) << c.name;
    EXPECT_EQ(static_cast<int>(view_->Rank()), c.rank) << c.name;
    EXPECT_EQ(view_->FaceDown(), c.down) << c.name;
    Handle<engine::Object> expected = c.picture == Pic::kBack ? Handle<engine::Object>(Back())
                                      : c.picture == Pic::kFace
                                          ? Handle<engine::Object>(Face(c.suit, c.rank))
                                          : Handle<engine::Object>(marker);
    EXPECT_EQ(Shown(), expected) << c.name;
    EXPECT_EQ(reveals_, c.reveals) << c.name;
  }
}

TEST_F(CardWorld, WithoutAFaceSetOnlyTheStateMoves) {
  // Without a set, SetCard stores nothing, but turning still changes FaceDown, with no reveal and
  // no picture.
  view_->face_set = nullptr;
  Record();
  view_->SetCard(CardSuit::kSpades, CardRank::kKing);
  EXPECT_EQ(view_->Suit(), CardSuit::kClubs) << "not stored";
  view_->SetFaceDown(false);
  EXPECT_FALSE(view_->FaceDown());
  view_->ShowBack();
  EXPECT_TRUE(view_->FaceDown());
  EXPECT_TRUE(reveals_.empty());
  EXPECT_FALSE(Shown());
}

TEST_F(CardWorld, AnEmptySlotShowsTheBack) {
  // Slot 0 is the Ace of Clubs, the view's card. Turning up still goes through; only ShowFace
  // meets the empty slot and turns the card down again.
  set_->faces[0] = nullptr;
  view_->SetFaceDown(false);
  EXPECT_TRUE(view_->FaceDown() == false);
  view_->ShowFace();
  EXPECT_TRUE(view_->FaceDown());
  EXPECT_EQ(Shown(), Back());
}

TEST_F(CardWorld, TheHelpersLendASetOnlyToAViewWithout) {
  auto other = GameObject::Create("Other faces")->AddComponent<CardFaceSet>();
  other->back->sprite = NewSprite();
  view_->SetFaceDown(false);
  CardViewHelpers::ShowBackWith(view_, other);
  EXPECT_EQ(view_->face_set, set_);
  EXPECT_EQ(Shown(), Back());
  view_->face_set = nullptr;
  EXPECT_EQ(CardViewHelpers::ShowFaceWith(view_, other), view_);
  EXPECT_EQ(view_->face_set, other);
  EXPECT_FALSE(CardViewHelpers::ShowFaceWith(nullptr, other));
}

float Yaw(const Handle<engine::Transform>& t, bool local = false) {
  auto e = local ? t->LocalEulerAngles() : t->Rotation().EulerAngles();
  // Maps angles above 180 below zero: 270 reads as -90, and a hair under 360 as just under 0.
  return e.y > 180 ? e.y - 360 : e.y;
}

TEST_F(CardWorld, TheDefaultTurnSetsTheFaceEdgeOnAndIsFlatAfterPointFourSeconds) {
  card_->AddComponent<CardRevealEffect>();
  // Puts the back on show, so the loop can see the one change to the face.
  view_->ShowBack();
  view_->SetFaceDown(false);
  std::vector<float> yaw_when_changed;
  Handle<engine::Object> last = Shown();
  // Eight frames of 0.05 s make up the 0.4 s turn; the face goes in on the fourth, at 0.2 s, when
  // the card is edge-on.
  for (int frame = 1; frame <= 8; ++frame) {
    world_.Frame(0.05);
    if (Shown() != last) {
      yaw_when_changed.push_back(Yaw(card_->GetTransform()));
      last = Shown();
    }
    if (frame < 4) {
      EXPECT_EQ(Shown(), Back()) << "frame " << frame;
    }
  }
  ASSERT_EQ(yaw_when_changed.size(), 1u);
  EXPECT_NEAR(yaw_when_changed[0], -90, 0.01);
  EXPECT_EQ(Shown(), Face(1, 1));
  auto r = card_->GetTransform()->Rotation();
  // A quaternion and its negative are the same rotation, so |w| = 1 means no rotation whichever
  // sign comes out.
  EXPECT_NEAR(std::abs(r.w), 1, 1e-5) << "back at (0, 0, 0) 0.4 s after the reveal";
}

TEST_F(CardWorld, TheFlipTurnsTheViewsObjectAndTheSpinOnlyItsYAngle) {
  auto effect_object = GameObject::Create("Effect");
  auto flip = effect_object->AddComponent<CardViewFlipEffect>();
  flip->card_view = view_;
  flip->Subscribe();
  view_->SetFaceDown(false);
  world_.Frames(4, 0.05);
  EXPECT_NEAR(Yaw(card_->GetTransform(), true), -90, 0.01);
  EXPECT_NEAR(std::abs(effect_object->GetTransform()->Rotation().w), 1, 1e-6) << "untouched";
  world_.Frames(4, 0.05);
  EXPECT_EQ(Shown(), Face(1, 1));
  EXPECT_NEAR(std::abs(card_->GetTransform()->LocalRotation().w), 1, 1e-5);
  flip->Unsubscribe();

  auto spun = GameObject::Create("Spun");
  spun->AddComponent<engine::Image>();
  auto view = spun->AddComponent<CardView>();
  view->face_set = set_;
  spun->AddComponent<SpinEffect>();
  // The tilt in x and z must survive the spin, while y runs from 30 to -90 in four frames and then
  // ends at 0, not back at 30.
  spun->GetTransform()->SetLocalEulerAngles({10, 30, 5});
  view->SetFaceDown(false);
  std::vector<float> ys;
  for (int i = 0; i < 8; ++i) {
    world_.Frame(0.05);
    auto e = spun->GetTransform()->LocalEulerAngles();
    EXPECT_NEAR(e.x, 10, 0.01);
    EXPECT_NEAR(e.z, 5, 0.01);
    ys.push_back(Yaw(spun->GetTransform(), true));
  }
  EXPECT_NEAR(ys[3], -90, 0.01);
  EXPECT_GT(ys[0], -90);
  EXPECT_LT(ys[0], 30);
  EXPECT_NEAR(ys[7], 0, 0.01);
  EXPECT_EQ(view->image->Sprite(), Handle<engine::Object>(Face(1, 1)));
}

TEST_F(CardWorld, ADisabledEffectHearsNoReveal) {
  auto effect = card_->AddComponent<CardRevealEffect>();
  effect->SetEnabled(false);
  view_->SetFaceDown(false);
  // Half a second, longer than a whole 0.4 s turn, so a late one would show.
  world_.Frames(10, 0.05);
  EXPECT_FALSE(view_->FaceDown());
  EXPECT_EQ(Shown(), nullptr) << "the face was never shown";
}

TEST_F(CardWorld, TheDealSlidesFaceDownThenTurnsFaceUp) {
  view_->SetCard(CardSuit::kHearts, CardRank::kKing);
  view_->SetFaceDown(false);
  // Shown by hand, as no effect is attached yet to answer the reveal; the deal then has to put the
  // back over it.
  view_->image->SetSprite(Handle<engine::Object>(Face(3, 13)));
  // Off while the effect is added, so both positions are set before activation starts the deal.
  card_->SetActive(false);
  auto deal = card_->AddComponent<CardDealEffect>();
  deal->start_position = {-5, 0, 0};
  deal->target_position = {5, 2, 0};
  card_->SetActive(true);
  auto t = card_->GetTransform();
  EXPECT_EQ(t->LocalPosition(), (engine::Vector3{-5, 0, 0}));
  EXPECT_TRUE(view_->FaceDown());
  EXPECT_EQ(Shown(), Back());
  world_.Frames(3);
  EXPECT_TRUE(view_->FaceDown()) << "still sliding";
  world_.Frame();
  EXPECT_EQ(t->LocalPosition(), (engine::Vector3{5, 2, 0})) << "0.3 s slide, no snapping";
  EXPECT_FALSE(view_->FaceDown());
  EXPECT_EQ(Shown(), Back()) << "the turn has only begun";
  // Two frames bring the turn edge-on, where the King goes in, and two more lay it flat.
  world_.Frames(2);
  EXPECT_NEAR(Yaw(t), -90, 0.01);
  EXPECT_EQ(Shown(), Face(3, 13));
  world_.Frames(2);
  EXPECT_NEAR(std::abs(t->Rotation().w), 1, 1e-5);

  // A face-up change while the deal effect is attached keeps the old face.
  view_->SetCard(CardSuit::kSpades, CardRank::kTwo);
  world_.Frames(5);
  EXPECT_EQ(Shown(), Face(3, 13));
}

TEST_F(CardWorld, DisablingADealMidSlideLeavesTheCardDownWithNoLateTurn) {
  card_->SetActive(false);
  auto deal = card_->AddComponent<CardDealEffect>();
  deal->target_position = {1, 0, 0};
  card_->SetActive(true);
  world_.Frame();
  // Switched off and on mid-slide: anything the first run left behind would turn the card later or
  // still count as a listener in the checks below.
  deal->SetEnabled(false);
  deal->SetEnabled(true);
  world_.Frame();
  deal->SetEnabled(false);
  world_.Frames(10);
  EXPECT_TRUE(view_->FaceDown());
  EXPECT_EQ(Shown(), Back());
  EXPECT_EQ(view_->revealed.GetListenerCount(), 0);
}

TEST_F(CardWorld, ADealWithoutAFaceSetDoesNotRun) {
  view_->face_set = nullptr;
  card_->SetActive(false);
  auto deal = card_->AddComponent<CardDealEffect>();
  // The start position is still applied; without a set there is neither slide nor turn after it.
  deal->start_position = {3, 0, 0};
  deal->target_position = {9, 0, 0};
  card_->SetActive(true);
  world_.Frames(10);
  EXPECT_EQ(card_->GetTransform()->LocalPosition(), (engine::Vector3{3, 0, 0}));
  EXPECT_TRUE(view_->FaceDown());
}

}  // namespace
}  // namespace ui
