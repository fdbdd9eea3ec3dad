// The turn animations of the card reveal effects.
#include "ui/card_reveal_effects.h"

#include <functional>

#include "engine/game_object.h"
#include "engine/transform.h"

namespace ui {

using engine::Handle;
using engine::Sprite;
using engine::Tweens;
using engine::Vector3;

// Turns a card view's revealed event into a visible turn of the card. While an effect is enabled,
// the event arrives in HandleRevealed, goes on to the virtual OnCardRevealed, and there starts a
// pair of chained tweens that swap the sprite between them. The deal effect ignores the event and
// drives the turn itself once its slide has ended. Tween callbacks run later, so they hold handles
// and test them before use.
void CardRevealEffect::BindCardView() {
  if (!card_view) card_view = GetComponent<CardView>();
}

void CardRevealEffect::Subscribe() {
  if (card_view) card_view->revealed.AddListener(this, &CardRevealEffect::HandleRevealed);
}

// Removal needs the same object and method pair as Subscribe, and card_view must still be the view
// subscribed to.
void CardRevealEffect::Unsubscribe() {
  if (card_view) card_view->revealed.RemoveListener(this, &CardRevealEffect::HandleRevealed);
}

void CardRevealEffect::HandleRevealed(CardSuit suit, CardRank rank, Handle<Sprite> sprite) {
  OnCardRevealed(suit, rank, std::move(sprite));
}

void CardRevealEffect::OnCardRevealed(CardSuit, CardRank, Handle<Sprite> sprite) {
  DefaultTurn(std::move(sprite));
}

void CardRevealEffect::SetViewSprite(const Handle<Sprite>& sprite) {
  if (card_view) card_view->SetSprite(sprite);
}

// At -90 degrees the card is edge-on, so the sprite changes unseen at 0.2 s and the card is flat
// again at 0.4 s.
void CardRevealEffect::DefaultTurn(Handle<Sprite> sprite) {
  Handle<engine::Transform> transform = GetTransform();
  Handle<CardRevealEffect> self(this);
  Tweens::Rotate(transform, {0, -90, 0}, kHalfTurnSeconds)->OnComplete([self, transform, sprite] {
    if (self) self->SetViewSprite(sprite);
    if (transform) Tweens::Rotate(transform, {0, 0, 0}, kHalfTurnSeconds);
  });
}

void CardViewFlipEffect::OnCardRevealed(CardSuit, CardRank, Handle<Sprite> sprite) {
  if (!card_view) return;
  Handle<engine::Transform> transform = card_view->GetTransform();
  Handle<CardRevealEffect> self(this);
  Tweens::LocalRotate(transform, {0, -90, 0}, kHalfTurnSeconds)
      ->OnComplete([self, transform, sprite] {
        if (self && self->card_view) self->card_view->SetSprite(sprite);
        if (transform) Tweens::LocalRotate(transform, {0, 0, 0}, kHalfTurnSeconds);
      });
}

void SpinEffect::OnCardRevealed(CardSuit, CardRank, Handle<Sprite> sprite) {
  Handle<engine::Transform> transform = GetTransform();
  Vector3 euler = transform->LocalEulerAngles();
  // X and Z are written back from the angles captured at the start. With a starting Y of 30, the
  // first tween runs from 30 to -90 and the second from -90 to 0.
  auto write = [transform, euler](float y) {
    if (transform) transform->SetLocalEulerAngles({euler.x, y, euler.z});
  };
  Handle<CardRevealEffect> self(this);
  auto first = Tweens::To<float>([y = euler.y] { return y; }, write, -90.0f, kHalfTurnSeconds);
  first->SetTarget(transform.Ref());
  first->OnComplete([self, transform, write, sprite] {
    if (self && self->card_view) self->card_view->SetSprite(sprite);
    if (!transform) return;
    Tweens::To<float>([] { return -90.0f; }, write, 0.0f, kHalfTurnSeconds)
        ->SetTarget(transform.Ref());
  });
}

void CardDealEffect::ShowBackSprite() {
  if (!card_view) return;
  Handle<Sprite> back;
  if (card_view->face_set && card_view->face_set->back) back = card_view->face_set->back->sprite;
  card_view->SetSprite(back);
}

void CardDealEffect::OnEnable() {
  Subscribe();
  GetTransform()->SetLocalPosition(start_position);
  // The deal needs the view's face set: to show the back now and to find the face at the end.
  if (!card_view || !card_view->face_set) return;
  // SetFaceDown returns early when the view is already down, as a new view is, so the back sprite
  // has to be set separately.
  card_view->SetFaceDown(true);
  ShowBackSprite();
  deal_ = StartCoroutine(DealSequence());
}

// The slide's completion, not the coroutine, turns the card. Stopping the coroutine leaves the
// tween running, hence the serial: a deal numbered 1, then disabled (2) and enabled again (3),
// finds 1 != 3 and does nothing.
engine::Routine CardDealEffect::DealSequence() {
  uint32_t serial = ++deal_serial_;
  Handle<CardDealEffect> self(this);
  auto slide = Tweens::LocalMove(GetTransform(), target_position, kSlideSeconds);
  slide->OnComplete([self, serial] {
    if (self && self->deal_serial_ == serial && self->IsActiveAndEnabled()) self->CompleteDeal();
  });
  co_yield rt::MakeRef<engine::WaitForSeconds>(slide->Duration(true));
}

void CardDealEffect::CompleteDeal() {
  if (!card_view || !card_view->face_set) return;
  // This raises the revealed event for other listeners; this effect's own handler is empty, so the
  // turn is started below.
  card_view->SetFaceDown(false);
  rt::Ref<CardFaceEntry> entry = card_view->face_set->GetFace(card_view->Suit(), card_view->Rank());
  DefaultTurn(entry ? entry->sprite : nullptr);
}

void CardDealEffect::OnDisable() {
  if (deal_) StopCoroutine(deal_);
  deal_ = nullptr;
  ++deal_serial_;
  if (card_view) {
    card_view->SetFaceDown(true);
    ShowBackSprite();
  }
  Unsubscribe();
}

}  // namespace ui
