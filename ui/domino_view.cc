// The domino tile view, its tile set and its reveal effect.
#include "ui/domino_view.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "runtime/string.h"

namespace ui {

using engine::Handle;
using engine::Sprite;

// Shows one domino tile, face or back, and turns it when it is revealed. The tile set finds the
// entry for a pair; the view stores that entry's ends and then either sets a sprite or raises
// revealed; the reveal effect listens to that event and sets the sprite halfway through its turn.
// A view starts face down, and ShowFace and SetTile do nothing until it has a tile set.
std::string DominoEndName(int32_t value) {
  static constexpr const char* kNames[] = {"None",  "Blank", "One",  "Two",
                                           "Three", "Four",  "Five", "Six"};
  // The table starts at -1, hence the + 1: -1 picks "None" and 6 picks "Six". Other values print
  // as digits, so 7 gives "7".
  if (value >= -1 && value <= 6) return kNames[value + 1];
  return std::to_string(value);
}

bool DominoTile::Equals(const rt::Object* other) const {
  auto* tile = dynamic_cast<const DominoTile*>(other);
  if (!tile) return rt::Object::Equals(other);
  return tile->first == first && tile->second == second;
}

int32_t DominoTile::GetHashCode() const {
  // (5, 2) gives (91 + 5) x 7 + 2 = 674. Unsigned arithmetic gives -1 and overflow a defined
  // result: (-1, -1) gives 629.
  uint32_t hash = (13u * 7u + static_cast<uint32_t>(first)) * 7u + static_cast<uint32_t>(second);
  return static_cast<int32_t>(hash);
}

std::string DominoTile::Describe() const {
  return DominoEndName(static_cast<int32_t>(first)) + "-" +
         DominoEndName(static_cast<int32_t>(second));
}

rt::Ref<rt::String> DominoTile::ToString() const { return rt::String::FromUtf8(Describe()); }

std::string DominoTile::NumberText() const {
  return std::to_string(static_cast<int32_t>(first)) + ":" +
         std::to_string(static_cast<int32_t>(second));
}

rt::Ref<DominoTile> DominoTileSet::FindFace(int32_t a, int32_t b) const {
  // Ordering the pair first makes (2, 5) and (5, 2) look for the same entry, authored as 5 then 2.
  int32_t high = std::max(a, b), low = std::min(a, b);
  int32_t found = -1;
  for (const auto& entry : entries) {
    if (entry && static_cast<int32_t>(entry->first) == high &&
        static_cast<int32_t>(entry->second) == low) {
      // The match supplies an index, not the result: if entry 3 matches and its face index is 9,
      // entry 9 is returned.
      found = entry->face_index;
    }
  }
  // With no match found is still -1, which gives the back. The result can be null when the back or
  // the chosen slot is empty, so callers test it.
  if (found < 0 || found >= static_cast<int64_t>(entries.size())) return back;
  return entries[static_cast<size_t>(found)];
}

const std::vector<rt::Ref<DominoTile>>& DominoTileSet::AllTiles() {
  static const std::vector<rt::Ref<DominoTile>> tiles = [] {
    std::vector<rt::Ref<DominoTile>> all;
    for (int32_t i = 0; i <= 6; ++i) {
      // Starting j at i skips mirrored pairs: 7 + 6 + 5 + 4 + 3 + 2 + 1 = 28. The smaller end
      // comes first, the reverse of the order FindFace matches.
      for (int32_t j = i; j <= 6; ++j) {
        all.push_back(
            rt::MakeRef<DominoTile>(static_cast<DominoEndA>(i), static_cast<DominoEndB>(j)));
      }
    }
    return all;
  }();
  return tiles;
}

rt::Ref<DominoTile> DominoTileSet::TileAt(int32_t position) {
  if (position >= 0 && position < kTileCount) return AllTiles()[static_cast<size_t>(position)];
  return rt::MakeRef<DominoTile>(DominoEndA::kNone, DominoEndB::kNone);
}

void DominoView::ShowBack() {
  bool was_down = face_down_;
  face_down_ = true;
  if (tile_set && !was_down) SetSprite(tile_set->back ? tile_set->back->sprite : nullptr);
}

void DominoView::ShowFace() {
  if (!tile_set) return;
  rt::Ref<DominoTile> entry =
      tile_set->FindFace(static_cast<int32_t>(first_), static_cast<int32_t>(second_));
  if (!entry) {
    ShowBack();
    return;
  }
  bool was_down = face_down_;
  face_down_ = false;
  if (was_down) {
    // The sprite goes to the listeners and isn't set here, so an effect can choose the moment.
    // face_down_ is already cleared, so they see the new state.
    revealed.Invoke(first_, second_, entry->sprite);
  } else {
    SetSprite(entry->sprite);
  }
}

void DominoView::SetFaceDown(bool down) {
  if (down) {
    ShowBack();
  } else {
    ShowFace();
  }
  // Stores the request even where ShowFace returned early or fell back to ShowBack.
  face_down_ = down;
}

void DominoView::SetTile(int32_t a, int32_t b) {
  if (!tile_set) return;
  rt::Ref<DominoTile> entry = tile_set->FindFace(a, b);
  if (!entry) entry = tile_set->back;
  if (!entry) {
    ShowBack();
    return;
  }
  // Compared before the ends are overwritten below. The entry's own ends are stored, not a and b,
  // since a face index may lead to another tile.
  bool changed = entry->first != first_ || entry->second != second_;
  first_ = entry->first;
  second_ = entry->second;
  // While face down the new ends are kept without an event; a later ShowFace reveals them.
  if (entry == tile_set->back || face_down_) {
    ShowBack();
    return;
  }
  if (changed) revealed.Invoke(first_, second_, entry->sprite);
}

void DominoView::SetSprite(const Handle<Sprite>& sprite) {
  if (image) image->SetSprite(Handle<engine::Object>(sprite));
}

void DominoView::BindImage() {
  if (!image) image = GetComponent<engine::Image>();
}

const rt::Ref<DominoTile>& DominoViewHelpers::EmptyTile() {
  static const rt::Ref<DominoTile> empty =
      rt::MakeRef<DominoTile>(DominoEndA::kNone, DominoEndB::kNone);
  return empty;
}

Handle<DominoView> DominoViewHelpers::ShowBackWith(const Handle<DominoView>& view,
                                                   const Handle<DominoTileSet>& set) {
  if (!view) return view;
  // A set the view already has wins over the argument.
  if (!view->tile_set && set) view->tile_set = set;
  view->ShowBack();
  return view;
}

Handle<DominoView> DominoViewHelpers::ShowFaceWith(const Handle<DominoView>& view,
                                                   const Handle<DominoTileSet>& set) {
  if (!view) return view;
  if (!view->tile_set && set) view->tile_set = set;
  view->ShowFace();
  return view;
}

void DominoRevealEffect::BindTileView() {
  if (!tile_view) tile_view = GetComponent<DominoView>();
}

void DominoRevealEffect::Subscribe() {
  if (tile_view) tile_view->revealed.AddListener(this, &DominoRevealEffect::HandleRevealed);
}

void DominoRevealEffect::Unsubscribe() {
  if (tile_view) tile_view->revealed.RemoveListener(this, &DominoRevealEffect::HandleRevealed);
}

// The fixed listener target; it calls the virtual method, so a subclass changes the effect without
// subscribing again.
void DominoRevealEffect::HandleRevealed(DominoEndA first, DominoEndB second,
                                        Handle<Sprite> sprite) {
  OnTileRevealed(first, second, std::move(sprite));
}

void DominoRevealEffect::OnTileRevealed(DominoEndA, DominoEndB, Handle<Sprite> sprite) {
  Handle<engine::Transform> transform = GetTransform();
  // The tween may finish after this component is gone, so the callback holds handles and tests
  // them before use.
  Handle<DominoRevealEffect> self(this);
  engine::Tweens::Rotate(transform, {0, -90, 0}, CardRevealEffect::kHalfTurnSeconds)
      ->OnComplete([self, transform, sprite] {
        if (self && self->tile_view) self->tile_view->SetSprite(sprite);
        if (transform)
          engine::Tweens::Rotate(transform, {0, 0, 0}, CardRevealEffect::kHalfTurnSeconds);
      });
}

}  // namespace ui
