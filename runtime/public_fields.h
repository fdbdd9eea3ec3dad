// Objects whose fields the type registry does not describe (instances of the loaded module's own
// classes, which all share one native type) list their public instance fields through this
// mixin, so native mappers that write an object's fields (JSON text) see them too.
//
//   if (auto* f = dynamic_cast<const rt::IPublicFields*>(o))
//     for (auto& [name, value] : f->PublicFields()) ...
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace rt {

class IPublicFields {
 public:
  virtual ~IPublicFields() = default;
  // Name and value of every public instance field, a base class's before its subclass's, each
  // class's in declaration order. Numbers come boxed.
  virtual std::vector<std::pair<std::string, Ref<Object>>> PublicFields() const = 0;
};

}  // namespace rt
