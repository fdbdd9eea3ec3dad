// The keyed registry and the named-object table (build warnings, typed look-ups), the panel
// variants and the drawing-order switch, and the localisation hook.
#include <gtest/gtest.h>

#include "engine/asset_bundle.h"
#include "engine/localization.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/content_updater.h"
#include "ui/keyed_registry.h"
#include "ui/localization_hook.h"
#include "ui/panel_variants.h"
#include "ui/tests/ui_world.h"

namespace ui::testing {
namespace {

using engine::GameObject;

// The key may be empty; the build test uses that to make an entry that has to be skipped.
rt::Ref<KeyedRegistryEntry> Entry(const std::string& key, const std::string& text) {
  auto e = rt::MakeRef<KeyedRegistryEntry>();
  e->key = key;
  e->text = text;
  return e;
}

// The list is taken by value and moved in, so later changes to it must go through the entry, as
// the look-up test does.
rt::Ref<NamedObjectTableEntry> Objects(const std::string& key,
                                       std::vector<rt::Ref<engine::Object>> objects) {
  auto e = rt::MakeRef<NamedObjectTableEntry>();
  e->key = key;
  e->objects = std::move(objects);
  return e;
}

class RegistryTest : public UiWorld {};

TEST_F(RegistryTest, BuildSkipsBadEntriesWithOneWarningEach) {
  auto registry = GameObject::Create("Seats")->AddComponent<KeyedRegistry>();
  // Of the five, the first "dealer" and "player" are kept. The null slot is dropped silently,
  // while the nameless entry and the second "dealer" cost one warning each.
  registry->entries = {Entry("dealer", "first"), nullptr, Entry("", "nameless"),
                       Entry("dealer", "second"), Entry("player", "p")};
  EXPECT_THROW(registry->Get("dealer"), rt::ManagedException);  // not built yet
  world_.Frame();                                               // start-up builds
  EXPECT_EQ(registry->Get("dealer")->text, "first");
  EXPECT_EQ(registry->Keys(), (std::vector<std::string>{"dealer", "player"}));
  EXPECT_THROW(registry->Get("missing"), rt::ManagedException);
  // Entries can also be added after the build; with "dealer" and "player" that makes three values.
  registry->Set("extra", Entry("extra", "x"));
  EXPECT_EQ(registry->Values().size(), 3u);
  auto warnings = sink_.Entries();
  ASSERT_EQ(sink_.Count(engine::LogType::kWarning), 2u);
  // Warnings follow list order: the nameless entry stands at index 2, ahead of the duplicate at
  // index 3.
  EXPECT_EQ(warnings[0].message, std::string("Seats") + kWarnNoKey);
  EXPECT_EQ(warnings[1].message,
            std::string("Seats") + kWarnDuplicateOpen + "dealer" + kWarnDuplicateClose);
}

TEST_F(RegistryTest, NamedObjectTableLookUpsByType) {
  auto table = GameObject::Create("Refs")->AddComponent<NamedObjectTable>();
  auto label_object = GameObject::Create("Label");
  auto text = label_object->AddComponent<engine::Text>();
  auto slider = label_object->AddComponent<engine::Slider>();
  auto gone = GameObject::Create("Gone");
  // Each entry sets up one case: no objects, a component of another type than asked for, a mix of
  // object kinds with one that dies later, and a bare transform.
  table->entries = {Objects("empty", {}), Objects("label", {slider.Ref()}),
                    Objects("mixed", {label_object.Ref(), gone.Ref(), text.Ref()}),
                    Objects("transforms", {label_object->GetTransform().Ref()})};
  table->Build();
  // Destroyed after the build on purpose, so dropping dead references has to happen at look-up
  // time.
  engine::Object::DestroyImmediate(gone);
  EXPECT_EQ(sink_.Count(engine::LogType::kWarning), 1u);  // the empty entry
  sink_.Clear();

  EXPECT_EQ(table->Get<engine::Text>("empty"), nullptr);
  EXPECT_EQ(table->Get<engine::Text>("label"), nullptr);  // a slider
  EXPECT_EQ(table->Get<engine::Slider>("label").get(), slider.get());
  // One error for the empty entry and one for asking a slider to be a Text; the matching Slider
  // look-up adds none.
  EXPECT_EQ(sink_.Count(engine::LogType::kError), 2u);
  sink_.Clear();

  // A component's own object serves the component look-up, but not the plural one.
  EXPECT_EQ(table->GetComponent<engine::Text>("label").get(), text.get());
  EXPECT_TRUE(table->GetAllComponents(LookupType::Of<engine::Text>(), "label").empty());
  // A listed transform does lead to the components on its object, unlike the listed slider above.
  EXPECT_EQ(table->GetAllComponents(LookupType::Of<engine::Text>(), "transforms").size(), 1u);

  auto games = table->GetAll(LookupType::Of<GameObject>(), "mixed");
  // Of the three listed references, label_object matches, gone is destroyed and text is a
  // component rather than a game object, which leaves one.
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].get(), label_object.get());
  EXPECT_EQ(sink_.Count(engine::LogType::kError), 1u);
  // An unknown key gives an empty list, and the check below shows that it adds no warning.
  EXPECT_TRUE(table->GetAll(LookupType::Of<GameObject>(), "unknown").empty());
  EXPECT_EQ(sink_.Count(engine::LogType::kWarning), 0u);

