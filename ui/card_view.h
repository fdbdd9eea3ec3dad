// Playing cards on screen: a view that shows one of 52 faces or the back, and the face set the
// views share. A view never puts a newly revealed face up itself: turning face up (or changing
// the card of a face-up view) raises its revealed event, and a reveal effect on the same object
// animates the turn and sets the face half-way (ui/card_reveal_effects.h).
//
//   view->face_set = set;  view->image = image;
//   view->SetCard(CardSuit::kHearts, CardRank::kQueen);   // face down: the back stays
//   view->SetFaceDown(false);                              // revealed(hearts, queen, sprite)
//
// A card without a face (suit and rank outside the set) resolves to the set's back entry, whose
// suit and rank are the no-card sentinel (0, 0): a view given a bad card never claims to be a
// real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"
#include "runtime/object.h"

namespace ui {

// Suits and ranks keep the numbers the face set is laid out for; 0 is "no card".
enum class CardSuit : int32_t { kNone = 0, kClubs = 1, kDiamonds = 2, kHearts = 3, kSpades = 4 };
enum class CardRank : int32_t {
  kNone = 0,
  kAce = 1,
  kTwo,
  kThree,
  kFour,
  kFive,
  kSix,
  kSeven,
  kEight,
  kNine,
  kTen,
  kJack,
  kQueen,
  kKing,
};

// The enumerator's name, or the number for a value without one (as the module's enums print).
std::string CardSuitName(CardSuit suit);
std::string CardRankName(CardRank rank);

// One face of the set. Equal to another entry with the same suit and rank, whatever its sprite.
class CardFaceEntry : public rt::Object {
 public:
  CardFaceEntry() = default;
  CardFaceEntry(CardSuit s, CardRank r, engine::Handle<engine::Sprite> face = nullptr)
      : suit(s), rank(r), sprite(std::move(face)) {}

  CardSuit suit = CardSuit::kNone;
  CardRank rank = CardRank::kNone;
  engine::Handle<engine::Sprite> sprite;

  bool Equals(const rt::Object* other) const override;
  // 637 + 7 x suit + rank, wrapping.
  int32_t GetHashCode() const override;
  // "Queen of Hearts".
  rt::Ref<rt::String> ToString() const override;
  std::string Describe() const;
};

class CardFaceSet : public engine::MonoBehaviour {
 public:
  static constexpr int32_t kRanks = 13;

  // 52 entries, suit by suit (suit 1 ranks 1-13, then suit 2, ...); an entry may be none.
  std::vector<rt::Ref<CardFaceEntry>> faces;
  // The back: the no-card sentinel, whose sprite authoring supplies.
  rt::Ref<CardFaceEntry> back = rt::MakeRef<CardFaceEntry>();

  // faces[(suit - 1) x 13 + (rank - 1)] when that index lies inside the faces (suit and rank are
  // not bounded one by one: (1, 14) is the first face of suit 2), else the back. An empty slot
  // gives none.
  rt::Ref<CardFaceEntry> GetFace(CardSuit suit, CardRank rank) const;
};

using CardRevealedEvent =
    engine::BasicUnityEvent<CardSuit, CardRank, engine::Handle<engine::Sprite>>;

class CardView : public engine::MonoBehaviour {
 public:
  engine::Handle<CardFaceSet> face_set;
  engine::Handle<engine::Image> image;
  CardRevealedEvent revealed;

  // Setting only stores: the picture follows on the next ShowFace or SetCard.
  CardSuit Suit() const { return suit_; }
  void SetSuit(CardSuit suit) { suit_ = suit; }
  CardRank Rank() const { return rank_; }
  void SetRank(CardRank rank) { rank_ = rank; }
  bool FaceDown() const { return face_down_; }

  // Nothing when the state is already down; else ShowBack or ShowFace, then the state is stored
  // (also when ShowFace had no face set to work with).
  void SetFaceDown(bool down);
  // Face down at once; the back sprite when there is a face set.
  void ShowBack();
  // Without a face set nothing changes. A face-down card turns up through the revealed event
  // (the image is left to its listener); a face-up one gets its sprite directly. An empty slot
  // shows the back.
  void ShowFace();
  // Takes the suit and rank of the entry the set resolves (the back's sentinel for a card without
  // a face). A bad card or a face-down view shows the back; a face-up card that changed is
  // revealed again through the event; the same card again does nothing.
  void SetCard(CardSuit suit, CardRank rank);
  // On the image when there is one; none clears it.
  void SetSprite(const engine::Handle<engine::Sprite>& sprite);
  // Takes the own object's image when none is set.
  void BindImage();
  void Awake() override { BindImage(); }

 private:
  CardSuit suit_ = CardSuit::kClubs;
  CardRank rank_ = CardRank::kAce;
  bool face_down_ = true;
};

class CardViewHelpers {
 public:
  // A view without a face set borrows set (one with a face set keeps its own); none is returned
  // unchanged.
  static engine::Handle<CardView> ShowBackWith(const engine::Handle<CardView>& view,
                                               const engine::Handle<CardFaceSet>& set);
  static engine::Handle<CardView> ShowFaceWith(const engine::Handle<CardView>& view,
                                               const engine::Handle<CardFaceSet>& set);
};

}  // namespace ui
