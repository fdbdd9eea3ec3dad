// The card view's turns and the face set's index rule.
#include "ui/card_view.h"

#include "engine/game_object.h"
#include "runtime/string.h"

namespace ui {

// Keeps a card view's suit, rank and face-down state in step with what its image shows. SetCard
// and ShowFace resolve a card to an entry through CardFaceSet::GetFace, then either show the back,
// set the sprite directly or raise the revealed event so that a listener can animate the change.
// The static helpers lend a view a face set before calling the same methods.
std::string CardSuitName(CardSuit suit) {
  switch (suit) {
    case CardSuit::kNone:
      return "None";
    case CardSuit::kClubs:
      return "Clubs";
    case CardSuit::kDiamonds:
      return "Diamonds";
    case CardSuit::kHearts:
      return "Hearts";
    case CardSuit::kSpades:
      return "Spades";
  }
  return std::to_string(static_cast<int32_t>(suit));
}

std::string CardRankName(CardRank rank) {
  static constexpr const char* kNames[] = {"None", "Ace",  "Two",   "Three", "Four",
                                           "Five", "Six",  "Seven", "Eight", "Nine",
                                           "Ten",  "Jack", "Queen", "King"};
  auto value = static_cast<int32_t>(rank);
  // The names are indexed by value, so 12 gives "Queen"; a new rank needs both a name in order and
  // a higher bound.
  if (value >= 0 && value <= 13) return kNames[value];
  return std::to_string(value);
}

// A null or foreign object fails the cast and is left to the base comparison.
bool CardFaceEntry::Equals(const rt::Object* other) const {
  auto* entry = dynamic_cast<const CardFaceEntry*>(other);
  if (!entry) return rt::Object::Equals(other);
  return entry->suit == suit && entry->rank == rank;
}

// Uses just the fields Equals compares, so equal entries hash alike. The Queen of Hearts gives (91
// + 3) * 7 + 12 = 670.
int32_t CardFaceEntry::GetHashCode() const {
  uint32_t hash = (13u * 7u + static_cast<uint32_t>(suit)) * 7u + static_cast<uint32_t>(rank);
  return static_cast<int32_t>(hash);
}

std::string CardFaceEntry::Describe() const {
  return CardRankName(rank) + " of " + CardSuitName(suit);
}

rt::Ref<rt::String> CardFaceEntry::ToString() const { return rt::String::FromUtf8(Describe()); }

rt::Ref<CardFaceEntry> CardFaceSet::GetFace(CardSuit suit, CardRank rank) const {
  // Wrapping 32-bit arithmetic on the enumeration values, as the index rule has it.
  auto index =
      static_cast<int32_t>(static_cast<uint32_t>(suit) * 13u + static_cast<uint32_t>(rank) - 14u);
  // The Queen of Hearts gives 3 * 13 + 12 - 14 = 37, and the last card, (4, 13), gives 51. The
  // sentinel (0, 0) wraps to -14 and so yields the back.
  if (index < 0 || index >= static_cast<int64_t>(faces.size())) return back;
  return faces[static_cast<size_t>(index)];
}

void CardView::ShowBack() {
  // Stored before the face set is checked, so a view without one still counts as face down.
  face_down_ = true;
  if (!face_set) return;
  SetSprite(face_set->back ? face_set->back->sprite : nullptr);
}

void CardView::ShowFace() {
  if (!face_set) return;
  rt::Ref<CardFaceEntry> entry = face_set->GetFace(suit_, rank_);
  if (!entry) {
    ShowBack();
    return;
  }
  bool was_down = face_down_;
  // Cleared before the event is raised, so a listener that reads FaceDown already sees the card as
  // up.
  face_down_ = false;
  if (was_down) {
    revealed.Invoke(suit_, rank_, entry->sprite);
  } else {
    SetSprite(entry->sprite);
  }
}

void CardView::SetFaceDown(bool down) {
  if (down == face_down_) return;
  if (down) {
    ShowBack();
  } else {
    ShowFace();
  }
  face_down_ = down;
}

void CardView::SetCard(CardSuit suit, CardRank rank) {
  if (!face_set) return;
  rt::Ref<CardFaceEntry> entry = face_set->GetFace(suit, rank);
  // An empty slot counts as a card without a face: the back and its sentinel stand in.
  if (!entry) entry = face_set->back;
  if (!entry) {
    ShowBack();
    return;
  }
  // Has to be compared before the new values are stored, or no card would ever count as changed.
  bool changed = entry->suit != suit_ || entry->rank != rank_;
  suit_ = entry->suit;
  rank_ = entry->rank;
  if (entry == face_set->back || face_down_) {
    ShowBack();
    return;
  }
  if (!changed) return;
  revealed.Invoke(suit_, rank_, entry->sprite);
}

void CardView::SetSprite(const engine::Handle<engine::Sprite>& sprite) {
  if (!image) return;
  image->SetSprite(engine::Handle<engine::Object>(sprite));
}

void CardView::BindImage() {
  if (!image) image = GetComponent<engine::Image>();
}

namespace {

// The method to call is a template argument, so both helpers share the null check and the lending
// of the set. A borrowed set stays on the view after the call.
template <void (CardView::*kShow)()>
engine::Handle<CardView> ShowWith(const engine::Handle<CardView>& view,
                                  const engine::Handle<CardFaceSet>& set) {
  if (!view) return view;
  if (!view->face_set && set) view->face_set = set;
  ((*view).*kShow)();
  return view;
}

}  // namespace

engine::Handle<CardView> CardViewHelpers::ShowBackWith(const engine::Handle<CardView>& view,
                                                       const engine::Handle<CardFaceSet>& set) {
  return ShowWith<&CardView::ShowBack>(view, set);
}

engine::Handle<CardView> CardViewHelpers::ShowFaceWith(const engine::Handle<CardView>& view,
                                                       const engine::Handle<CardFaceSet>& set) {
  return ShowWith<&CardView::ShowFace>(view, set);
}

}  // namespace ui
