// Tests of the module reader over a fixture compiled by mcs from fixtures/sample.cs.
#include "modulereader/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace cil {
namespace {

// Checks type and method names, token identity, decoded method bodies, constants, attributes and
// source lines against values written out by hand. Most tests share one module, loaded once with
// its symbols by SampleTest and reached through FindType and FindMethod, which turn names into the
// reader's own objects. Those objects are often compared by address, because the reader promises a
// single object for a token. The shared module must get its symbols before a test asks for a body,
// so loading and symbol reading sit together in the suite setup. The opcode table and constant
// decoding are tested without a module.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Walks the type tree with an explicit stack, so nested types are found as well as top-level ones.
// The name has to be in the reader's form, with a slash before a nested name, as in
// "Sample.Box`1/Inner". An unknown name gives null, which several callers dereference without a
// check, so a renamed fixture type can crash a test instead of failing it.
const TypeDefinition* FindType(const Module& module, std::string_view full_name) {
  std::vector<const TypeDefinition*> pending(module.Types().begin(), module.Types().end());
  while (!pending.empty()) {
    const TypeDefinition* t = pending.back();
    pending.pop_back();
    if (t->FullName() == full_name) return t;
    for (const TypeDefinition* n : t->NestedTypes()) pending.push_back(n);
  }
  return nullptr;
}

// Returns the first method with this name in the order Methods() gives, so overloads can't be told
// apart. The type must not be null; an unknown name gives null.
const MethodDefinition* FindMethod(const TypeDefinition* type, std::string_view name) {
  for (const MethodDefinition* m : type->Methods()) {
    if (m->Name() == name) return m;
  }
  return nullptr;
}

// The 1-based line of the first source line containing `text`.
int LineOf(const std::string& text) {
  // The search stops at the first match in the whole file, so a text that also occurs earlier
  // gives the earlier line. Text that is not found gives -1.
  std::ifstream in(SAMPLE_CS);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find(text) != std::string::npos) return n;
  }
  return -1;
}

// Holds the one module that the tests of this suite share, so they must only read from it.
class SampleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer is released from its owner into a plain static, which makes TearDownTestSuite
    // responsible for deleting it.
    module_ = Module::Read(ReadFile(SAMPLE_DLL)).release();
    // Symbols have to be attached before the first Body() call, since the reader throws
    // std::logic_error afterwards. Doing it here keeps the tests independent of the order they run
    // in.
    module_->ReadSymbols(ReadFile(std::string(SAMPLE_DLL) + ".mdb"));
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  static const TypeDefinition* Deck() { return FindType(*module_, "Sample.Deck"); }
  static Module* module_;
};

Module* SampleTest::module_ = nullptr;

// Code values count the assigned opcodes without gaps, while encodings keep the gaps. Dup is
// encoded as 0x25, which is 37, but has number 36 because 0x24 is unassigned. Two-byte opcodes
// carry 0xFE in the high byte and so sort after the one-byte ones: Conv_U at 0xE0 is 190 and
// Arglist at 0xFE00 is 191.
TEST(OpCodeTest, DenseNumberingFollowsEncodingOrder) {
  struct Case {
    Code code;
    int number;
    uint16_t encoding;
    std::string_view member;
  };
  const Case cases[] = {
      {Code::kNop, 0, 0x00, "Nop"},
      {Code::kLdargS, 14, 0x0E, "Ldarg_S"},
      {Code::kLdcI4M1, 21, 0x15, "Ldc_I4_M1"},
      {Code::kDup, 36, 0x25, "Dup"},
      {Code::kSwitch, 68, 0x45, "Switch"},
      {Code::kUnbox, 118, 0x79, "Unbox"},
      {Code::kLdelemAny, 160, 0xA3, "Ldelem_Any"},
      {Code::kUnboxAny, 162, 0xA5, "Unbox_Any"},
      {Code::kLeave, 187, 0xDD, "Leave"},
      {Code::kConvU, 190, 0xE0, "Conv_U"},
      {Code::kArglist, 191, 0xFE00, "Arglist"},
      {Code::kLdarg, 199, 0xFE09, "Ldarg"},
      {Code::kConstrained, 211, 0xFE16, "Constrained"},
      {Code::kReadonly, 218, 0xFE1E, "Readonly"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.number) << c.member;
    EXPECT_EQ(Info(c.code).encoding, c.encoding) << c.member;
    EXPECT_EQ(Info(c.code).member, c.member);
  }
  // Strictly rising encodings rule out duplicates and misplaced rows in the table, and the round
  // trip through CodeFromEncoding checks the reverse lookup for each code.
  uint16_t previous = 0;
  for (int i = 0; i < kCodeCount; ++i) {
    Code code = static_cast<Code>(i);
    // The first opcode is encoded as 0, which is not greater than the starting value of previous,
    // so the comparison begins with the second.
    if (i > 0) {
      EXPECT_GT(Info(code).encoding, previous) << Info(code).mnemonic;
    }
    previous = Info(code).encoding;
    EXPECT_EQ(CodeFromEncoding(Info(code).encoding), code);
  }
  // Unassigned encodings must give no code instead of a neighbouring one. 0xFE alone is only the
  // prefix of the two-byte opcodes, and 0xFE08 is a gap among them: Arglist at 0xFE00 is 191, yet
  // Ldarg at 0xFE09 is 199 and not 200.
  EXPECT_FALSE(CodeFromEncoding(0x24));
  EXPECT_FALSE(CodeFromEncoding(0xFE));
  EXPECT_FALSE(CodeFromEncoding(0xFE08));
}

