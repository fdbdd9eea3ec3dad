// The framework services driven from a C# module compiled with mcs against the generated native
// surface and loaded by the script host: the audio manager with its preferences across a
// restart, the disk utility below the data folder, the text utility, the object utility and
// the kept generic instantiations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/test_player.h"
#include "framework/audio_manager.h"
#include "framework/object_serializer.h"
#include "interpreter/boxing.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_type_list.h"
#include "interpreter/script_types.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/content_paths.h"
#include "scripthost/script_host.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Calls string-returning methods of one C# module class directly through the interpreter and
// compares the text they give. Each test owns a temporary data folder that holds a copy of the
// module; Start builds a world on that folder and loads the module, and can be called again to act
// as a restart. Call looks up a method, converts its arguments and lets managed exceptions
// through, which the refusal tests catch. Other tests build serialised bytes by hand and pass them
// straight to the reader.
class ServicesScriptTest : public ::testing::Test {
 protected:
  ServicesScriptTest()
      : data_(fs::temp_directory_path() /
              ("framework_script_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // The folder name joins the process id and the test name, so tests running side by side do not
    // share files. Process ids get reused, so leftovers under the same name are cleared first.
    fs::remove_all(data_);
    const fs::path folder = data_ / host::kContentFolderName;
    fs::create_directories(folder);
    const std::string name = host::kModuleName;
    // The module and its symbols are copied under the names the host looks for, and this must be
    // done before Start loads them.
    fs::copy_file(UTILITIES_FIXTURE, folder / (name + host::ScriptHost::kModuleSuffix));
    fs::copy_file(std::string(UTILITIES_FIXTURE) + ".mdb",
                  folder / (name + host::ScriptHost::kSymbolSuffix));
    Start();
  }
  ~ServicesScriptTest() override {
    // The world goes first, then the host, and the folder last, once nothing built on it remains.
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    fs::remove_all(data_);
  }

  // A fresh engine world on the same data folder, with the module loaded again.
  void Start() {
    // Reset explicitly: the assignment below builds the new player before it drops the old one, so
    // without this two worlds would exist at once.
    world_.reset();
    host::ScriptHost::Instance()->ClearInstance();
    world_ = std::make_unique<engine::TestPlayer>(data_.string());
    engine::Resources::Add("Audio/Music/menu", engine::AudioClip::Create("menu", 60000, 1, 1000));
    engine::Resources::Add("Audio/Sounds/click", engine::AudioClip::Create("click", 300, 1, 1000));
    host::ScriptHost::Instance()->Init(host::kModuleName);
    // A failed ASSERT leaves Start but not its caller, so a test goes on after a failed load.
    ASSERT_TRUE(host::ScriptHost::Instance()->IsLoaded());
  }

  // Finds the method by name and by the runtime types of the arguments, so an argument must not be
  // null: its type is read. The method is invoked with an empty instance. A missing method is
  // recorded as a failure and gives "".
  std::string Call(const char* method, std::vector<rt::Ref<rt::Object>> arguments = {}) {
    host::ScriptHost* script = host::ScriptHost::Instance();
    interp::IScriptType* type = script->Runtime()->GetType("FrameworkFixture.Services");
    std::vector<interp::IScriptType*> types;
    std::vector<interp::ScriptSlot> slots;
    for (const auto& a : arguments) {
      types.push_back(script->Runtime()->GetType(a->GetType()));
      slots.push_back(interp::ObjectToSlot(a, a->GetType()));
    }
    interp::ScriptTypeList list(types);
    interp::IScriptMethod* m = type->GetMethod(method, &list);
    // EXPECT with an early return is used because ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_NE(m, nullptr) << method;
    if (!m) return "";
    interp::ScriptSlot result = m->Invoke(script->ThreadContext(), {}, slots, false);
    // A null result or one that is not a string ends up as "(none)", since the cast then gives
    // null.
    auto* text = dynamic_cast<rt::String*>(result.Object());
    return text ? text->ToUtf8() : "(none)";
  }

  fs::path data_;
  engine::MemoryLogSink log_;
  std::unique_ptr<engine::TestPlayer> world_;
};

TEST_F(ServicesScriptTest, TheModulePlaysAudioAndItsPreferencesSurviveARestart) {
  EXPECT_EQ(Call("StartAudio"), "menu,True,0.8,False,False,0.5,True,True");
  auto manager = AudioManager::Instance();
  ASSERT_TRUE(manager->MusicSource());
  world_->Frame(1.0);
  EXPECT_NEAR(manager->MusicSource()->Volume(), 0.25f, 1e-5);  // half way through the fade
  world_->Frames(3, 0.1);
  EXPECT_EQ(Call("ReadAudio"), "0.5,1,False,True,0");  // the stopped sound is cleaned up
  // The world and the host are replaced while the folder stays, so the same text again shows that
  // the preferences were saved and read back.
  Start();
  EXPECT_EQ(Call("ReadAudio"), "0.5,1,False,True,0");
}

TEST_F(ServicesScriptTest, TheModuleUsesTheDiskUtilityBelowTheDataFolder) {
  EXPECT_EQ(Call("Disk"), "hello,6,39,True,0,True,True");
  EXPECT_TRUE(fs::exists(data_ / "saves/values.bin"));
  // Three ways out of the data folder: climbing directly, an absolute path, and going down before
  // climbing. Each must raise the argument fault.
  for (const char* path : {"../escape.txt", "/etc/hostname", "notes/../../escape.txt"}) {
    try {
      Call("SaveOutside", {rt::String::FromUtf8(path)});
      ADD_FAILURE() << path << " was written";
    } catch (const rt::ManagedException& e) {
      EXPECT_TRUE(e.Is(rt::ExceptionKind::kArgument)) << path;
    }
  }
  // The first and third paths both resolve to this one place beside the data folder, so one check
  // covers them.
  EXPECT_FALSE(fs::exists(data_.parent_path() / "escape.txt"));
  try {
    Call("ReadDamaged");
    ADD_FAILURE() << "damaged bytes were read";
  } catch (const rt::ManagedException& e) {
    EXPECT_EQ(e.Object()->GetType()->FullName(),
              "System.Runtime.Serialization.SerializationException");
  }
}

TEST_F(ServicesScriptTest, TheModuleFormatsTextAndCopiesObjects) {
  EXPECT_EQ(Call("Text"),
            "1.5K;1M;-5K;2.5B;1234.5;900150983cd24fb0d6963f7d28e17f72;AceKing;1,234.57;N/A;"
            "Omaha,Seven Card Stud");
  // Builds three levels, Panel over Music over Knob, with the audio source on the middle one. The
  // module is handed just the root's transform.
  auto root = engine::GameObject::Create("Panel");
  auto music = engine::GameObject::Create("Music");
  music->GetTransform()->SetParent(root->GetTransform());
  engine::GameObject::Create("Knob")->GetTransform()->SetParent(music->GetTransform());
  music->AddComponent<engine::AudioSource>();
  EXPECT_EQ(Call("Objects", {root->GetTransform().Ref()}), "1,9,True,True,True,[1.5,\"x\",true]");
}

TEST_F(ServicesScriptTest, TheModulesOwnObjectsBecomeJsonWithTheirPublicFields) {
  // The expected text fixes the details: unset references are written as null instead of being
  // left out, 2.0 keeps its decimal part, and the inner object is written in place under "next".
  EXPECT_EQ(
      Call("Json"),
      R"({"table":"Omaha","name":"north","chips":1500,"ready":false,"bets":[0.5,2.0],)"
      R"("next":{"table":null,"name":"east","chips":0,"ready":true,"bets":null,"next":null}})");
  try {
    // Deep nesting must end in an argument fault rather than in ever deeper recursion.
    Call("JsonDeep");
    ADD_FAILURE() << "a hundred nested seats were written";
  } catch (const rt::ManagedException& e) {
    EXPECT_TRUE(e.Is(rt::ExceptionKind::kArgument));
  }
}

// One module object as the serialiser writes it: its code, class name and fields (name, value).
std::vector<uint8_t> ModuleObject(
    const std::string& class_name,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& fields) {
  // After kind byte 16 come the class name, a 32-bit field count, and each field's name followed
  // by its value. A value brings its own kind byte, so the result of this function can itself be
  // used as a field value.
  std::vector<uint8_t> out = {16};
  // Writes the low byte first: 2 becomes 2, 0, 0, 0.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto name = [&](const std::string& text) {
    // The length counts characters, not bytes, and each character takes two bytes with a zero high
    // half, so this suits plain ASCII names. "ab" becomes 2, 0, 0, 0, 'a', 0, 'b', 0.
    u32(static_cast<uint32_t>(text.size()));
    for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  };
  name(class_name);
  u32(static_cast<uint32_t>(fields.size()));
  for (const auto& [field, value] : fields) {
    name(field);
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

std::vector<uint8_t> Serialized(std::vector<uint8_t> value) {
  // The header stands once before the whole value and not before nested objects, which is why
  // ModuleObject leaves it out.
  value.insert(value.begin(), {'O', 'B', 'S', '1'});
  return value;
}

TEST_F(ServicesScriptTest, TheModulesSerializableClassesSaveAndLoadBack) {
  EXPECT_EQ(Call("Hands"), "5000000000,north,Hearts,2,pass3True,eastTrue,q,True,eastwest,True");
  try {
    Call("SaveSeat");
    ADD_FAILURE() << "a class not marked serializable was saved";
  } catch (const rt::ManagedException& e) {
    EXPECT_TRUE(e.Is(rt::ExceptionKind::kArgument));
  }
  // A refused save must leave no file behind.
  EXPECT_FALSE(fs::exists(data_ / "seat.bin"));

  // Hostile bytes name classes and fields: only the module's serializable classes are made, and
  // a field takes only a value of its own type.
  const std::vector<uint8_t> int32_seven = {7, 7, 0, 0, 0};  // code 7: a 32-bit int
  // Code 9 takes eight bytes of value. This is the width that "chips" accepts; the same number
  // under code 7 is refused below.
  const std::vector<uint8_t> int64_seven = {9, 7, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> none = {0};
  const std::string hand = "FrameworkFixture.Hand";
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    bool loads;
  };
  // The first two cases load, which also shows that fields may be left out: the linked hand names
  // none. The last two claim 65535 fields and a name of 0x7fffffff characters with no bytes behind
  // them.
  const std::vector<Case> cases = {
      {"a field of its type", ModuleObject(hand, {{"chips", int64_seven}}), true},
      {"a link to a hand", ModuleObject(hand, {{"next", ModuleObject(hand, {})}}), true},
      {"a class that does not exist", ModuleObject("FrameworkFixture.Nothing", {}), false},
      {"a class not marked serializable", ModuleObject("FrameworkFixture.Seat", {}), false},
      {"a native class", ModuleObject("System.String", {}), false},
      {"an enumeration", ModuleObject("FrameworkFixture.Suit", {}), false},
      {"a field that does not exist", ModuleObject(hand, {{"x", none}}), false},
      {"a number of another width", ModuleObject(hand, {{"chips", int32_seven}}), false},
      {"a number into a text", ModuleObject(hand, {{"owner", int32_seven}}), false},
      {"none into a number", ModuleObject(hand, {{"chips", none}}), false},
      {"a base class into a link",
       ModuleObject(hand, {{"next", ModuleObject("FrameworkFixture.Stake", {})}}), false},
      {"more fields than bytes", {16, 0, 0, 0, 0, 0xff, 0xff, 0, 0}, false},
      {"a name longer than any", {16, 0xff, 0xff, 0xff, 0x7f}, false},
  };
  for (const Case& c : cases) {
    try {
      rt::Ref<rt::Object> made = ObjectSerializer::Deserialize(Serialized(c.value));
      // Getting here means nothing was thrown, which is right just for the cases marked as
      // loading; the handler below checks the reverse and also the exact fault type.
      EXPECT_TRUE(c.loads) << c.what;
      EXPECT_TRUE(made) << c.what;
    } catch (const rt::ManagedException& e) {
      EXPECT_FALSE(c.loads) << c.what;
      EXPECT_EQ(e.Object()->GetType(), ObjectSerializer::FaultType()) << c.what;
    }
  }
}

TEST_F(ServicesScriptTest, TheKeptGenericTypesServeTheModule) {
  EXPECT_EQ(Call("Generics"), "3,2.5,1,90,True");
}

}  // namespace
}  // namespace fw
