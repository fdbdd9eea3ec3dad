// The localisation kit's per-object component.
#include "engine/localize.h"

#include "engine/game_object.h"
#include "engine/localization.h"
#include "engine/ui_widgets.h"

namespace engine {

// Looks up the stored term and writes a non-empty translation to the object's Text; when nothing
// is found, the Text is left as it was, though Translation() becomes empty.
void Localize::SetTerm(std::string term) {
  term_ = std::move(term);
  OnLocalize();
}

void Localize::OnLocalize() {
  ++localizations_;
  translation_ = term_.empty() ? std::string() : LocalizationManager::GetTranslation(term_);
  if (translation_.empty()) return;
  if (auto text = GetComponent<Text>()) text->SetText(translation_);
}

}  // namespace engine