// In these names a backquote gives the number of generic parameters, a slash separates a nested
// type from its parent, !0 is the first parameter of the type, !!0 the first of the method, and &
// marks a by-reference type. Signatures refer to generic parameters by position, so the names T
// and U appear only in GenericParameters().
TEST_F(SampleTest, NamesFollowTheGrammar) {
  ASSERT_NE(Deck(), nullptr);
  EXPECT_EQ(module_->Types()[0]->FullName(), "<Module>");
  const TypeDefinition* box = FindType(*module_, "Sample.Box`1");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Name(), "Box`1");
  ASSERT_EQ(box->NestedTypes().size(), 1u);
  EXPECT_EQ(box->NestedTypes()[0]->FullName(), "Sample.Box`1/Inner");
  EXPECT_EQ(box->NestedTypes()[0]->DeclaringType(), box);
  // The classes the compiler makes for the lambda and the iterator nest in their method's type.
  ASSERT_GE(Deck()->NestedTypes().size(), 2u);
  for (const TypeDefinition* nested : Deck()->NestedTypes()) {
    EXPECT_EQ(nested->FullName(), "Sample.Deck/" + std::string(nested->Name()));
  }

  struct FieldCase {
    std::string_view field;
    std::string_view type;
  };
  for (const FieldCase& c :
       {FieldCase{"Value", "!0"}, FieldCase{"Items", "System.Collections.Generic.List`1<!0>"}}) {
    auto fields = box->Fields();
    auto it = std::find_if(fields.begin(), fields.end(),
                           [&](const FieldDefinition* f) { return f->Name() == c.field; });
    // A missing field has to stop the test here, because the next line dereferences the iterator.
    ASSERT_NE(it, fields.end());
    EXPECT_EQ((*it)->FieldType()->FullName(), c.type);
  }

  struct MethodCase {
    std::string_view method;
    std::string_view full_name;
  };
  const MethodCase methods[] = {
      {"Make",
       "System.Collections.Generic.Dictionary`2<System.String,System.Collections.Generic.List`1<"
       "System.Int32>> Sample.Deck::Make()"},
      {"First", "!!0 Sample.Deck::First(!!0[])"},
      {"Swap", "System.Void Sample.Deck::Swap(System.Int32&,System.Int32&)"},
      {"Adder", "System.Func`2<System.Int32,System.Int32> Sample.Deck::Adder(System.Int32)"},
      {"Instance", "System.Int32 Sample.Deck::Instance(System.Int32,System.String)"},
  };
  for (const MethodCase& c : methods) {
    const MethodDefinition* m = FindMethod(Deck(), c.method);
    ASSERT_NE(m, nullptr) << c.method;
    EXPECT_EQ(m->FullName(), c.full_name);
  }
  const MethodDefinition* convert = FindMethod(box, "Convert");
  EXPECT_EQ(convert->FullName(), "!!0 Sample.Box`1::Convert(!0,!!0)");
  ASSERT_EQ(convert->GenericParameters().size(), 1u);
  EXPECT_EQ(convert->GenericParameters()[0]->Name(), "U");
  EXPECT_EQ(box->GenericParameters()[0]->Name(), "T");

  const TypeDefinition* suit = FindType(*module_, "Sample.Suit");
  // An enum must report itself as a value type too, not only as an enum.
  EXPECT_TRUE(suit->IsEnum());
  EXPECT_TRUE(suit->IsValueType());
  EXPECT_TRUE(FindType(*module_, "Sample.Point")->IsValueType());
  EXPECT_FALSE(Deck()->IsValueType());
  EXPECT_TRUE(FindType(*module_, "Sample.IShape")->IsInterface());
  ASSERT_EQ(box->Interfaces().size(), 1u);
  EXPECT_EQ(box->Interfaces()[0]->FullName(), "Sample.IShape");
  EXPECT_EQ(Deck()->BaseType()->FullName(), "System.Object");
}

