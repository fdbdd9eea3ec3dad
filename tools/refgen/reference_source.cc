// C# stub source of the registry's native surface.
#include "tools/refgen/reference_source.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "runtime/type.h"

namespace tools {
namespace {

constexpr const char* kBody = "{ throw new global::System.NotSupportedException(); }";

const std::set<std::string>& Keywords() {
  static const std::set<std::string> keywords = {
      "abstract", "as",       "base",    "bool",     "break",     "byte",      "case",
      "catch",    "char",     "checked", "class",    "const",     "continue",  "decimal",
      "default",  "delegate", "do",      "double",   "else",      "enum",      "event",
      "explicit", "extern",   "false",   "finally",  "fixed",     "float",     "for",
      "foreach",  "goto",     "if",      "implicit", "in",        "int",       "interface",
      "internal", "is",       "lock",    "long",     "namespace", "new",       "null",
      "object",   "operator", "out",     "override", "params",    "private",   "protected",
      "public",   "readonly", "ref",     "return",   "sbyte",     "sealed",    "short",
      "sizeof",   "static",   "string",  "struct",   "switch",    "this",      "throw",
      "true",     "try",      "typeof",  "uint",     "ulong",     "unchecked", "unsafe",
      "ushort",   "using",    "virtual", "void",     "volatile",  "while"};
  return keywords;
}

std::string Identifier(const std::string& name) {
  return Keywords().count(name) ? "@" + name : name;
}

std::string WithoutArity(const std::string& name) {
  size_t tick = name.find('`');
  return tick == std::string::npos ? name : name.substr(0, tick);
}

// The C# spelling of each operator method the binding layer may register.
const std::map<std::string, std::string>& Operators() {
  static const std::map<std::string, std::string> operators = {{"op_Equality", "=="},
                                                               {"op_Inequality", "!="},
                                                               {"op_Addition", "+"},
                                                               {"op_Subtraction", "-"},
                                                               {"op_Multiply", "*"},
                                                               {"op_Division", "/"},
                                                               {"op_Modulus", "%"},
                                                               {"op_LessThan", "<"},
                                                               {"op_GreaterThan", ">"},
                                                               {"op_LessThanOrEqual", "<="},
                                                               {"op_GreaterThanOrEqual", ">="},
                                                               {"op_UnaryNegation", "-"},
                                                               {"op_UnaryPlus", "+"},
                                                               {"op_LogicalNot", "!"},
                                                               {"op_OnesComplement", "~"},
                                                               {"op_BitwiseAnd", "&"},
                                                               {"op_BitwiseOr", "|"},
                                                               {"op_ExclusiveOr", "^"},
                                                               {"op_Increment", "++"},
                                                               {"op_Decrement", "--"},
                                                               {"op_True", "true"},
                                                               {"op_False", "false"}};
  return operators;
}

std::string EnumUnderlying(rt::Type* underlying) {
  switch (underlying->PrimitiveKind()) {
    case rt::Primitive::kSByte:
      return "sbyte";
    case rt::Primitive::kByte:
      return "byte";
    case rt::Primitive::kInt16:
      return "short";
    case rt::Primitive::kUInt16:
      return "ushort";
    case rt::Primitive::kInt32:
      return "int";
    case rt::Primitive::kUInt32:
      return "uint";
    case rt::Primitive::kInt64:
      return "long";
    case rt::Primitive::kUInt64:
      return "ulong";
    default:
      throw std::runtime_error("enum over " + underlying->FullName() + " has no C# form");
  }
}

std::string EnumLiteral(rt::Type* underlying, uint64_t bits) {
  switch (underlying->PrimitiveKind()) {
    case rt::Primitive::kByte:
    case rt::Primitive::kUInt16:
    case rt::Primitive::kUInt32:
    case rt::Primitive::kUInt64: {
      int bytes = underlying->PrimitiveKind() == rt::Primitive::kByte     ? 1
                  : underlying->PrimitiveKind() == rt::Primitive::kUInt16 ? 2
                  : underlying->PrimitiveKind() == rt::Primitive::kUInt32 ? 4
                                                                          : 8;
      uint64_t mask = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (bytes * 8)) - 1;
      return std::to_string(bits & mask);
    }
    default: {
      int64_t value = static_cast<int64_t>(bits);
      // The most negative long has no positive literal to negate.
      if (value == INT64_MIN) return "unchecked((long)0x8000000000000000)";
      return std::to_string(value);
    }
  }
}

class SourceWriter {
 public:
  explicit SourceWriter(rt::TypeRegistry& registry) : registry_(registry) {}

