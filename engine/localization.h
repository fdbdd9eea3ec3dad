// The localisation kit of the headless engine: language sources (term tables, one per language
// code) and the manager that registers them and translates terms through the registered sources
// in registration order. Global sources are those the kit registers at start-up: its start-up
// routine runs the global-source loader once per name of its global-source list, each after the
// previous finished.
//
//   auto source = go->AddComponent<engine::LanguageSource>();
//   source->SetTerm("Lobby/Title", "en", "Tables");
//   engine::LocalizationManager::AddSource(source);
//   engine::LocalizationManager::SetCurrentLanguage("en");
//   engine::LocalizationManager::GetTranslation("Lobby/Title");   // "Tables"
//   engine::LocalizationManager::SetGlobalSourceLoader([](const std::string&) { ... routine });
//   host->StartCoroutine(engine::LocalizationManager::RegisterGlobalSources());
//
// The registrations live with the running player. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/player.h"

namespace engine {

class LanguageSource : public MonoBehaviour {
 public:
  bool is_global = false;

  void SetTerm(const std::string& term, const std::string& language, std::string text);
  // Empty when the term or the language is unknown.
  std::string GetTerm(const std::string& term, const std::string& language) const;
  bool HasTerm(const std::string& term, const std::string& language) const;
  rt::Ref<Component> Clone() const override;

 private:
  std::map<std::string, std::map<std::string, std::string>> terms_;
};

class LocalizationManager {
 public:
  // The name the kit gives its own global source.
  static constexpr const char* kDefaultGlobalSource = "I2Languages";

  using SourceLoader = std::function<rt::Ref<rt::Object>(const std::string& name)>;

  // The registered sources, in order; destroyed ones are left out.
  static std::vector<Handle<LanguageSource>> Sources();
  static bool HasSource(const Handle<LanguageSource>& source);
  // A source registered twice stays registered once.
  static void AddSource(const Handle<LanguageSource>& source);
  static const std::vector<std::string>& GlobalSourceNames();
  static void SetGlobalSourceNames(std::vector<std::string> names);
  // The routine (an enumerator) that loads the global source of a name; none loads nothing.
  static void SetGlobalSourceLoader(SourceLoader loader);
  static Routine RegisterGlobalSources();

  static const std::string& CurrentLanguage();
  static void SetCurrentLanguage(std::string language);
  // The first registered source's text for the term in the current language; empty when none
  // has it.
  static std::string GetTranslation(const std::string& term);
};

}  // namespace engine
