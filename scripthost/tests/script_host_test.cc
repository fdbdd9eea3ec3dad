// The script host: loading and reloading the module, its log, the registrations before the
// module's first call, and the argument type lists the bridges look methods up with.
#include "scripthost/script_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "interpreter/delegate_factories.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"
#include "scripthost/script_bindings.h"
#include "scripthost/tests/script_world.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::ScriptWorld;

using ScriptHostTest = ScriptWorld;

// Takes ScriptHost through loading, failure and teardown, using module and symbol files that are
// placed in the content folder under data_. A failed Init leaves the host unloaded with the reason
// in the log, and Init may then be called again; once it has succeeded, further calls change
// nothing. The later tests check what a load registers and how argument arrays become type lists.
// The switches native_load and log_level are static and outlive a test, so each test that changes
// one sets it back.
TEST_F(ScriptHostTest, LoadsTheModuleOnceAndRetriesAfterAFailedRead) {
  ScriptHost* host = ScriptHost::Instance();
  host->Init(kModuleName);
  EXPECT_FALSE(host->IsLoaded());
  EXPECT_EQ(host->ThreadContext(), nullptr);
  EXPECT_TRUE(log_.Contains(host->ModulePath(kModuleName))) << "the error names the path";
  EXPECT_EQ(log_.Count(engine::LogType::kError), 1u);

  // The module is there but its symbol file is not: still not loaded.
  InstallModule();
  // Only the symbol file is removed, so this failure must name the symbol path and not the module
  // path.
  fs::remove(data_ / kContentFolderName / (std::string(kModuleName) + ScriptHost::kSymbolSuffix));
  host->Init(kModuleName);
  EXPECT_FALSE(host->IsLoaded());
  EXPECT_TRUE(log_.Contains(host->SymbolPath(kModuleName)));

  // Both files are back, and the same host object loads them after two failed attempts.
  InstallModule();
  host->Init(kModuleName);
  ASSERT_TRUE(host->IsLoaded());
  ASSERT_NE(host->ThreadContext(), nullptr);
  EXPECT_TRUE(host->ThreadContext()->HandlerBypass());
  // Init also makes its context the current one on the calling thread.
  EXPECT_EQ(interp::ScriptThreadContext::Current(), host->ThreadContext());
  interp::ScriptRuntime* runtime = host->Runtime();
  EXPECT_NE(runtime->GetType("Fixture.Entry"), nullptr);

  // A loaded host ignores the new name: a second load would show as another runtime, a failed one
  // as a log line.
  host->Init("Other");
  EXPECT_EQ(host->Runtime(), runtime) << "a complete Init is not repeated";
}

TEST_F(ScriptHostTest, AModuleTheReaderRejectsIsLoggedWithItsPath) {
  const fs::path folder = data_ / kContentFolderName;
  // Both files can be read, so the failure has to come from the parser and not from a missing
  // file.
  WriteBytes(folder / "game.dll", "MZ not a module");
  WriteBytes(folder / "game.pdb", "nor symbols");
  ScriptHost* host = ScriptHost::Instance();
  host->Init(kModuleName);
  EXPECT_FALSE(host->IsLoaded());
  EXPECT_TRUE(log_.Contains("cannot load " + host->ModulePath(kModuleName)));
}