  std::string Write() {
    MakePlaceholders();
    for (rt::Type* type : registry_.RegisteredTypes()) {
      if (!Emitted(type) || type->DeclaringType()) continue;
      if (type->FullName().find('+') != std::string::npos) {
        throw std::runtime_error(type->FullName() + " is nested in a type that is not registered");
      }
      const std::string& ns = type->Namespace();
      if (ns.empty()) {
        Declare(type, "");
      } else {
        out_ << "namespace " << ns << " {\n";
        Declare(type, "  ");
        out_ << "}\n";
      }
    }
    return out_.str();
  }

 private:
  bool Emitted(rt::Type* type) const {
    return type != placeholder_owner_ && !type->IsGenericParameter() &&
           !IsPlatformAssembly(type->AssemblyName());
  }

  // Generic method definitions carry no signature of their own; instantiating them over these
  // placeholders shows where their type parameters stand.
  void MakePlaceholders() {
    placeholder_owner_ = registry_.Find("ReferenceSourcePlaceholders`4");
    if (!placeholder_owner_) {
      placeholder_owner_ = registry_.DefineGeneric({.full_name = "ReferenceSourcePlaceholders`4"},
                                                   {"T1", "T2", "T3", "T4"}, [](rt::Type&) {});
    }
  }

  std::vector<std::string> PlaceholderNames(size_t arity) const {
    if (arity > placeholder_owner_->GenericArguments().size()) {
      throw std::runtime_error("generic methods take at most four type parameters here");
    }
    if (arity == 1) return {"T"};
    std::vector<std::string> names;
    for (size_t i = 0; i < arity; ++i) names.push_back("T" + std::to_string(i + 1));
    return names;
  }

  std::string Qualified(rt::Type* type) const {
    std::string simple = Identifier(WithoutArity(type->Name()));
    if (rt::Type* outer = type->DeclaringType()) return Qualified(outer) + "." + simple;
    return type->Namespace().empty() ? simple : type->Namespace() + "." + simple;
  }

  std::string TypeName(rt::Type* type) const {
    if (!type || type == rt::Core().Void) return "void";
    if (auto it = generic_names_.find(type); it != generic_names_.end()) return it->second;
    if (type->IsGenericParameter()) return Identifier(type->Name());
    if (type->IsArray()) return TypeName(type->ElementType()) + "[]";
    if (type->IsByRef()) return TypeName(type->ElementType());
    if (type->IsConstructedGenericType()) {
      std::string name = "global::" + Qualified(type->GenericTypeDefinition()) + "<";
      const auto& arguments = type->GenericArguments();
      for (size_t i = 0; i < arguments.size(); ++i) {
        name += (i ? ", " : "") + TypeName(arguments[i]);
      }
      return name + ">";
    }
    return "global::" + Qualified(type);
  }

  std::string Parameters(const rt::MethodInfo& method) const {
    std::string list;
    const auto& parameters = method.Parameters();
    for (size_t i = 0; i < parameters.size(); ++i) {
      const rt::ParameterInfo& p = parameters[i];
      rt::Type* type = p.type.Get();
      if (i) list += ", ";
      if (p.by_ref || type->IsByRef()) list += "ref ";
      list +=
          TypeName(type) + " " + Identifier(p.name.empty() ? "arg" + std::to_string(i) : p.name);
    }
    return list;
  }

  // What C# uses to tell overloads apart; later registrations under the same key are unreachable
  // through exact lookup and are left out.
  std::string SignatureKey(const std::string& name, const rt::MethodInfo& method,
                           bool with_result) const {
    std::string key = name + "(";
    for (const rt::ParameterInfo& p : method.Parameters()) {
      rt::Type* type = p.type.Get();
      key += (p.by_ref || type->IsByRef() ? "ref " : "") + TypeName(type) + ",";
    }
    key += ")";
    if (with_result) key += TypeName(method.ReturnType());
    return key;
  }

