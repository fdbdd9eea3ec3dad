// Type lists.
#include "interpreter/script_type_list.h"

#include <functional>

#include "interpreter/faults.h"
#include "interpreter/script_types.h"

namespace interp {

ScriptTypeList::ScriptTypeList(std::vector<IScriptType*> entries) : entries_(std::move(entries)) {}

ScriptTypeList::ScriptTypeList(std::initializer_list<IScriptType*> entries) : entries_(entries) {}

const ScriptTypeList& ScriptTypeList::Empty() {
  static const ScriptTypeList empty;
  return empty;
}

IScriptType* ScriptTypeList::At(size_t i) const {
  if (i >= entries_.size()) ThrowIndexOutOfRange();
  return entries_[i];
}

const std::string& ScriptTypeList::ToString() const {
  if (!has_text_) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i) text_.push_back(',');
      text_.append(entries_[i] ? entries_[i]->FullName() : std::string());
    }
    has_text_ = true;
  }
  return text_;
}

size_t ScriptTypeList::GetHashCode() const { return std::hash<std::string>()(ToString()); }

const std::vector<const rt::Type*>& ScriptTypeList::ToPlatformTypes() const {
  if (!has_platform_types_) {
    std::vector<const rt::Type*> types;
    types.reserve(entries_.size());
    for (IScriptType* t : entries_) {
      if (!t) ThrowNullReference("A type of the list did not resolve.");
      types.push_back(t->PlatformType());
    }
    platform_types_ = std::move(types);
    has_platform_types_ = true;
  }
  return platform_types_;
}

}  // namespace interp