// The 64-bit image has a different optional header layout, which moves what follows it. Equal type
// names in equal order show that the metadata was found, and the three handlers of Guarded show
// that method bodies are located as well.
TEST_F(SampleTest, Pe32PlusImagesReadAlike) {
  auto wide = Module::Read(ReadFile(SAMPLE64_DLL));
  ASSERT_EQ(wide->Types().size(), module_->Types().size());
  for (size_t i = 0; i < wide->Types().size(); ++i) {
    EXPECT_EQ(wide->Types()[i]->FullName(), module_->Types()[i]->FullName());
  }
  const MethodBody* body = FindMethod(FindType(*wide, "Sample.Deck"), "Guarded")->Body();
  EXPECT_EQ(body->ExceptionHandlers().size(), 3u);
}

// Resolving a token gives back the very object that navigation gives, for definitions and
// references alike, and a second Body() call returns the first body. Other tests and callers rely
// on this when they compare types, parameters or instructions by address.
TEST_F(SampleTest, OneObjectPerToken) {
  const TypeDefinition* deck = Deck();
  EXPECT_EQ(module_->ResolveType(deck->MetadataToken()), deck);
  const MethodDefinition* classify = FindMethod(deck, "Classify");
  EXPECT_EQ(module_->ResolveMethod(classify->MetadataToken()), classify);
  EXPECT_EQ(classify->Body(), classify->Body());
  EXPECT_EQ(classify->DeclaringType(), deck);
  const Type* object = deck->BaseType();
  EXPECT_EQ(module_->ResolveType(object->As<TypeReference>()->MetadataToken()), object);
}

// A switch operand is decoded to pointers to the target instructions instead of raw branch
// distances. The pointers must lead into the body's own instruction list, which the comparison
// with InstructionAt checks.
TEST_F(SampleTest, SwitchDecodesItsTargets) {
  const MethodBody* body = FindMethod(Deck(), "Classify")->Body();
  ASSERT_NE(body, nullptr);
  auto instructions = body->Instructions();
  auto it = std::find_if(instructions.begin(), instructions.end(),
                         [](const Instruction& i) { return i.code == Code::kSwitch; });
  ASSERT_NE(it, instructions.end());
  const auto& targets = std::get<std::vector<const Instruction*>>(it->operand);
  ASSERT_EQ(targets.size(), 4u);
  // Each case loads its constant: 10, 11, 12, 13.
  for (int i = 0; i < 4; ++i) {
    const Instruction* target = targets[i];
    EXPECT_EQ(body->InstructionAt(target->offset), target);
    // The constants 10 to 13 are above 8, the largest value with an opcode of its own, so they use
    // the short form with a one-byte operand, which the reader widens to int32_t.
    EXPECT_EQ(target->code, Code::kLdcI4S);
    EXPECT_EQ(std::get<int32_t>(target->operand), 10 + i);
  }
}