// A symbol file that is damaged past its header fails the load at once, naming the file, rather
// than a method in the middle of play (which read its record lazily before).
TEST_F(ScriptHostTest, ADamagedSymbolFileFailsTheLoad) {
  InstallModule();
  const fs::path symbols =
      data_ / kContentFolderName / (std::string(kModuleName) + ScriptHost::kSymbolSuffix);
  std::ifstream in(symbols, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is closed before WriteBytes replaces it under the same path.
  in.close();
  // The first method record is moved to the file's last byte: the header still reads well.
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  // Four bytes, lowest first, give the table's offset: 10 02 00 00 in hex would be 0x210. Going
  // through uint8_t keeps bytes of 0x80 and above from turning negative, and the top byte is
  // widened to size_t so that its shift cannot reach the sign bit of an int.
  const size_t table = byte(72) | byte(73) << 8 | byte(74) << 16 | size_t{byte(75)} << 24;
  const uint32_t last = static_cast<uint32_t>(bytes.size() - 1);
  // Overwrites the second four-byte field of the table's first entry, lowest byte first: a last
  // offset of 0x1234 is stored as 34 12 00 00. The record then starts inside the file but has only
  // one byte to read, which gives the truncation error below.
  for (int i = 0; i < 4; ++i) bytes[table + 4 + i] = static_cast<char>(last >> (8 * i));
  WriteBytes(symbols, bytes);
  ScriptHost* host = ScriptHost::Instance();
  host->Init(kModuleName);
  EXPECT_FALSE(host->IsLoaded());
  EXPECT_TRUE(
      log_.Contains("with symbols " + host->SymbolPath(kModuleName) + ": truncated mdb method"));
}

TEST_F(ScriptHostTest, RefusesNativeLoading) {
  // The module is in place, so the load can fail only because native loading was asked for.
  InstallModule();
  ScriptHost::native_load = true;
  ScriptHost::Instance()->Init(kModuleName);
  // Switched back right after Init, before any check, because the static flag would make later
  // tests refuse their module too.
  ScriptHost::native_load = false;
  EXPECT_FALSE(ScriptHost::Instance()->IsLoaded());
  EXPECT_TRUE(log_.Contains("native loading of code modules is not supported"));
}

TEST_F(ScriptHostTest, ClearInstanceGivesANewUnloadedHost) {
  ScriptHost* first = LoadedHost();
  first->ClearInstance();
  ScriptHost* second = ScriptHost::Instance();
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->IsLoaded());
  // The new host starts without a runtime and needs its own Init; nothing of the first load
  // carries over.
  EXPECT_EQ(second->Runtime(), nullptr);
}

TEST_F(ScriptHostTest, WritesErrorsAlwaysAndFiltersWarningsAndInfoByLevel) {
  ScriptHost* host = ScriptHost::Instance();
  struct Case {
    int level;
    size_t errors, warnings, infos;
  };
  // Warnings start at level 2 and infos at level 3. Levels 0 and 1 behave alike and let only
  // errors through.
  for (const Case& c : {Case{0, 1, 0, 0}, Case{1, 1, 0, 0}, Case{2, 1, 1, 0}, Case{3, 1, 1, 1}}) {
    // Clearing first makes the counts belong to this row alone.
    log_.Clear();
    ScriptHost::log_level = c.level;
    host->LogError("e");
    host->LogWarning("w");
    host->LogInfo("i");
    EXPECT_EQ(log_.Count(engine::LogType::kError), c.errors) << c.level;
    EXPECT_EQ(log_.Count(engine::LogType::kWarning), c.warnings) << c.level;
    EXPECT_EQ(log_.Count(engine::LogType::kInfo), c.infos) << c.level;
  }
  ScriptHost::log_level = 0;
}

