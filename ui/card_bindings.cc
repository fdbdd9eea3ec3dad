// Registration of the card and domino views, their sets and reveal effects under their managed
// names.
#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "runtime/binding.h"
#include "ui/bindings.h"
#include "ui/card_reveal_effects.h"
#include "ui/card_view.h"
#include "ui/domino_view.h"

namespace ui {
namespace {

using engine::Handle;
using rt::ClassBinder;
using rt::Ref;

// Publishes the native card and domino types to the script host's type registry, so that module
// code can construct them, reach their fields and call their methods. RegisterCardBindings is the
// one entry point and runs the card half, then the domino half, on the same registry. Both halves
// go from enumerations to data entries, sets, views, static helpers and finally reveal effects.
// The behaviour stays in the native classes: the lambdas only adapt signatures where the native
// side takes or returns handles or plain integers and the managed side uses references or
// enumerations.
constexpr const char* kAssembly = "GameUI";

// Builds the declaration that each binder below starts from. Leaving base out keeps an empty
// TypeRef, as the enumerations, data entries and static helpers do; components name
// UnityEngine.MonoBehaviour, and the specialised card effects name CardRevealEffect.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The strings are the contract with module code, so renaming a native member must leave its string
// alone. Fields are published in lower camel case (face_set becomes faceSet), properties and
// methods with a capital.
void BindCards(rt::TypeRegistry& r) {
  // Each name is paired with the native enumerator, so the number comes from the enum itself:
  // Hearts is published as 3 because kHearts is 3. CardFaceSet::GetFace computes its index from
  // these numbers.
  rt::BindEnum<CardSuit>(r, Class("CardSuit"),
                         {{"None", CardSuit::kNone},
                          {"Clubs", CardSuit::kClubs},
                          {"Diamonds", CardSuit::kDiamonds},
                          {"Hearts", CardSuit::kHearts},
                          {"Spades", CardSuit::kSpades}});
  rt::BindEnum<CardRank>(r, Class("CardRank"),
                         {{"None", CardRank::kNone},
                          {"Ace", CardRank::kAce},
                          {"Two", CardRank::kTwo},
                          {"Three", CardRank::kThree},
                          {"Four", CardRank::kFour},
                          {"Five", CardRank::kFive},
                          {"Six", CardRank::kSix},
                          {"Seven", CardRank::kSeven},
                          {"Eight", CardRank::kEight},
                          {"Nine", CardRank::kNine},
                          {"Ten", CardRank::kTen},
                          {"Jack", CardRank::kJack},
                          {"Queen", CardRank::kQueen},
                          {"King", CardRank::kKing}});
  ClassBinder<CardFaceEntry>(r, Class("CardFaceEntry"))
      .Constructor<>()
      .Constructor([](CardSuit suit, CardRank rank, Ref<engine::Sprite> sprite) {
        // Scripts pass a plain reference while the entry stores a Handle, so the sprite is wrapped
        // before the entry is built.
        return rt::MakeRef<CardFaceEntry>(suit, rank, Handle<engine::Sprite>(sprite));
      })
      .Field("suit", &CardFaceEntry::suit)
      .Field("rank", &CardFaceEntry::rank)
      .Field("sprite", &CardFaceEntry::sprite);
  // GetFace binds directly, without a lambda, because its parameters already are the two
  // enumerations bound above.
  ClassBinder<CardFaceSet>(r, Class("CardFaceSet", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("faces", &CardFaceSet::faces)
      .Field("back", &CardFaceSet::back)
      .Method("GetFace", &CardFaceSet::GetFace);
  // FaceDown has a getter only. Scripts change the state through the methods, which also update
  // the picture or raise the revealed event; a bare setter would let state and picture drift
  // apart.
  ClassBinder<CardView>(r, Class("CardView", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("faceSet", &CardView::face_set)
      .Field("image", &CardView::image)
      .Property("Suit", &CardView::Suit, &CardView::SetSuit)
      .Property("Rank", &CardView::Rank, &CardView::SetRank)
      .Property("FaceDown", &CardView::FaceDown)
      .Method("SetFaceDown", &CardView::SetFaceDown)
      .Method("ShowBack", &CardView::ShowBack)
      .Method("ShowFace", &CardView::ShowFace)
      .Method("SetCard", &CardView::SetCard)
      .Method("SetSprite", [](CardView& v, Ref<engine::Sprite> s) { v.SetSprite(s); })
      .Method("BindImage", &CardView::BindImage);
  // The native helpers return a Handle and the managed signatures a reference, hence the Ref() on
  // each result. Getting the view back lets a script chain further calls on it.
  ClassBinder<CardViewHelpers>(r, Class("CardViewHelpers"))
      .StaticMethod("ShowBackWith",
                    [](Ref<CardView> view, Ref<CardFaceSet> set) {
                      return CardViewHelpers::ShowBackWith(view, set).Ref();
                    })
      .StaticMethod("ShowFaceWith", [](Ref<CardView> view, Ref<CardFaceSet> set) {
        return CardViewHelpers::ShowFaceWith(view, set).Ref();
      });

  // BindCardView is virtual, so a call through this member pointer still reaches an override in a
  // derived effect.
  ClassBinder<CardRevealEffect>(r, Class("CardRevealEffect", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("cardView", &CardRevealEffect::card_view)
      .Method("BindCardView", &CardRevealEffect::BindCardView);
  // The flip and spin effects publish nothing beyond a constructor. They differ from their base in
  // the native override of OnCardRevealed, which the view's event reaches without any binding.
  ClassBinder<CardViewFlipEffect>(r, Class("CardViewFlipEffect", "CardRevealEffect"))
      .Constructor<>();
  ClassBinder<SpinEffect>(r, Class("SpinEffect", "CardRevealEffect")).Constructor<>();
  // Both positions are relative to the parent: the effect applies them with SetLocalPosition and
  // LocalMove.
  ClassBinder<CardDealEffect>(r, Class("CardDealEffect", "CardRevealEffect"))
      .Constructor<>()
      .Field("startPosition", &CardDealEffect::start_position)
      .Field("targetPosition", &CardDealEffect::target_position);
}

void BindDominoes(rt::TypeRegistry& r) {
  // The two domino ends are separate enum types with the same enumerator names, so one generic
  // lambda binds both. The second argument serves only to carry the type: decltype turns it into E
  // and its value is ignored.
  auto ends = [&r](const char* name, auto none) {
    using E = decltype(none);
    rt::BindEnum<E>(r, Class(name),
                    {{"None", E::kNone},
                     {"Blank", E::kBlank},
                     {"One", E::kOne},
                     {"Two", E::kTwo},
                     {"Three", E::kThree},
                     {"Four", E::kFour},
                     {"Five", E::kFive},
                     {"Six", E::kSix}});
  };
  ends("DominoEndA", DominoEndA::kNone);
  ends("DominoEndB", DominoEndB::kNone);
  ClassBinder<DominoTile>(r, Class("DominoTile"))
      .Constructor<>()
      .Field("first", &DominoTile::first)
      .Field("second", &DominoTile::second)
      .Field("extra", &DominoTile::extra)
      .Field("faceIndex", &DominoTile::face_index)
      .Field("sprite", &DominoTile::sprite)
      .Method("NumberText", &DominoTile::NumberText);
  // AllTiles is published with a getter alone, so scripts can read the property but not assign it.
  ClassBinder<DominoTileSet>(r, Class("DominoTileSet", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("entries", &DominoTileSet::entries)
      .Field("back", &DominoTileSet::back)
      .Method("FindFace",
              [](DominoTileSet& s, DominoEndA a, DominoEndB b) {
                // The native lookup works on plain integers, so the typed ends are cast here and
                // the managed signature keeps the two distinct enumerations.
                return s.FindFace(static_cast<int32_t>(a), static_cast<int32_t>(b));
              })
      .StaticProperty("AllTiles", [] { return DominoTileSet::AllTiles(); })
      .StaticMethod("TileAt", &DominoTileSet::TileAt);
  // First, Second and Tag can be written one at a time, while PipSum and FaceDown are read-only.
  ClassBinder<DominoView>(r, Class("DominoView", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("tileSet", &DominoView::tile_set)
      .Field("image", &DominoView::image)
      .Property("First", &DominoView::First, &DominoView::SetFirst)
      .Property("Second", &DominoView::Second, &DominoView::SetSecond)
      .Property("Tag", &DominoView::Tag, &DominoView::SetTag)
      .Property("PipSum", &DominoView::PipSum)
      .Property("FaceDown", &DominoView::FaceDown)
      .Method("SetFaceDown", &DominoView::SetFaceDown)
      .Method("ShowBack", &DominoView::ShowBack)
      .Method("ShowFace", &DominoView::ShowFace)
      .Method("SetTile",
              [](DominoView& v, DominoEndA a, DominoEndB b) {
                // The same cast as in FindFace: SetTile takes integers natively.
                v.SetTile(static_cast<int32_t>(a), static_cast<int32_t>(b));
              })
      .Method("SetSprite", [](DominoView& v, Ref<engine::Sprite> s) { v.SetSprite(s); })
      .Method("BindImage", &DominoView::BindImage);
  ClassBinder<DominoViewHelpers>(r, Class("DominoViewHelpers"))
      .StaticProperty("EmptyTile", [] { return DominoViewHelpers::EmptyTile(); })
      .StaticMethod("ShowBackWith",
                    [](Ref<DominoView> view, Ref<DominoTileSet> set) {
                      return DominoViewHelpers::ShowBackWith(view, set).Ref();
                    })
      .StaticMethod("ShowFaceWith", [](Ref<DominoView> view, Ref<DominoTileSet> set) {
        return DominoViewHelpers::ShowFaceWith(view, set).Ref();
      });
  ClassBinder<DominoRevealEffect>(r, Class("DominoRevealEffect", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("tileView", &DominoRevealEffect::tile_view);
}

}  // namespace

// The engine's types have to be registered before this runs, because the components name
// UnityEngine.MonoBehaviour as their base.
void RegisterCardBindings(rt::TypeRegistry& registry) {
  BindCards(registry);
  BindDominoes(registry);
}

}  // namespace ui
