// The listeners that put a revealed card face on screen: each sits next to a card view, listens
// to its revealed event while enabled, and turns the card: edge-on in 0.2 s, the face sprite set
// while the card is invisible, then back to flat in 0.2 s (tweens of the engine's tween kit,
// default easing).
//
//   CardRevealEffect     turns its own object's world rotation to (0, -90, 0) and back to 0
//   CardViewFlipEffect   the same on the card view's object, in local rotation
//   SpinEffect           moves only the local Y angle (X and Z stay as the turn found them)
//   CardDealEffect       on every enabling: the card face down at the start position, a 0.3 s
//                        slide to the target position, then the default turn face up; reveals
//                        at other times change nothing while it is attached
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "ui/card_view.h"

namespace ui {

class CardRevealEffect : public engine::MonoBehaviour {
 public:
  static constexpr float kHalfTurnSeconds = 0.2f;

  engine::Handle<CardView> card_view;

  // Takes the own object's card view when none is set (awake and reset).
  virtual void BindCardView();
  // Attaches OnCardRevealed (as overridden) to the view's revealed event (enable).
  virtual void Subscribe();
  virtual void Unsubscribe();
  virtual void OnCardRevealed(CardSuit suit, CardRank rank, engine::Handle<engine::Sprite> sprite);

  void Awake() override { BindCardView(); }
  void OnEnable() override { Subscribe(); }
  void OnDisable() override { Unsubscribe(); }

 protected:
  // The default turn of the own object's world rotation; a second reveal during a turn starts a
  // second pair of tweens.
  void DefaultTurn(engine::Handle<engine::Sprite> sprite);
  void SetViewSprite(const engine::Handle<engine::Sprite>& sprite);

 private:
  void HandleRevealed(CardSuit suit, CardRank rank, engine::Handle<engine::Sprite> sprite);
};

class CardViewFlipEffect : public CardRevealEffect {
 public:
  void OnCardRevealed(CardSuit suit, CardRank rank, engine::Handle<engine::Sprite> sprite) override;
};

class SpinEffect : public CardRevealEffect {
 public:
  void OnCardRevealed(CardSuit suit, CardRank rank, engine::Handle<engine::Sprite> sprite) override;
};

class CardDealEffect : public CardRevealEffect {
 public:
  static constexpr float kSlideSeconds = 0.3f;

  engine::Vector3 start_position;
  engine::Vector3 target_position;

  void OnEnable() override;
  void OnDisable() override;
  // Reveals outside the deal leave the picture alone.
  void OnCardRevealed(CardSuit, CardRank, engine::Handle<engine::Sprite>) override {}

  engine::Routine DealSequence();
  // The end of a slide: the card turns face up through the default turn.
  void CompleteDeal();

 private:
  void ShowBackSprite();

  rt::Ref<engine::Coroutine> deal_;
  // Counts deals: a slide that outlives the deal it belongs to (the effect was disabled, or
  // enabled again since) does not turn the card.
  uint32_t deal_serial_ = 0;
};

}  // namespace ui