  // Generic definitions are written through their instantiation over placeholders, under the
  // placeholders' names.
  const rt::MethodInfo* SignatureOf(rt::MethodInfo* method, std::string* type_parameters) {
    if (!method->IsGenericMethodDefinition()) return method;
    std::vector<std::string> names = PlaceholderNames(method->GenericArity());
    std::vector<rt::Type*> placeholders(
        placeholder_owner_->GenericArguments().begin(),
        placeholder_owner_->GenericArguments().begin() + static_cast<long>(names.size()));
    *type_parameters = "<";
    for (size_t i = 0; i < names.size(); ++i) {
      generic_names_[placeholders[i]] = names[i];
      *type_parameters += (i ? ", " : "") + names[i];
    }
    *type_parameters += ">";
    rt::MethodInfo* instance = method->MakeGenericMethod(placeholders);
    if (!instance) {
      throw std::runtime_error(method->DeclaringType()->FullName() + "." + method->Name() +
                               " cannot be instantiated for its signature");
    }
    return instance;
  }

  std::set<const rt::MethodInfo*> Accessors(rt::Type* type) const {
    std::set<const rt::MethodInfo*> accessors;
    for (rt::PropertyInfo* p : type->GetProperties()) {
      accessors.insert(p->GetMethod());
      accessors.insert(p->SetMethod());
    }
    for (rt::EventInfo* e : type->GetEvents()) {
      accessors.insert(e->AddMethod());
      accessors.insert(e->RemoveMethod());
    }
    return accessors;
  }

  void Declare(rt::Type* type, const std::string& indent) {
    switch (type->Kind()) {
      case rt::TypeKind::kEnum:
        DeclareEnum(type, indent);
        return;
      case rt::TypeKind::kDelegate:
        DeclareDelegate(type, indent);
        return;
      default:
        DeclareComposite(type, indent);
    }
  }

  void DeclareEnum(rt::Type* type, const std::string& indent) {
    rt::Type* underlying = type->EnumUnderlyingType();
    if (type->IsFlagsEnum()) out_ << indent << "[global::System.Flags]\n";
    out_ << indent << "public enum " << Identifier(type->Name()) << " : "
         << EnumUnderlying(underlying) << " {\n";
    for (const auto& value : type->EnumValues()) {
      out_ << indent << "  " << Identifier(value.name) << " = "
           << EnumLiteral(underlying, value.bits) << ",\n";
    }
    out_ << indent << "}\n";
  }

  void DeclareDelegate(rt::Type* type, const std::string& indent) {
    rt::MethodInfo* invoke = type->DelegateInvokeMethod();
    if (!invoke) throw std::runtime_error(type->FullName() + " has no Invoke signature");
    out_ << indent << "public delegate " << TypeName(invoke->ReturnType()) << " "
         << DeclaredName(type) << "(" << Parameters(*invoke) << ");\n";
  }

  std::string DeclaredName(rt::Type* type) const {
    std::string name = Identifier(WithoutArity(type->Name()));
    if (!type->IsGenericTypeDefinition()) return name;
    name += "<";
    const auto& parameters = type->GenericArguments();
    for (size_t i = 0; i < parameters.size(); ++i) {
      name += (i ? ", " : "") + Identifier(parameters[i]->Name());
    }
    return name + ">";
  }

  // The interfaces a type names itself, not those its base already brings.
  std::vector<rt::Type*> OwnInterfaces(rt::Type* type) const {
    std::vector<rt::Type*> own = type->Interfaces();
    if (rt::Type* base = type->BaseType()) {
      std::vector<rt::Type*> inherited = base->Interfaces();
      std::erase_if(own, [&](rt::Type* i) {
        return std::find(inherited.begin(), inherited.end(), i) != inherited.end();
      });
    }
    return own;
  }

