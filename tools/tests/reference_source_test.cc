// The reference source compiles with mcs, and C# that uses the registered names compiles
// against it while C# that uses a name the registry lacks does not.
#include "tools/refgen/reference_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/binding.h"
#include "runtime/type.h"

namespace {

namespace fs = std::filesystem;

// Native state behind the probe class: the fields "side" and "object" both bind to side, and
// changed holds the delegate of the Changed event.
struct Square : rt::Object {
  double side = 1;
  rt::Ref<rt::Delegate> changed;
};
struct Corner : rt::Object {};
struct Disposer : rt::Object {};
int32_t square_count = 0;

// Builds an interface method by hand, since no native class stands behind it. The invoker returns
// null; the tests only compile stubs and never call it.
rt::Ref<rt::MethodInfo> Abstract(const char* name, rt::TypeRef result) {
  rt::MethodInfo::Decl decl;
  decl.name = name;
  decl.return_type = std::move(result);
  decl.invoker = [](rt::Object*, std::span<rt::Ref<rt::Object>>) { return rt::Ref<rt::Object>(); };
  return rt::MakeRef<rt::MethodInfo>(std::move(decl));
}

// Registers one of each shape the generator writes.
void RegisterProbeTypes(rt::TypeRegistry& r) {
  // All is registered as -1 over an unsigned type, so the generated C# has to express it as the
  // ulong with every bit set, 18446744073709551615; a plain -1 is not a valid ulong constant.
  r.DefineEnum({.full_name = "Probe.Mode", .assembly = "Probe"}, rt::Core().UInt64,
               {{"None", 0}, {"All", -1}}, true);
  // The values are both ends of the sbyte range, -128 and 127.
  r.DefineEnum({.full_name = "Probe.Sign", .assembly = "Probe"}, rt::Core().SByte,
               {{"Low", -128}, {"High", 127}});
  r.DefineDelegate({.full_name = "Probe.Handler", .assembly = "Probe"}, rt::Core().Boolean,
                   {rt::Core().Int32, rt::Core().String});

  rt::Type* shape = r.Define(
      {.full_name = "Probe.IShape", .assembly = "Probe", .kind = rt::TypeKind::kInterface});
  shape->AddMethod(Abstract("Area", rt::Core().Double));
  // The getter is added as a method first because the property refers to it. The null setter makes
  // Name read-only, which the rejected "s.Name = n" relies on.
  rt::MethodInfo* get_name = shape->AddMethod(Abstract("get_Name", rt::Core().String));
  shape->AddProperty(rt::MakeRef<rt::PropertyInfo>("Name", rt::Core().String, get_name, nullptr));

  // Square binds Area but not Name, although IShape has both, so its stub compiles only if the
  // missing interface member is supplied. The two Grow overloads differ by a ref parameter, and
  // "object" is a C# keyword that must come out as @object.
  rt::ClassBinder<Square>(r, {.full_name = "Probe.Square", .assembly = "Probe"})
      .Implements("Probe.IShape")
      .Constructor<>()
      .Method("Area", [](Square& s) { return s.side * s.side; })
      .Method("Grow", [](Square&, int32_t& by) { ++by; })
      .Method("Grow", [](Square&, int32_t by, int32_t) { return by; })
      .Field("side", &Square::side)
      .Field("object", &Square::side)
      .StaticField("Count", &square_count)
      .Property("Item", [](Square&, int32_t index) { return std::to_string(index); })
      .Event("Changed", &Square::changed, "System.Action")
      .StaticMethod("op_Equality", [](rt::Ref<Square> a, rt::Ref<Square> b) { return a == b; })
      .StaticMethod("op_Inequality", [](rt::Ref<Square> a, rt::Ref<Square> b) { return a != b; })
      .StaticMethod("op_Implicit", [](rt::Ref<Square> a) { return a != nullptr; })
      .GenericMethod("Pick", 1, false, [](std::span<rt::Type* const> arguments) {
        // The native lambda handles a plain object; the overridden parameter and result types
        // carry the type argument into the signature. Given Square, Pick takes and returns Square,
        // so the caller needs no cast.
        rt::Type* type = arguments[0];
        return rt::BindInstanceMethod<Square>(
            "Pick", [](Square&, rt::Ref<rt::Object> value) { return value; },
            {.parameters = {type}, .result = type});
      });
  // The "+" nests Corner inside Square. No constructor is bound, so modules may name the type but
  // not create it.
  rt::ClassBinder<Corner>(r, {.full_name = "Probe.Square+Corner", .assembly = "Probe"});
  rt::ClassBinder<Disposer>(r, {.full_name = "Probe.Disposer", .assembly = "Probe"})
      .Implements("System.IDisposable")
      .Constructor<>();
}

class ReferenceSourceTest : public ::testing::Test {
 protected:
  // Runs once for the suite because the registry instance is shared by its tests.
  static void SetUpTestSuite() { RegisterProbeTypes(rt::TypeRegistry::Instance()); }

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array. Each test gets
    // its own folder.
    char pattern[] = "/tmp/refgen_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    surface_ = dir_ / "Surface.dll";
    Write("Surface.cs", tools::ReferenceSource(rt::TypeRegistry::Instance()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before mcs
    // reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // mcs's exit status for the sources, with its messages kept in the test log.
  int Compile(const std::string& sources, const std::string& out, const std::string& refs) {
    // Warnings 660 and 661 concern == without Equals and GetHashCode overrides, as in Square; 108
    // and 114 concern hidden inherited members.
    std::string command = std::string(MCS_EXECUTABLE) + " -nologo -nowarn:108,114,660,661" +
                          " -target:library -out:" + (dir_ / out).string() + " " + refs + " " +
                          (dir_ / sources).string() + " 1>&2";
    // On POSIX this is a wait status, where exit code 1 reads as 256, so compare it only with
    // zero.
    return std::system(command.c_str());
  }

  int CompileSurface() { return Compile("Surface.cs", "Surface.dll", ""); }
  // The body must be statements that fit in a static void method. CompileSurface has to succeed
  // first, and each call overwrites User.cs.
  int CompileUser(const std::string& body) {
    Write("User.cs", "using Probe;\npublic static class User {\n  public static void Run() {\n" +
                         body + "\n  }\n}\n");
    return Compile("User.cs", "User.dll", "-r:" + surface_.string());
  }

  fs::path dir_;
  fs::path surface_;
};

TEST_F(ReferenceSourceTest, SurfaceCompilesAndServesEveryBoundName) {
  ASSERT_EQ(CompileSurface(), 0);
  EXPECT_EQ(CompileUser(R"(
    Mode m = Mode.All | Mode.None;
    Sign s = Sign.Low;
    Handler h = (n, t) => n > 0 && t != null;
    Square q = new Square();
    IShape shape = q;
    double area = shape.Area() + q.Area();
    string name = shape.Name;
    int by = 1;
    q.Grow(ref by);
    int same = q.Grow(by, 2);
    q.side = q.@object + Square.Count;
    string item = q[3];
    Square picked = q.Pick<Square>(q);
    q.Changed += () => {};
    bool equal = q == picked || q != null;
    if (q) { area += 1; }
    Square.Corner corner = null;
    using (new Disposer() as System.IDisposable) {}
    System.Console.WriteLine("" + m + s + h + area + name + same + item + equal + picked + corner);
  )"),
            0);
}

TEST_F(ReferenceSourceTest, NamesTheRegistryLacksDoNotCompile) {
  // Without the surface every snippet below would fail to compile and the test would pass for the
  // wrong reason.
  ASSERT_EQ(CompileSurface(), 0);
  const char* const unbound[] = {
      "new Square().Perimeter();",                        // no such method
      "new Square().Grow(1);",                            // no such overload
      "new Square().Area(1.0);",                          // no such parameters
      "new Square.Corner();",                             // no constructor bound
      "new Disposer().Dispose();",                        // only the interface has it
      "IShape s = null; string n = s.Name; s.Name = n;",  // read-only
      "Mode m = Mode.Some;",                              // no such value
  };
  for (const char* body : unbound) EXPECT_NE(CompileUser(body), 0) << body;
}

TEST_F(ReferenceSourceTest, RefusesWhatCSharpCannotSay) {
  // The death test registers the float-based enum in a child process, so it never reaches the
  // registry the other tests generate from. Exit code 0 means the error named System.Single, 1
  // another message, and 2 that nothing was thrown.
  EXPECT_EXIT(
      {
        rt::TypeRegistry::Instance().DefineEnum({.full_name = "Probe.Real", .assembly = "Probe"},
                                                rt::Core().Single, {});
        try {
          tools::ReferenceSource(rt::TypeRegistry::Instance());
        } catch (const std::runtime_error& error) {
          std::exit(std::string(error.what()).find("System.Single") != std::string::npos ? 0 : 1);
        }
        std::exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