// Clauses keep their order in the file, where an inner clause precedes the one around it. The two
// catches therefore come first, in the order they are tried, and the finally comes last.
TEST_F(SampleTest, ExceptionClausesHaveOffsetsAndCatchTypes) {
  const MethodBody* body = FindMethod(Deck(), "Guarded")->Body();
  auto handlers = body->ExceptionHandlers();
  ASSERT_EQ(handlers.size(), 3u);
  EXPECT_EQ(handlers[0].type, ExceptionHandlerType::kCatch);
  EXPECT_EQ(handlers[0].catch_type->FullName(), "System.FormatException");
  EXPECT_EQ(handlers[1].type, ExceptionHandlerType::kCatch);
  EXPECT_EQ(handlers[1].catch_type->FullName(), "System.Exception");
  EXPECT_EQ(handlers[2].type, ExceptionHandlerType::kFinally);
  // Only a catch clause names a type, so code that reads catch_type has to allow for null.
  EXPECT_EQ(handlers[2].catch_type, nullptr);
  for (const ExceptionHandler& h : handlers) {
    EXPECT_LT(h.try_start, h.try_end);
    // The end of a range is exclusive, so a handler may start exactly where its try block ends.
    EXPECT_LE(h.try_end, h.handler_start);
    EXPECT_NE(body->InstructionAt(h.try_start), nullptr);
    EXPECT_NE(body->InstructionAt(h.handler_start), nullptr);
  }
  // Both catches guard the same block, which the finally's block encloses.
  EXPECT_EQ(handlers[0].try_start, handlers[1].try_start);
  EXPECT_EQ(handlers[0].try_end, handlers[1].try_end);
  EXPECT_LE(handlers[2].try_start, handlers[0].try_start);
  // The finally also protects the catch handlers, so its try range reaches at least to the end of
  // the second one and not just to the end of the inner try block.
  EXPECT_GE(handlers[2].try_end, handlers[1].handler_end);
  // The handler starts with the store of the caught exception or a pop of it.
  const Instruction* first = body->InstructionAt(handlers[0].handler_start);
  EXPECT_TRUE(first->code == Code::kPop || first->code == Code::kStloc1 ||
              first->code == Code::kStloc0 || first->code == Code::kStlocS)
      << first->ToString();
}

// An instance method receives this as argument 0, although it is not in Parameters(). It has the
// index -1, so ldarg.0 gives the this parameter, ldarg.1 gives Parameters()[0], named a, and
// ldarg.2 would give b. A static method has no such shift.
TEST_F(SampleTest, ArgumentsShiftPastThisInInstanceMethods) {
  const MethodDefinition* method = FindMethod(Deck(), "Instance");
  const MethodBody* body = method->Body();
  ASSERT_NE(body->ThisParameter(), nullptr);
  EXPECT_EQ(body->ThisParameter()->index, -1);
  EXPECT_EQ(body->ThisParameter()->type, Deck());
  std::vector<const Instruction*> loads;
  for (const Instruction& i : body->Instructions()) {
    // Nops are left out so that the positions in loads don't depend on the padding in the compiled
    // code.
    if (i.code != Code::kNop) loads.push_back(&i);
  }
  ASSERT_EQ(loads[0]->code, Code::kLdarg0);
  EXPECT_EQ(body->Argument(*loads[0]), body->ThisParameter());
  ASSERT_EQ(loads[1]->code, Code::kLdarg1);
  const Parameter* a = body->Argument(*loads[1]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->index, 0);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(a->type->FullName(), "System.Int32");
  EXPECT_EQ(method->Parameters()[1].name, "b");

  const MethodBody* swap = FindMethod(Deck(), "Swap")->Body();
  // For a static method ThisParameter() is null and an argument number is used as the parameter
  // index unchanged.
  EXPECT_EQ(swap->ThisParameter(), nullptr);
  auto first = std::find_if(swap->Instructions().begin(), swap->Instructions().end(),
                            [](const Instruction& i) { return i.code != Code::kNop; });
  EXPECT_EQ(swap->Argument(*first)->name, "b");
}