  // The entry's array is read afresh; the entry list is not.
  table->entries[3]->objects.push_back(text.Ref());
  EXPECT_EQ(table->GetAllComponents(LookupType::Of<engine::Text>(), "transforms").size(), 1u);
  table->entries.push_back(Objects("late", {text.Ref()}));
  EXPECT_EQ(table->First("late"), nullptr);
}

TEST_F(RegistryTest, LayerOrderSwitchReordersTheThreeSiblings) {
  auto parent = GameObject::Create("Stack");
  auto a = Child(parent, "first"), b = Child(parent, "second"), c = Child(parent, "third");
  // Reads the children afresh on each call and puts a space after each name, which is why the
  // expected strings end in one.
  auto order = [&] {
    std::string names;
    for (int i = 0; i < 3; ++i) names += parent->GetTransform()->GetChild(i)->Name() + " ";
    return names;
  };
  auto s = parent->AddComponent<LayerOrderSwitch>();
  s->first = a->GetTransform();
  s->second = b->GetTransform();
  s->third = c->GetTransform();
  // Later siblings are drawn over earlier ones, so the front is the last place: "first second
  // third" becomes "first third second".
  s->BringSecondToFront();
  EXPECT_EQ(order(), "first third second ");
  s->BringThirdToFront();
  EXPECT_EQ(order(), "first second third ");
  s->third = nullptr;
  // A completed call would have given "first third second " again; the unchanged order shows that
  // second was not moved.
  s->BringSecondToFront();  // stops at the missing reference
  EXPECT_EQ(order(), "first second third ");
}

TEST_F(RegistryTest, SceneNoticePanelTellsItsReceiversWhichMarkerIsPresent) {
  std::vector<Message> seen;
  // The message log is added after the panel and still hears its first notice, so the notice goes
  // out once the builder's components are in place.
  engine::SceneManager::RegisterBuilder("Table", [&](engine::Scene&) {
    auto go = GameObject::Create("Notice");
    go->AddComponent<SceneNoticePanel>();
    go->AddComponent<MessageLog>()->messages = &seen;
  });
  engine::SceneManager::LoadScene("Table");
  // The notice at wake-up, then the scene message of the load that woke it.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, SceneNoticePanel::kNoticeMessage);
  // No marker exists in the scene yet, so the notice goes out without a sender; further down, with
  // a marker present, the marker is the sender.
  EXPECT_EQ(seen[0].sender, nullptr);
  EXPECT_EQ(seen[1].name, GenericPanelBase::kSceneMessage);

  seen.clear();
  auto marker = GameObject::Create("Marker")->AddComponent<MarkerComponent>();
  auto go = GameObject::Create("Second");
  // Kept inactive while the components are added. Otherwise the panel would wake as soon as it is
  // added and send its notice before the log could hear it.
  go->SetActive(false);
  go->AddComponent<SceneNoticePanel>();
  go->AddComponent<MessageLog>()->messages = &seen;
  go->SetActive(true);
  // No scene is loaded this time, so the wake-up notice stands alone without a scene message after
  // it.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sender.get(), marker.get());
  auto flagged = GameObject::Create("Flagged")->AddComponent<FlaggedPanel>();
  // Nothing here calls the subscription; the panel has made it by the time it has been added.
  EXPECT_TRUE(flagged->SceneLoadedSubscribed());
  EXPECT_TRUE(flagged->flag);
  EXPECT_EQ(flagged->counter, 1);
}