  void DeclareComposite(rt::Type* type, const std::string& indent) {
    const bool is_interface = type->IsInterface();
    const bool is_struct = type->Kind() == rt::TypeKind::kValueType;
    // A generic definition's members exist only on its constructions; building it over its own
    // parameters gives them in terms of those parameters.
    rt::Type* members = type;
    if (type->IsGenericTypeDefinition()) {
      std::vector<rt::Type*> parameters = type->GenericArguments();
      members = type->MakeGenericType(parameters);
      if (!members) throw std::runtime_error(type->FullName() + " cannot be constructed");
    }

    out_ << indent << "public ";
    if (is_interface) {
      out_ << "interface ";
    } else if (is_struct) {
      out_ << "struct ";
    } else {
      out_ << (type->IsAbstract() ? "abstract class " : "class ");
    }
    out_ << DeclaredName(type);
    std::vector<std::string> bases;
    rt::Type* base = members->BaseType();
    if (!is_interface && !is_struct && base && base != rt::Core().Object) {
      bases.push_back(TypeName(base));
    }
    std::vector<rt::Type*> interfaces = OwnInterfaces(members);
    for (rt::Type* i : interfaces) bases.push_back(TypeName(i));
    for (size_t i = 0; i < bases.size(); ++i) out_ << (i ? ", " : " : ") << bases[i];
    out_ << " {\n";

    const std::string inner = indent + "  ";
    std::set<std::string> seen;
    if (!is_interface) DeclareConstructors(type, members, inner, is_struct, seen);
    DeclareFields(members, inner, is_interface);
    DeclareProperties(members, inner, is_interface);
    DeclareEvents(members, inner, is_interface);
    DeclareMethods(members, inner, is_interface, seen);
    if (!is_interface) DeclareExplicitImplementations(members, interfaces, inner);
    for (rt::Type* nested : registry_.RegisteredTypes()) {
      if (nested->DeclaringType() == type && Emitted(nested)) Declare(nested, inner);
    }
    out_ << indent << "}\n";
  }

  void DeclareConstructors(rt::Type* type, rt::Type* members, const std::string& indent,
                           bool is_struct, std::set<std::string>& seen) {
    const std::string name = Identifier(WithoutArity(type->Name()));
    bool parameterless = false;
    for (rt::MethodInfo* ctor : members->GetConstructors()) {
      if (ctor->DeclaringType() != members || ctor->IsStatic()) continue;
      // C# gives every struct its parameterless constructor.
      if (ctor->Parameters().empty() && is_struct) continue;
      if (!seen.insert(SignatureKey(".ctor", *ctor, false)).second) continue;
      parameterless |= ctor->Parameters().empty();
      out_ << indent << "public " << name << "(" << Parameters(*ctor) << ") " << kBody << "\n";
    }
    if (!is_struct && !parameterless)
      out_ << indent << "protected " << name << "() " << kBody << "\n";
  }

  void DeclareFields(rt::Type* type, const std::string& indent, bool is_interface) {
    for (rt::FieldInfo* field : type->GetFields()) {
      if (field->DeclaringType() != type) continue;
      if (is_interface) throw std::runtime_error(type->FullName() + " is an interface with fields");
      out_ << indent << "public " << (field->IsStatic() ? "static " : "")
           << (field->IsInitOnly() ? "readonly " : "") << TypeName(field->FieldType()) << " "
           << Identifier(field->Name()) << ";\n";
    }
  }

  void DeclareProperties(rt::Type* type, const std::string& indent, bool is_interface) {
    for (rt::PropertyInfo* property : type->GetProperties()) {
      if (property->DeclaringType() != type) continue;
      rt::MethodInfo* getter = property->GetMethod();
      rt::MethodInfo* setter = property->SetMethod();
      rt::MethodInfo* any = getter ? getter : setter;
      const std::string accessor_body = is_interface ? ";" : std::string(" ") + kBody;
      std::string head = is_interface ? "" : (any->IsStatic() ? "public static " : "public ");
      head += TypeName(property->PropertyType()) + " ";
      if (getter && !getter->Parameters().empty()) {
        if (property->Name() != "Item") {
          out_ << indent << "[global::System.Runtime.CompilerServices.IndexerName(\""
               << property->Name() << "\")]\n";
        }
        head += "this[" + Parameters(*getter) + "]";
      } else {
        head += Identifier(property->Name());
      }
      out_ << indent << head << " {";
      if (getter) out_ << " get" << accessor_body;
      if (setter) out_ << " set" << accessor_body;
      out_ << " }\n";
    }
  }

  void DeclareEvents(rt::Type* type, const std::string& indent, bool is_interface) {
    for (rt::EventInfo* event : type->GetEvents()) {
      if (event->DeclaringType() != type) continue;
      std::string handler = TypeName(event->EventHandlerType());
      if (is_interface) {
        out_ << indent << "event " << handler << " " << Identifier(event->Name()) << ";\n";
        continue;
      }
      out_ << indent << "public " << (event->AddMethod()->IsStatic() ? "static " : "") << "event "
           << handler << " " << Identifier(event->Name()) << " { add " << kBody << " remove "
           << kBody << " }\n";
    }
  }