// Each operand kind has its own alternative in the variant, and std::get throws if the alternative
// is wrong, so the opcode is tested before the operand is read.
TEST_F(SampleTest, OperandsDecodeToTheirKinds) {
  const MethodBody* body = FindMethod(Deck(), "Constants")->Body();
  bool saw_s = false, saw_i8 = false, saw_r8 = false, saw_r4 = false;
  for (const Instruction& i : body->Instructions()) {
    // The one-byte operand is signed: the byte 0x80 must become -128, where an unsigned reading
    // would give 128.
    if (i.code == Code::kLdcI4S && std::get<int32_t>(i.operand) == -128) saw_s = true;
    if (i.code == Code::kLdcI8 && std::get<int64_t>(i.operand) == 1234567890123LL) saw_i8 = true;
    // Exact comparison works here because 2.5 and 1.5 have exact binary representations.
    if (i.code == Code::kLdcR8 && std::get<double>(i.operand) == 2.5) saw_r8 = true;
    if (i.code == Code::kLdcR4 && std::get<float>(i.operand) == 1.5f) saw_r4 = true;
  }
  EXPECT_TRUE(saw_s && saw_i8 && saw_r8 && saw_r4);

  const MethodBody* use = FindMethod(Deck(), "UseGeneric")->Body();
  std::vector<const GenericInstanceMethod*> calls;
  for (const Instruction& i : use->Instructions()) {
    if (i.code != Code::kCall && i.code != Code::kCallvirt) continue;
    // As gives null for a call that is not a generic instance, which filters out the ordinary
    // calls in the same body.
    if (auto* g = std::get<const MethodReference*>(i.operand)->As<GenericInstanceMethod>()) {
      calls.push_back(g);
    }
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->Name(), "First");
  EXPECT_EQ(calls[0]->GenericArguments()[0]->FullName(), "System.Int32");
  EXPECT_EQ(calls[0]->Parameters()[0].type->FullName(), "!!0[]");
  // The type arguments follow the method name, but the signature stays in its generic form: the
  // return type is printed as !!0 and not as System.Int32.
  EXPECT_EQ(calls[0]->FullName(), "!!0 Sample.Deck::First<System.Int32>(!!0[])");
  EXPECT_EQ(calls[1]->DeclaringType()->FullName(), "Sample.Box`1<System.String>");
  EXPECT_EQ(calls[1]->ElementMethod().Kind(), MethodKind::kReference);
  EXPECT_EQ(calls[1]->FullName(), "!!0 Sample.Box`1<System.String>::Convert<System.Int32>(!0,!!0)");

  const MethodBody* many = FindMethod(Deck(), "ManyLocals")->Body();
  ASSERT_GE(many->Variables().size(), 10u);
  // Local names are not part of the module's metadata; they come from the symbols attached in
  // SetUpTestSuite.
  EXPECT_EQ(many->Variables()[9].name, "v9");
  // Locals 0 to 3 have store opcodes of their own, so among the ten named locals only v4 to v9 use
  // the short form with an operand. The count of six also requires that each of them is stored
  // that way once.
  int short_forms = 0;
  for (const Instruction& i : many->Instructions()) {
    if (i.code == Code::kStlocS) {
      const LocalVariable* local = std::get<const LocalVariable*>(i.operand);
      EXPECT_EQ(many->Local(i), local);
      // The operand points into Variables() itself, so a local can be compared by address and its
      // index leads back to the same element.
      EXPECT_EQ(&many->Variables()[local->index], local);
      if (local->index < 10) {
        EXPECT_EQ(local->name, "v" + std::to_string(local->index));
        ++short_forms;
      }
    }
  }
  EXPECT_EQ(short_forms, 6);  // v4 to v9
}

TEST_F(SampleTest, StaticArrayInitialiserHasItsBytes) {
  const MethodBody* cctor = FindMethod(Deck(), ".cctor")->Body();
  const FieldReference* data = nullptr;
  for (const Instruction& i : cctor->Instructions()) {
    // A later ldtoken would replace an earlier one, so the check expects the last token loaded in
    // the static constructor to be the field with the array data.
    if (i.code == Code::kLdtoken) data = std::get<const FieldReference*>(i.operand);
  }
  ASSERT_NE(data, nullptr);
  const FieldDefinition* field = data->As<FieldDefinition>();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->HasRva());
  auto bytes = field->InitialValue();
  const int primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};
  // Ten four-byte integers make 40 bytes. The exact size matters, since reading on into the data
  // that follows would still give the right primes.
  ASSERT_EQ(bytes.size(), sizeof primes);
  for (int i = 0; i < 10; ++i) {
    int value =
        bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | bytes[4 * i + 3] << 24;
    EXPECT_EQ(value, primes[i]);
  }
}

TEST_F(SampleTest, EnumMembersHoldTheirConstants) {
  const TypeDefinition* suit = FindType(*module_, "Sample.Suit");
  ASSERT_NE(suit, nullptr);
  std::string members;
  for (const FieldDefinition* f : suit->Fields()) {
    std::optional<ConstantValue> value = f->Constant();
    // Enum members are literal fields and have constants. The storage field is an ordinary
    // instance field, so Constant() must be empty for it.
    if (!f->IsLiteral()) {
      EXPECT_FALSE(value) << f->Name();  // the storage field value__
      continue;
    }
    ASSERT_TRUE(value) << f->Name();
    EXPECT_EQ(value->type, ElementType::kU1);
    // A constant that is not an integer would show up as -1 in the text, so the comparison below
    // fails with a readable difference.
    members += std::string(f->Name()) + "=" + std::to_string(value->Integer().value_or(-1)) + " ";
  }
  EXPECT_EQ(members, "Clubs=0 Diamonds=1 Hearts=2 Spades=3 ");
}