TEST_F(ScriptHostTest, RegistersTenNativeTypesAndFiftyFiveDelegateTypes) {
  // The types have to be registered before the loop can find them by name.
  RegisterNativeSurface();
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  size_t host_types = 0, delegates = 0;
  std::set<rt::Type*> delegate_types;
  rt::Type* repeated = nullptr;
  for (const HostBinding& row : HostBindings()) {
    rt::Type* type = registry.Find(row.type_name);
    // This check stops the test at an unknown name, since the lines below dereference the type.
    ASSERT_NE(type, nullptr) << row.type_name;
    if (row.kind == HostBinding::kHostType) {
      ++host_types;
      continue;
    }
    ++delegates;
    ASSERT_TRUE(type->IsDelegate()) << row.type_name;
    EXPECT_EQ(type->DelegateInvokeMethod()->ReturnType(), rt::Core().Void) << row.type_name;
    EXPECT_LE(type->DelegateInvokeMethod()->Parameters().size(), 4u) << row.type_name;
    // insert reports false for a type already in the set. The 55 rows give 54 different types, so
    // exactly one row repeats another, and that type is remembered for the replacement check.
    if (!delegate_types.insert(type).second) repeated = type;
  }
  EXPECT_EQ(host_types, 10u);
  EXPECT_EQ(delegates, 55u);
  EXPECT_EQ(delegate_types.size(), 54u);
  ASSERT_NE(repeated, nullptr);

  // Every delegate type gets a factory of its own, and the repeated one is replaced.
  auto earlier = std::make_shared<interp::FuncAdapter>();
  // An adapter is planted for the repeated type before the module loads. Afterwards another one
  // must be found there, which shows that registering replaces an existing factory instead of
  // keeping the first.
  interp::ScriptDelegateFactories::Register(repeated, earlier);
  ScriptHost* host = LoadedHost();
  // The test still holds the planted adapter, so a new one cannot have the same address by chance.
  EXPECT_NE(interp::ScriptDelegateFactories::Find(repeated), earlier.get());
  for (rt::Type* type : delegate_types) {
    EXPECT_NE(interp::ScriptDelegateFactories::Find(type), nullptr) << type->FullName();
  }
  EXPECT_NE(host->Runtime()->GetType(registry.Find("UnityEngine.MonoBehaviour")), nullptr);
}

TEST_F(ScriptHostTest, ParameterTypesKeepNoneArgumentsAndTheCallersArray) {
  ScriptHost* host = LoadedHost();
  interp::ScriptRuntime* runtime = host->Runtime();
  // Three slots, of which the middle one is left null on purpose to stand for a none argument.
  rt::Ref<rt::Array> arguments = rt::Array::New(rt::Core().Object, 3);
  arguments->SetValue(0, rt::String::FromUtf8("x"));
  arguments->SetValue(2, rt::Box(int32_t{4}));

  std::unique_ptr<interp::ScriptTypeList> types = host->GetParameterTypes(*arguments);
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->Count(), 3u);
  EXPECT_EQ((*types)[0], runtime->GetType(rt::Core().String));
  // A none argument has no run-time type, so its place in the list stays null and the positions of
  // the others do not shift.
  EXPECT_EQ((*types)[1], nullptr);
  EXPECT_EQ((*types)[2], runtime->GetType(rt::Core().Int32));
  EXPECT_EQ(arguments->GetValue(1), nullptr) << "the caller's array is not changed";

  interp::ScriptTypeList argument_types = host->GetArgumentTypes(*arguments);
  // This second list treats the same none argument differently: it is typed as Object.
  EXPECT_EQ(argument_types[1], runtime->GetType(rt::Core().Object));
  EXPECT_EQ(arguments->GetValue(1), nullptr);

  // No arguments give an empty list, which is distinct from the null returned for more than nine.
  EXPECT_TRUE(host->GetParameterTypes(*rt::Array::New(rt::Core().Object, 0))->IsEmpty());
  EXPECT_EQ(host->GetParameterTypes(*rt::Array::New(rt::Core().Object, 10)), nullptr);
  EXPECT_TRUE(log_.Contains("more than nine arguments"));
  // The limit of nine applies to GetParameterTypes only; here ten arguments give ten types.
  EXPECT_EQ(host->GetArgumentTypes(*rt::Array::New(rt::Core().Object, 10)).Count(), 10u);
  // An absent list of types counts as an empty one.
  EXPECT_TRUE(host->GetTypeList(nullptr).IsEmpty());
  std::vector<const rt::Type*> listed = {rt::Core().String, rt::Core().Object};
  EXPECT_EQ(host->GetTypeList(&listed)[1], runtime->GetType(rt::Core().Object));
}

}  // namespace
}  // namespace host