// The localisation bundle as the content update leaves it loaded.
class LanguageHookTest : public UiWorld {
 protected:
  // Builds a bundle holding one prefab with the given document and places it in the bundle manager
  // as already loaded. It may be called repeatedly within a test.
  void Install(const std::string& prefab_document) {
    engine::BundleContents contents;
    contents.name = kLanguageBundle;
    contents.assets = {{kLanguageAsset,
                        engine::AssetBundle::kGameObjectType,
                        {prefab_document.begin(), prefab_document.end()}}};
    auto bytes = engine::WriteBundle(contents);
    auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(bundle);
    // Comes before the manifest and the bundle are set, because the manager's state is static and
    // may still hold those of an earlier Install.
    host::BundleManager::Reset();
    host::BundleManager::SetManifest(rt::MakeRef<engine::AssetBundleManifest>(
        "manifest", std::vector<engine::ManifestEntry>{{kLanguageBundle, contents.hash, {}}}));
    // The bundle goes from memory straight into the loaded table, so no file or download takes
    // part.
    host::BundleManager::LoadedBundles()[kLanguageBundle] = rt::MakeRef<host::LoadedBundle>(bundle);
    GameObject::Create("Bundles")->AddComponent<host::BundleManager>();
    host::BundleManager::SetLogMode(0);
  }
  // The manager's static state would outlast the test. This body runs before the base destructor,
  // while the test world still exists.
  ~LanguageHookTest() override { host::BundleManager::Reset(); }

  void RunRegistration() {
    // The hook has to be in place before the registration coroutine starts, since the sources are
    // loaded through it.
    InstallLanguageSourceHook();
    auto runner = GameObject::Create("Localization")->AddComponent<engine::MonoBehaviour>();
    runner->StartCoroutine(engine::LocalizationManager::RegisterGlobalSources());
    // Registration is a coroutine and needs frames to finish; the callers check its result
    // straight after this.
    world_.Frames(6);
  }
};

TEST_F(LanguageHookTest, TwoGlobalNamesLoadTheSourceTwiceAndRegisterItOnce) {
  // Ties the hook's bundle name to the first bundle the content updater lists; if the two
  // differed, the hook would ask for a bundle the update had not loaded.
  EXPECT_EQ(kLanguageBundle, rt::MakeRef<host::ContentUpdater>()->BundleNames().at(0));
  Install(R"({"LanguageSource": {"Lobby/Title": {"en": "Tables", "de": "Tische"}}})");
  engine::LocalizationManager::SetGlobalSourceNames({kLanguageAsset, "Extra"});
  RunRegistration();
  auto sources = engine::LocalizationManager::Sources();
  // Two names are requested and the installed bundle holds one asset, yet a single source is
  // registered.
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources[0]->is_global);
  // No language has been chosen yet, so the English text answers; after the switch the same key
  // gives the German one.
  EXPECT_EQ(engine::LocalizationManager::GetTranslation("Lobby/Title"), "Tables");
  engine::LocalizationManager::SetCurrentLanguage("de");
  EXPECT_EQ(engine::LocalizationManager::GetTranslation("Lobby/Title"), "Tische");
  // The prefab is an asset: not instantiated, not in the scene.
  EXPECT_FALSE(GameObject::Find(kLanguageAsset));
}

TEST_F(LanguageHookTest, APrefabWithoutALanguageSourceRegistersNothing) {
  // The document is valid but describes no components, so the prefab loads and simply has no
  // language source.
  Install("{}");
  // Drops whatever Install logged, so that the checks below see the registration's own lines.
  sink_.Clear();
  RunRegistration();
  EXPECT_TRUE(engine::LocalizationManager::Sources().empty());
  // Only the bundle manager's own request lines.
  EXPECT_EQ(sink_.Count(engine::LogType::kWarning) + sink_.Count(engine::LogType::kError), 0u);
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  for (auto& e : sink_.Entries()) EXPECT_EQ(e.message.rfind("[BundleManager]", 0), 0u);
}

TEST_F(LanguageHookTest, HostilePrefabDocumentsLoadNothing) {
  // Covers an empty text, an array at the top, a number in place of the source, another component,
  // a number in place of a translation, an array in place of the language map and a document cut
  // off before its closing braces.
  for (const char* document :
       {"", "[]", "{\"LanguageSource\": 3}", "{\"Other\": {}}",
        "{\"LanguageSource\": {\"t\": {\"en\": 5}}}", "{\"LanguageSource\": {\"t\": []}}",
        "{\"LanguageSource\": {\"t\": {\"en\": \"x\"}"}) {
    Install(document);
    RunRegistration();
    EXPECT_TRUE(engine::LocalizationManager::Sources().empty()) << document;
  }
  // The brackets balance, so depth alone has to stop the reader, and it must do so with a log line
  // instead of recursing 100000 levels.
  Install(std::string(100000, '[') + std::string(100000, ']'));
  RunRegistration();
  EXPECT_TRUE(engine::LocalizationManager::Sources().empty());
  EXPECT_TRUE(sink_.Contains("nested too deeply"));
}

}  // namespace
}  // namespace ui::testing
