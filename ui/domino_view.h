// Domino tiles of a double-six set, built like the card views (ui/card_view.h): a tile view, the
// tile set whose entries hold the sprites, and a reveal effect with the default card turn. The
// differences: a tile is an unordered pair (the set finds it whichever way round), the set
// reaches the returned entry through the face index of the matching entry (the last match
// decides), a tile shows its back only when it turns from face up to face down, and turning a
// face-up tile face up again sets its face sprite again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/texture.h"
#include "engine/ui_widgets.h"
#include "runtime/object.h"
#include "ui/card_reveal_effects.h"

namespace ui {

// Pip counts 0-6; -1 is "no tile".
enum class DominoEndA : int32_t { kNone = -1, kBlank, kOne, kTwo, kThree, kFour, kFive, kSix };
enum class DominoEndB : int32_t { kNone = -1, kBlank, kOne, kTwo, kThree, kFour, kFive, kSix };

std::string DominoEndName(int32_t value);

class DominoTile : public rt::Object {
 public:
  DominoTile() = default;
  DominoTile(DominoEndA a, DominoEndB b) : first(a), second(b) {}

  DominoEndA first = DominoEndA::kBlank;
  DominoEndB second = DominoEndB::kBlank;
  int32_t extra = 0;  // kept for the authoring, read by nothing here
  int32_t face_index = 0;
  engine::Handle<engine::Sprite> sprite;

  // Equal to another tile with the same first and second.
  bool Equals(const rt::Object* other) const override;
  int32_t GetHashCode() const override;           // 637 + 7 x first + second, wrapping
  rt::Ref<rt::String> ToString() const override;  // "Five-Two"
  std::string Describe() const;
  std::string NumberText() const;  // "5:2"
};

class DominoTileSet : public engine::MonoBehaviour {
 public:
  static constexpr int32_t kTileCount = 28;

  std::vector<rt::Ref<DominoTile>> entries;
  rt::Ref<DominoTile> back = rt::MakeRef<DominoTile>(DominoEndA::kNone, DominoEndB::kNone);

  // The entry named by the face index of the last entry authored as (larger, smaller); the back
  // when none matches or the index is outside the entries.
  rt::Ref<DominoTile> FindFace(int32_t a, int32_t b) const;

  // The 28 tiles (0,0), (0,1) ... (0,6), (1,1) ... (6,6), made once.
  static const std::vector<rt::Ref<DominoTile>>& AllTiles();
  // AllTiles()[position], or a new (-1, -1) tile outside 0-27.
  static rt::Ref<DominoTile> TileAt(int32_t position);
};

using DominoRevealedEvent =
    engine::BasicUnityEvent<DominoEndA, DominoEndB, engine::Handle<engine::Sprite>>;

class DominoView : public engine::MonoBehaviour {
 public:
  engine::Handle<DominoTileSet> tile_set;
  engine::Handle<engine::Image> image;
  DominoRevealedEvent revealed;

  DominoEndA First() const { return first_; }
  void SetFirst(DominoEndA value) { first_ = value; }
  DominoEndB Second() const { return second_; }
  void SetSecond(DominoEndB value) { second_ = value; }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  int32_t PipSum() const { return static_cast<int32_t>(first_) + static_cast<int32_t>(second_); }
  bool FaceDown() const { return face_down_; }

  // No comparison with the current state: ShowBack or ShowFace, then the state is stored.
  void SetFaceDown(bool down);
  // Face down; the back sprite only when the tile was face up and there is a tile set.
  void ShowBack();
  void ShowFace();
  void SetTile(int32_t a, int32_t b);
  void SetSprite(const engine::Handle<engine::Sprite>& sprite);
  void BindImage();
  void Awake() override { BindImage(); }

 private:
  DominoEndA first_ = DominoEndA::kBlank;
  DominoEndB second_ = DominoEndB::kBlank;
  int32_t tag_ = 0;
  bool face_down_ = true;
};

class DominoViewHelpers {
 public:
  static const rt::Ref<DominoTile>& EmptyTile();
  static engine::Handle<DominoView> ShowBackWith(const engine::Handle<DominoView>& view,
                                                 const engine::Handle<DominoTileSet>& set);
  static engine::Handle<DominoView> ShowFaceWith(const engine::Handle<DominoView>& view,
                                                 const engine::Handle<DominoTileSet>& set);
};

class DominoRevealEffect : public engine::MonoBehaviour {
 public:
  engine::Handle<DominoView> tile_view;

  virtual void BindTileView();
  virtual void Subscribe();
  virtual void Unsubscribe();
  // The default card turn: world rotation to (0, -90, 0), the sprite, back to (0, 0, 0).
  virtual void OnTileRevealed(DominoEndA first, DominoEndB second,
                              engine::Handle<engine::Sprite> sprite);

  void Awake() override { BindTileView(); }
  void OnEnable() override { Subscribe(); }
  void OnDisable() override { Unsubscribe(); }

 private:
  void HandleRevealed(DominoEndA first, DominoEndB second, engine::Handle<engine::Sprite> sprite);
};

}  // namespace ui