  void DeclareMethods(rt::Type* type, const std::string& indent, bool is_interface,
                      std::set<std::string>& seen) {
    std::set<const rt::MethodInfo*> accessors = Accessors(type);
    for (rt::MethodInfo* method : type->GetMethods()) {
      if (method->DeclaringType() != type || accessors.count(method)) continue;
      generic_names_.clear();
      std::string type_parameters;
      const rt::MethodInfo* signature = SignatureOf(method, &type_parameters);
      const std::string& name = method->Name();
      auto op = Operators().find(name);
      const bool conversion = name == "op_Implicit" || name == "op_Explicit";
      const bool is_operator = method->IsStatic() && !is_interface &&
                               (op != Operators().end() || conversion) && type_parameters.empty();
      if (!seen.insert(SignatureKey(name, *signature, conversion) + type_parameters).second) {
        continue;
      }
      std::string result = TypeName(signature->ReturnType());
      std::string parameters = "(" + Parameters(*signature) + ")";
      if (is_operator && conversion) {
        out_ << indent << "public static " << (name == "op_Implicit" ? "implicit" : "explicit")
             << " operator " << result << parameters << " " << kBody << "\n";
      } else if (is_operator) {
        out_ << indent << "public static " << result << " operator " << op->second << parameters
             << " " << kBody << "\n";
      } else if (is_interface) {
        out_ << indent << result << " " << Identifier(name) << type_parameters << parameters
             << ";\n";
      } else {
        out_ << indent << "public " << (method->IsStatic() ? "static " : "") << result << " "
             << Identifier(name) << type_parameters << parameters << " " << kBody << "\n";
      }
    }
    generic_names_.clear();
  }

  // The public member that implements an interface member implicitly, if the stub has one.
  static bool ImplementsImplicitly(rt::Type* type, const rt::MethodInfo& wanted) {
    std::vector<rt::Type*> parameters;
    for (const rt::ParameterInfo& p : wanted.Parameters()) parameters.push_back(p.type.Get());
    rt::MethodInfo* found = type->GetMethod(wanted.Name(), parameters);
    return found && !found->IsStatic() && !found->DeclaringType()->IsInterface() &&
           found->ReturnType() == wanted.ReturnType();
  }

  // Interface members the registry does not bind on the class itself are written as explicit
  // implementations, so the stub compiles without adding names the module could call.
  void DeclareExplicitImplementations(rt::Type* type, const std::vector<rt::Type*>& interfaces,
                                      const std::string& indent) {
    for (rt::Type* i : interfaces) {
      const std::string owner = TypeName(i);
      std::set<const rt::MethodInfo*> accessors = Accessors(i);
      for (rt::PropertyInfo* property : i->GetProperties()) {
        if (property->DeclaringType() != i) continue;
        rt::MethodInfo* getter = property->GetMethod();
        rt::MethodInfo* setter = property->SetMethod();
        if ((!getter || ImplementsImplicitly(type, *getter)) &&
            (!setter || ImplementsImplicitly(type, *setter))) {
          continue;
        }
        std::string head = TypeName(property->PropertyType()) + " " + owner + ".";
        if (getter && !getter->Parameters().empty()) {
          head += "this[" + Parameters(*getter) + "]";
        } else {
          head += Identifier(property->Name());
        }
        out_ << indent << head << " {";
        if (getter) out_ << " get " << kBody;
        if (setter) out_ << " set " << kBody;
        out_ << " }\n";
      }
      for (rt::MethodInfo* method : i->GetMethods()) {
        if (method->DeclaringType() != i || accessors.count(method)) continue;
        if (method->IsGenericMethodDefinition()) {
          throw std::runtime_error(i->FullName() + "." + method->Name() +
                                   ": generic interface methods are not written");
        }
        if (ImplementsImplicitly(type, *method)) continue;
        out_ << indent << TypeName(method->ReturnType()) << " " << owner << "."
             << Identifier(method->Name()) << "(" << Parameters(*method) << ") " << kBody << "\n";
      }
    }
  }

  rt::TypeRegistry& registry_;
  rt::Type* placeholder_owner_ = nullptr;
  std::map<rt::Type*, std::string> generic_names_;
  std::ostringstream out_;
};

}  // namespace

bool IsPlatformAssembly(const std::string& assembly) {
  return assembly == "mscorlib" || assembly == "System" || assembly.starts_with("System.") ||
         assembly == "netstandard";
}

std::string ReferenceSource(rt::TypeRegistry& registry) {
  return "// Generated from the native type registry by refgen; do not edit.\n" +
         SourceWriter(registry).Write();
}

}  // namespace tools