TEST_F(SampleTest, CustomAttributesNameTheirTypes) {
  // Constructors of attributes from another assembly are member references; of the module's
  // own attributes, method definitions.
  const struct {
    const char* type;
    std::vector<std::string> attributes;
  } cases[] = {
      {"Sample.Seats", {"System.FlagsAttribute"}},
      {"Sample.Marked", {"Sample.MarkAttribute", "System.ObsoleteAttribute"}},
      {"Sample.MarkAttribute", {"System.AttributeUsageAttribute"}},
      {"Sample.Suit", {}},
  };
  for (const auto& c : cases) {
    const TypeDefinition* type = FindType(*module_, c.type);
    ASSERT_NE(type, nullptr) << c.type;
    std::vector<std::string> names;
    for (const MethodReference* constructor : type->CustomAttributes()) {
      EXPECT_EQ(constructor->Name(), ".ctor") << c.type;
      names.push_back(constructor->DeclaringType()->FullName());
    }
    // Sorting makes the comparison independent of the order in which the compiler wrote the
    // attributes.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.attributes) << c.type;
  }
}

// The same bytes give different numbers by type: FE FF is 0xFFFE, which is -2 as kI2 and 65534 as
// kU2. The result is an int64_t, so a kU8 with all bits set comes out as -1 and the caller has to
// look at the type to tell them apart. Floating-point and string constants give no integer.
TEST(ConstantValueTest, IntegersExtendByTheirTypesSignedness) {
  struct Case {
    ElementType type;
    std::vector<uint8_t> bytes;
    std::optional<int64_t> integer;
  };
  const Case cases[] = {
      {ElementType::kI1, {0xFF}, -1},
      {ElementType::kU1, {0xFF}, 255},
      {ElementType::kBoolean, {0x01}, 1},
      {ElementType::kI2, {0xFE, 0xFF}, -2},
      {ElementType::kU2, {0xFE, 0xFF}, 0xFFFE},
      {ElementType::kChar, {0x41, 0x00}, 'A'},
      {ElementType::kI4, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
      {ElementType::kU4, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
      {ElementType::kI8, {0, 0, 0, 0, 0, 0, 0, 0x80}, INT64_MIN},
      {ElementType::kU8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {ElementType::kR8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, std::nullopt},
      {ElementType::kString, {0x41, 0x00}, std::nullopt},
  };
  for (const Case& c : cases) {
    ConstantValue value{c.type, c.bytes};
    EXPECT_EQ(value.Integer(), c.integer) << static_cast<int>(c.type);
  }
}

TEST_F(SampleTest, SequencePointsGiveSourceLines) {
  const MethodBody* body = FindMethod(Deck(), "Guarded")->Body();
  ASSERT_FALSE(body->SequencePoints().empty());
  // Only the file name is compared, because the recorded path depends on where the fixture was
  // compiled.
  EXPECT_NE(body->SequencePoints()[0].document->url.find("sample.cs"), std::string::npos);
  std::vector<int> lines;
  for (const Instruction& i : body->Instructions()) {
    // An instruction has a sequence point only where one starts; for the others the pointer is
    // null.
    if (i.sequence_point) lines.push_back(i.sequence_point->start_line);
  }
  // Lines are looked up by their text, so the sample source can grow without changing this test.
  // Each text must occur in Guarded before it occurs anywhere else in the file, as LineOf returns
  // the first match.
  for (const char* text : {"result = int.Parse(s);", "result = -1;", "result = -2;",
                           "result += 100;", "return result;"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), LineOf(text)), lines.end()) << text;
  }
}

TEST_F(SampleTest, AssemblyReferencesCarryTheirIdentity) {
  ASSERT_NE(module_->Assembly(), nullptr);
  EXPECT_EQ(module_->Assembly()->Name(), "modulereader_sample");
  EXPECT_EQ(module_->Name(), "modulereader_sample.dll");
  auto refs = module_->AssemblyReferences();
  ASSERT_FALSE(refs.empty());
  EXPECT_EQ(refs[0]->FullName(),
            "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");
  // A type reference leads to the same assembly object that the module lists, not to an equal
  // copy.
  EXPECT_EQ(Deck()->BaseType()->As<TypeReference>()->Assembly(), refs[0]);
}

}  // namespace
}  // namespace cil
