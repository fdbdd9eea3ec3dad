// The localisation kit's per-object component: it holds a term and shows the term's translation
// in the current language on the text of its object (when it has one), again whenever the term
// changes or it is asked to.
//
//   auto l = title->AddComponent<engine::Localize>();
//   l->SetTerm("Lobby/Title");         // the object's text shows the translation
//   l->OnLocalize();                   // again, after the language changed
#pragma once

#include <string>

#include "engine/component.h"

namespace engine {

class Localize : public MonoBehaviour {
 public:
  const std::string& Term() const { return term_; }
  // Stores the term and localises.
  void SetTerm(std::string term);
  void OnLocalize();
  // What the last localisation found (empty when the term has no translation).
  const std::string& Translation() const { return translation_; }
  int32_t Localizations() const { return localizations_; }

 private:
  std::string term_;
  std::string translation_;
  int32_t localizations_ = 0;
};

}  // namespace engine
