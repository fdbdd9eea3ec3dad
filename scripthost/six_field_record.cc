// The record's text form.
#include "scripthost/six_field_record.h"

#include "runtime/string.h"

namespace host {

// Writes a record's flag, four object references and number as one line of text, and reports those
// references to a visitor.
std::string SixFieldRecord::ToText() const {
  auto text = [](const rt::Ref<rt::Object>& value) {
    return rt::ToStringOrEmpty(value.get())->ToUtf8();
  };
  return "SixFieldRecord(" + std::string(flag ? "True" : "False") + ", " + text(first) + ", " +
         text(second) + ", " + text(third) + ", " + text(fourth) + ", " + std::to_string(number) +
         ")";
}

// Unset fields are passed on as null, so the visitor has to accept null.
void SixFieldRecord::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  visit(first.get());
  visit(second.get());
  visit(third.get());
  visit(fourth.get());
}

}  // namespace host
