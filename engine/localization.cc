// Language sources, their registration with the running player and term lookup.
#include "engine/localization.h"

#include <algorithm>

namespace engine {
namespace {

// What the manager keeps for the running player.
class LocalizationState : public FrameService {
 public:
  void FrameUpdate() override {}
  // Drops the registrations and the loader but keeps the global source names and the current
  // language.
  void Clear() override {
    sources.clear();
    loader = nullptr;
  }

  // Weak references: registering a source does not keep it alive. Sources() skips dead entries
  // without removing them from this list.
  std::vector<rt::WeakRef<LanguageSource>> sources;
  std::vector<std::string> global_names{LocalizationManager::kDefaultGlobalSource};
  LocalizationManager::SourceLoader loader;
  std::string language = "en";
};

LocalizationState& State() { return Player::Require().Service<LocalizationState>(); }

}  // namespace

void LanguageSource::SetTerm(const std::string& term, const std::string& language,
                             std::string text) {
  terms_[term][language] = std::move(text);
}

std::string LanguageSource::GetTerm(const std::string& term, const std::string& language) const {
  auto t = terms_.find(term);
  if (t == terms_.end()) return "";
  auto l = t->second.find(language);
  return l == t->second.end() ? "" : l->second;
}

// Tells a term stored with an empty text from an unknown one, which GetTerm cannot.
bool LanguageSource::HasTerm(const std::string& term, const std::string& language) const {
  auto t = terms_.find(term);
  return t != terms_.end() && t->second.contains(language);
}

// The copy gets its own term table, so a later SetTerm on one does not show in the other. The copy
// is not registered here; that takes its own AddSource call.
rt::Ref<Component> LanguageSource::Clone() const {
  auto copy = rt::MakeRef<LanguageSource>();
  copy->is_global = is_global;
  copy->terms_ = terms_;
  return copy;
}

std::vector<Handle<LanguageSource>> LocalizationManager::Sources() {
  std::vector<Handle<LanguageSource>> live;
  for (auto& weak : State().sources) {
    if (auto s = weak.Lock(); IsAlive(s.get())) live.emplace_back(s);
  }
  return live;
}

bool LocalizationManager::HasSource(const Handle<LanguageSource>& source) {
  auto live = Sources();
  return source && std::find(live.begin(), live.end(), source) != live.end();
}

void LocalizationManager::AddSource(const Handle<LanguageSource>& source) {
  if (!source || HasSource(source)) return;
  State().sources.emplace_back(source.Ref());
}

const std::vector<std::string>& LocalizationManager::GlobalSourceNames() {
  return State().global_names;
}

void LocalizationManager::SetGlobalSourceNames(std::vector<std::string> names) {
  State().global_names = std::move(names);
}

void LocalizationManager::SetGlobalSourceLoader(SourceLoader loader) {
  State().loader = std::move(loader);
}

Routine LocalizationManager::RegisterGlobalSources() {
  // A copy, because the routine suspends between names and SetGlobalSourceNames may replace the
  // list meanwhile, which would leave the loop on freed strings.
  std::vector<std::string> names = GlobalSourceNames();
  for (const std::string& name : names) {
    // Read afresh for each name, so a loader set while the routine waits serves the remaining
    // names, and one cleared meanwhile ends the routine there.
    SourceLoader loader = State().loader;
    if (!loader) co_return;
    rt::Ref<rt::Object> routine = loader(name);
    // A nested enumerator: the next name waits until it finished.
    if (routine) co_yield routine;
  }
}

const std::string& LocalizationManager::CurrentLanguage() { return State().language; }

void LocalizationManager::SetCurrentLanguage(std::string language) {
  State().language = std::move(language);
}

std::string LocalizationManager::GetTranslation(const std::string& term) {
  const std::string& language = CurrentLanguage();
  for (auto& source : Sources()) {
    // HasTerm decides, not the text: a source that holds the term with an empty text ends the
    // search, and later sources are not asked.
    if (source->HasTerm(term, language)) return source->GetTerm(term, language);
  }
  return "";
}

}  // namespace engine
