// The interpreter's static side over mcs-built fixtures: the type registry and name resolution,
// interpreted types and their members, type lists with generic substitution, and prepared bodies
// with their operands and source lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interpreter/generic_names.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/opcodes.h"
#include "interpreter/script_members.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_object.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/tests/test_support.h"
#include "modulereader/module.h"
#include "runtime/binding.h"
#include "runtime/exception.h"

namespace interp {
namespace {

using testing::LoadedModule;

class StaticSideTest : public ::testing::Test {
 protected:
  StaticSideTest() : module_(STATIC_FIXTURE) {}
  ScriptRuntime& runtime() { return *module_.runtime; }
  ScriptTypeWrapper* Interpreted(const std::string& name) {
    IScriptType* t = runtime().GetType(name);
    return t ? t->AsInterpreted() : nullptr;
  }
  ScriptMethodWrapper* Method(const std::string& type, const std::string& name) {
    for (IScriptMethod* m : Interpreted(type)->GetMethods(name)) {
      return static_cast<ScriptMethodWrapper*>(m);
    }
    return nullptr;
  }
  bool Cached(const std::string& key) {
    std::vector<std::string> names = runtime().GetTypeNames();
    return std::find(names.begin(), names.end(), key) != names.end();
  }

  LoadedModule module_;
};

TEST_F(StaticSideTest, TypeRegistryResolvesNames) {
  // The same wrapper twice.
  IScriptType* base = runtime().GetType("Fixture.Base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(runtime().GetType("Fixture.Base"), base);
  // A nested interpreted type by '/': registered, and the registered wrapper is found again.
  IScriptType* inner = runtime().GetType("Fixture.Outer/Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->FullName(), "Fixture.Outer/Inner");
  EXPECT_TRUE(Cached("Fixture.Outer/Inner"));
  EXPECT_EQ(runtime().GetType("Fixture.Outer/Inner"), inner);
  EXPECT_EQ(runtime().GetType("Fixture.Outer")->GetNestedType(&runtime(), "Inner"), inner);
  EXPECT_NE(runtime().GetType("Fixture.Outer/Inner/Deepest"), nullptr);
  EXPECT_EQ(runtime().GetType("Fixture.Outer/Missing"), nullptr);
  // A nested native type through '+'.
  IScriptType* native_inner = runtime().GetType("NativeTest.Outer/Inner");
  ASSERT_NE(native_inner, nullptr);
  ASSERT_NE(native_inner->AsNative(), nullptr);
  EXPECT_EQ(native_inner->FullName(), "NativeTest.Outer+Inner");
  // Names that resolve to nothing give none and are not cached.
  EXPECT_EQ(runtime().GetType("No.Such.Type"), nullptr);
  EXPECT_FALSE(Cached("No.Such.Type"));
}

TEST_F(StaticSideTest, GenericNativeInstances) {
  const std::string name = "NativeTest.Box`1<System.Int32>";
  IScriptType* box = runtime().GetType(name);
  ASSERT_NE(box, nullptr);
  NativeTypeWrapper* native = box->AsNative();
  ASSERT_NE(native, nullptr);
  ASSERT_EQ(native->GenericArguments().size(), 1u);
  EXPECT_EQ(native->GenericArguments()[0], runtime().GetType(rt::Core().Int32));
  EXPECT_TRUE(Cached(name));
  EXPECT_EQ(runtime().GetType(name), box);
  // An interpreted class argument is ScriptObject on the native side, an interpreted enum the
  // native enum of its name and members, so that native code prints its values by name.
  IScriptType* of_class = runtime().GetType("NativeTest.Box`1<Fixture.Base>");
  ASSERT_NE(of_class, nullptr);
  EXPECT_EQ(of_class->PlatformType()->GenericArguments()[0], ScriptObject::PlatformType());
  IScriptType* of_enum = runtime().GetType("NativeTest.Box`1<Fixture.Colour>");
  ASSERT_NE(of_enum, nullptr);
  const rt::Type* enum_argument = of_enum->PlatformType()->GenericArguments()[0];
  EXPECT_EQ(enum_argument, Interpreted("Fixture.Colour")->BoxType());
  EXPECT_TRUE(enum_argument->IsEnum());
  EXPECT_EQ(enum_argument->FullName(), "Fixture.Colour");
  EXPECT_EQ(enum_argument->EnumUnderlyingType(), rt::Core().Int32);
  // An argument that does not resolve raises the wrapped fault and caches nothing.
  const std::string bad = "NativeTest.Box`1<No.Such>";
  try {
    runtime().GetType(bad);
    ADD_FAILURE() << "no fault";
  } catch (const rt::ManagedException& fault) {
    EXPECT_NE(fault.Object()->MessageUtf8().find(bad), std::string::npos);
    EXPECT_NE(fault.Object()->InnerException(), nullptr);
  }
  EXPECT_FALSE(Cached(bad));
}

TEST_F(StaticSideTest, InterpretedTypesAndTheirPlatformSide) {
  ScriptTypeWrapper* derived = Interpreted("Fixture.Derived");
  ScriptTypeWrapper* base = Interpreted("Fixture.Base");
  // The base is found although it comes later in module order.
  EXPECT_EQ(derived->BaseType(), base);
  EXPECT_EQ(base->BaseType(), nullptr);
  EXPECT_EQ(base->PlatformType(), ScriptObject::PlatformType());
  ScriptTypeWrapper* colour = Interpreted("Fixture.Colour");
  EXPECT_TRUE(colour->IsEnum());
  EXPECT_EQ(colour->PlatformType(), colour->BoxType());
  EXPECT_EQ(colour->PlatformType()->EnumUnderlyingType(), rt::Core().Int32);
  EXPECT_EQ(colour->ReflectionName(), "Fixture.Colour");
  EXPECT_EQ(Interpreted("Fixture.Wide")->PlatformType()->EnumUnderlyingType(), rt::Core().Int64);
  EXPECT_TRUE(Interpreted("Fixture.Point")->IsValueType());
  // Instance tests walk the whole base chain and the interfaces.
  rt::Ref<rt::Object> d = derived->NewInstance();
  EXPECT_TRUE(base->IsInstance(d.get()));
  EXPECT_FALSE(derived->IsInstance(base->NewInstance().get()));
  rt::Ref<rt::Object> stepper = Interpreted("Fixture.Stepper")->NewInstance();
  EXPECT_TRUE(runtime().GetType(rt::Core().IEnumerator)->IsInstance(stepper.get()));
  EXPECT_TRUE(Interpreted("Fixture.Stepper")->ImplementsPlatformType(rt::Core().IEnumerator));
  EXPECT_FALSE(Interpreted("Fixture.Unserved")->ImplementsPlatformType(rt::Core().IEnumerator));
}

TEST_F(StaticSideTest, InterfaceWarnings) {
  auto warned_for = [&](const std::string& name) {
    return std::count_if(
        module_.logger.warnings.begin(), module_.logger.warnings.end(),
        [&](const std::string& w) { return w.find(" " + name + " ") != std::string::npos; });
  };
  EXPECT_EQ(warned_for("Disposer"), 0);
  // IStepper has no factory but extends IEnumerator: accepted, and no warning for the later
  // interface of the same type.
  EXPECT_EQ(warned_for("Stepper"), 0);
  EXPECT_EQ(warned_for("Unserved"), 1);
}

TEST_F(StaticSideTest, NativeBaseClassFailsTheLoad) {
  // A class only the host makes, and an exception class of the module's own (the interpreter does
  // not throw or catch those): both are refused when the module loads, never in the middle of play.
  struct Case {
    const char* fixture;
    const char* type;
    const char* base;
  };
  for (const Case& c : {Case{BAD_BASE_FIXTURE, "Behaviour", "MadeByHost"},
                        Case{BAD_EXCEPTION_FIXTURE, "GameError", "Exception"}}) {
    testing::BindNativeTestTypes();
    testing::RecordingLogger logger;
    ScriptRuntime runtime(&logger);
    EXPECT_THROW(runtime.LoadModule(testing::ReadFile(c.fixture)), rt::ManagedException) << c.type;
    ASSERT_EQ(logger.errors.size(), 1u) << c.type;
    EXPECT_NE(logger.errors[0].find(c.type), std::string::npos) << logger.errors[0];
    EXPECT_NE(logger.errors[0].find(c.base), std::string::npos) << logger.errors[0];
  }
}

TEST_F(StaticSideTest, ClassesDerivedFromAPlainNativeClassStandOnIt) {
  const rt::Type* component = rt::TypeRegistry::Instance().Find("NativeTest.Component");
  for (const char* name : {"Fixture.Part", "Fixture.SubPart"}) {
    ScriptTypeWrapper* part = Interpreted(name);
    ASSERT_NE(part, nullptr) << name;
    EXPECT_EQ(part->NativeBaseType(), component) << name;
    EXPECT_TRUE(part->ImplementsPlatformType(component)) << name;
    // The constructor chain makes the native part; the derived constructor's store reaches it.
    ScriptSlot made =
        part->GetMethod(".ctor", &ScriptTypeList::Empty())->Invoke(module_.context.get(), {}, {});
    rt::Object* object = made.Object();
    ASSERT_NE(object, nullptr) << name;
    auto* native = dynamic_cast<testing::NativeComponent*>(object->NativeBaseInstance());
    ASSERT_NE(native, nullptr) << name;
    EXPECT_EQ(native->id, 7) << name;
    // Native code takes the whole object as the native class and reaches its native part.
    EXPECT_TRUE(component->IsInstanceOfType(object)) << name;
    EXPECT_EQ(rt::Marshal<rt::Ref<testing::NativeComponent>>::From(made.Ref()).get(), native)
        << name;
    EXPECT_TRUE(runtime().GetType(component)->IsInstance(object)) << name;
  }
  // A plain interpreted class stands on nothing.
  EXPECT_EQ(Interpreted("Fixture.Base")->NativeBaseType(), nullptr);
  EXPECT_EQ(Interpreted("Fixture.Base")->NewInstance()->NativeBaseInstance(), nullptr);
}

TEST_F(StaticSideTest, FieldsOfTheSameNameAreDistinct) {
  ScriptTypeWrapper* derived = Interpreted("Fixture.Derived");
  auto* own = static_cast<ScriptFieldWrapper*>(derived->GetField("count"));
  auto* inherited =
      static_cast<ScriptFieldWrapper*>(Interpreted("Fixture.Base")->GetField("count"));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(inherited, nullptr);
  EXPECT_NE(own, inherited);
  EXPECT_NE(own->Slot(), inherited->Slot());
  EXPECT_EQ(derived->InstanceFieldCount(), 2u);
  // Running the constructors stores 1 in the base's field and 2 in the derived one.
  ScriptSlot d = derived->GetMethod(".ctor", &ScriptTypeList::Empty())
                     ->Invoke(module_.context.get(), ScriptSlot(), {});
  EXPECT_EQ(inherited->GetValue(d).Cell().int_value, 1);
  EXPECT_EQ(own->GetValue(d).Cell().int_value, 2);
}

TEST_F(StaticSideTest, MethodLookups) {
  ScriptTypeWrapper* overloads = Interpreted("Fixture.Overloads");
  IScriptType* string_type = runtime().GetType(rt::Core().String);
  IScriptType* object_type = runtime().GetType(rt::Core().Object);
  IScriptType* int_type = runtime().GetType(rt::Core().Int32);
  ScriptTypeList strings{string_type};
  // Ranked lookup: the most specific overload.
  IScriptMethod* best = overloads->GetBestMethod("Take", &strings);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->ParameterTypes()[0], string_type);
  ScriptTypeList objects{object_type};
  EXPECT_EQ(overloads->GetBestMethod("Take", &objects)->ParameterTypes()[0], object_type);
  // Exact lookup compares every parameter: (string, string) finds Exact(string, string), not
  // Pair(object, int) or Exact(object, object).
  ScriptTypeList two_strings{string_type, string_type};
  IScriptMethod* exact = overloads->GetMethod("Exact", &two_strings);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->ParameterTypes()[1], string_type);
  EXPECT_EQ(overloads->GetMethod("Pair", &two_strings), nullptr);
  ScriptTypeList object_int{object_type, int_type};
  EXPECT_NE(overloads->GetMethod("Pair", &object_int), nullptr);
  // An enum parameter takes the enum, not its underlying integer type.
  ScriptTypeList colours{Interpreted("Fixture.Colour")};
  EXPECT_NE(overloads->GetMethod("WithEnum", &colours), nullptr);
  ScriptTypeList ints{int_type};
  EXPECT_EQ(overloads->GetMethod("WithEnum", &ints), nullptr);
  // One wrapper per definition.
  EXPECT_EQ(overloads->GetMethod("Exact", &two_strings), exact);
}

TEST_F(StaticSideTest, TypeListsSubstitutePlaceholders) {
  ScriptMethodWrapper* use_box = Method("Fixture.Generics", "UseBox");
  ScriptMethodWrapper* use_pick = Method("Fixture.Generics", "UsePick");
  const cil::MethodReference* put = nullptr;
  const cil::MethodReference* pick = nullptr;
  for (const cil::Instruction& i : use_box->Definition()->Body()->Instructions()) {
    if (auto* m = std::get_if<const cil::MethodReference*>(&i.operand)) put = *m;
  }
  for (const cil::Instruction& i : use_pick->Definition()->Body()->Instructions()) {
    if (auto* m = std::get_if<const cil::MethodReference*>(&i.operand)) pick = *m;
  }
  ASSERT_NE(put, nullptr);
  ASSERT_NE(pick, nullptr);
  // "!0" of the declaring instance Box<int>.
  ScriptTypeList put_params = ScriptTypeList::FromMethodReference(&runtime(), *put);
  ASSERT_EQ(put_params.Count(), 1u);
  EXPECT_EQ(put_params[0], runtime().GetType(rt::Core().Int32));
  // "!!1" and "!!10" of an instance with eleven arguments are each their own argument.
  ScriptTypeList pick_params = ScriptTypeList::FromMethodReference(&runtime(), *pick);
  ASSERT_EQ(pick_params.Count(), 2u);
  EXPECT_EQ(pick_params[0], runtime().GetType(rt::Core().String));
  EXPECT_EQ(pick_params[1], runtime().GetType(rt::Core().Double));
  ScriptTypeList arguments = ScriptTypeList::FromGenericInstanceMethod(&runtime(), *pick);
  EXPECT_EQ(arguments.Count(), 11u);
  // The native method of the generic instance resolves through the substituted list.
  EXPECT_NE(module_.context->GetMethod(put), nullptr);
  // Platform types are computed once.
  ScriptTypeList list{runtime().GetType(rt::Core().Int32)};
  EXPECT_EQ(list.ToPlatformTypes().size(), 1u);
  list.Add(runtime().GetType(rt::Core().String));
  EXPECT_EQ(list.ToPlatformTypes().size(), 1u);
}

TEST_F(StaticSideTest, GenericMethodsHaveOneWrapperPerInstantiation) {
  ScriptTypeWrapper* owner = Interpreted("Fixture.Generics");
  ScriptMethodWrapper* echo = Method("Fixture.Generics", "Echo");
  ASSERT_NE(echo, nullptr);
  ScriptMethodWrapper* ints = owner->Instantiation(echo, {"System.Int32"});
  ScriptMethodWrapper* texts = owner->Instantiation(echo, {"System.String"});
  EXPECT_EQ(owner->Instantiation(echo, {"System.Int32"}), ints);
  EXPECT_NE(ints, texts);
  // Each signature resolves with its own argument; the definition's stays open.
  EXPECT_EQ(ints->ParameterTypes()[0], runtime().GetType(rt::Core().Int32));
  EXPECT_EQ(texts->ReturnType(), runtime().GetType(rt::Core().String));
  EXPECT_EQ(echo->ParameterTypes()[0], nullptr);
  EXPECT_TRUE(ints->IsInstantiation() && !echo->IsInstantiation());

  std::string deep = "System.Int32";
  for (int i = 0; i < kMaxGenericNesting; ++i) deep = "Fixture.Box`1<" + deep + ">";
  struct Case {
    const char* what;
    ScriptMethodWrapper* method;
    std::vector<std::string> arguments;
  };
  const Case faults[] = {
      {"too many arguments", echo, {"System.Int32", "System.Int32"}},
      {"no arguments", echo, {}},
      {"a method that is not generic", Method("Fixture.Generics", "UseBox"), {"System.Int32"}},
      {"an instantiation", ints, {"System.Int32"}},
      {"an argument nesting too deeply", echo, {deep}},
  };
  for (const Case& c : faults) {
    try {
      owner->Instantiation(c.method, c.arguments);
      ADD_FAILURE() << c.what;
    } catch (const rt::ManagedException& e) {
      EXPECT_EQ(e.Object()->GetType()->FullName(), "System.InvalidOperationException") << c.what;
    }
  }
}

// Every branch target is the record index of the instruction the reader names.
void ExpectTargetsMatch(const ScriptMethodBody& body) {
  std::span<const cil::Instruction> source = body.Definition()->Body()->Instructions();
  for (size_t i = 0; i < source.size(); ++i) {
    const ScriptInstruction& r = body.Instructions()[i];
    if (auto* t = std::get_if<const cil::Instruction*>(&source[i].operand)) {
      EXPECT_EQ(r.branch_target, static_cast<int32_t>((*t)->index)) << r.ToString();
      EXPECT_EQ(body.Instructions()[r.branch_target].offset, static_cast<int32_t>((*t)->offset));
    }
    if (auto* ts = std::get_if<std::vector<const cil::Instruction*>>(&source[i].operand)) {
      ASSERT_EQ(r.switch_targets.size(), ts->size());
      for (size_t k = 0; k < ts->size(); ++k) {
        EXPECT_EQ(r.switch_targets[k], static_cast<int32_t>((*ts)[k]->index));
      }
    }
  }
}

TEST_F(StaticSideTest, PreparedBodies) {
  ScriptMethodBody* branches = Method("Fixture.Bodies", "Branches")->Body();
  ASSERT_NE(branches, nullptr);
  ExpectTargetsMatch(*branches);
  EXPECT_EQ(Method("Fixture.Bodies", "Branches")->Body(), branches);  // prepared once
  ScriptMethodBody* sw = Method("Fixture.Bodies", "Switch")->Body();
  ExpectTargetsMatch(*sw);
  bool has_switch = false;
  for (const ScriptInstruction& r : sw->Instructions()) {
    if (r.code == kSwitch) {
      has_switch = true;
      EXPECT_EQ(r.switch_targets.size(), 3u);
    }
  }
  EXPECT_TRUE(has_switch);
  ScriptMethodBody* guarded = Method("Fixture.Bodies", "Guarded")->Body();
  ExpectTargetsMatch(*guarded);
  ASSERT_EQ(guarded->Clauses().size(), 2u);
  const ScriptHandlerClause& c = guarded->Clauses()[0];
  EXPECT_EQ(c.kind, ScriptHandlerClause::kCatch);
  ASSERT_NE(c.catch_type, nullptr);
  EXPECT_EQ(c.catch_type->FullName(), "System.DivideByZeroException");
  EXPECT_LT(c.try_start, c.try_end);
  EXPECT_EQ(guarded->Clauses()[1].kind, ScriptHandlerClause::kFinally);
  // Operands decoded by kind; source lines from the .mdb.
  ScriptMethodBody* constants = Method("Fixture.Bodies", "Constants")->Body();
  bool saw_minus_128 = false, saw_long = false, saw_single = false, saw_text = false;
  for (const ScriptInstruction& r : constants->Instructions()) {
    if (r.code == kLdc_I4_S && r.int32_operand == -128) saw_minus_128 = true;
    if (r.code == kLdc_I8 && r.int64_operand == 5000000000) saw_long = true;
    if (r.code == kLdc_R4 && r.float32_operand == 1.5f) saw_single = true;
    if (r.code == kLdstr && r.text_operand) saw_text = true;
    if (r.code == kLdloc_0) {
      EXPECT_EQ(r.int32_operand, 0);
    }
  }
  EXPECT_TRUE(saw_minus_128 && saw_long && saw_single && saw_text);
  EXPECT_GT(constants->Instructions().front().line, 0);
  ASSERT_EQ(constants->FirstLines().size(), 1u);
  EXPECT_NE(constants->FirstLines().begin()->first.find("static_fixture.cs"), std::string::npos);
}

TEST(StaticSideNoSymbolsTest, ModuleWithoutSymbolsHasNoLines) {
  LoadedModule module(STATIC_FIXTURE, false);
  IScriptMethod* m = module.runtime->GetType("Fixture.Bodies")->GetMethods("Constants")[0];
  ScriptMethodBody* body = static_cast<ScriptMethodWrapper*>(m)->Body();
  for (const ScriptInstruction& r : body->Instructions()) {
    EXPECT_EQ(r.line, -1);
  }
  EXPECT_TRUE(body->FirstLines().empty());
}

TEST(StaticSidePortablePdbTest, LinesFromAPortablePdb) {
  std::string dir = PORTABLE_PDB_FIXTURES "/";
  testing::RecordingLogger logger;
  ScriptRuntime runtime(&logger);
  std::vector<uint8_t> module = testing::ReadFile(dir + "line.exe");
  if (module.empty()) GTEST_SKIP() << "no Portable PDB fixture at " << dir;
  runtime.LoadModule(module, testing::ReadFile(dir + "line.pdb"));
  ScriptThreadContext context(&runtime);
  IScriptMethod* main = runtime.GetType("Tests")->GetMethods("Main")[0];
  ScriptMethodBody* body = static_cast<ScriptMethodWrapper*>(main)->Body();
  bool any_line = false;
  for (const ScriptInstruction& r : body->Instructions()) any_line |= r.line > 0;
  EXPECT_TRUE(any_line);
  EXPECT_EQ(body->FirstLines().size(), 1u);
}

}  // namespace
}  // namespace interp
