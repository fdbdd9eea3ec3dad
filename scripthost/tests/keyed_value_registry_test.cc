// The keyed value registry and the six-field record.
#include "scripthost/keyed_value_registry.h"

#include <gtest/gtest.h>

#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/six_field_record.h"

namespace host {
namespace {

// Checks that a registry builds itself as it is used and that a record prints its fields in a
// fixed order. Get creates the missing list, group, item and value, and Set replaces a value or
// creates its place, while FindGroup only looks.
TEST(KeyedValueRegistryTest, CreatesGroupsItemsAndValuesOnDemand) {
  auto registry = rt::MakeRef<KeyedValueRegistry>();
  EXPECT_THROW(registry->FindGroup("a"), rt::ManagedException) << "no list yet";

  rt::Ref<rt::Object> value = registry->Get("a", "x");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(registry->Get("a", "x"), value);
  ASSERT_EQ(registry->Groups()->size(), 1u);
  EXPECT_EQ(registry->FindGroup("a")->items.size(), 1u);

  EXPECT_NE(registry->Get("a", "X"), value) << "keys are case-sensitive";
  // A lookup that misses once the list exists gives null rather than throwing, and adds no group.
  EXPECT_EQ(registry->FindGroup("A"), nullptr);

  auto text = rt::String::FromUtf8("v");
  registry->Set("b", "y", text);
  EXPECT_EQ(registry->Get("b", "y"), text);
  registry->Set("a", "x", text);
  EXPECT_EQ(registry->Get("a", "x"), text);
  // The two items are x, whose value was replaced in place, and X, created by the earlier Get.
  EXPECT_EQ(registry->FindGroup("a")->items.size(), 2u);
  EXPECT_EQ(registry->Groups()->size(), 2u);
}

TEST(SixFieldRecordTest, ListsItsFieldsInOrder) {
  SixFieldRecord record;
  // Unset strings print as nothing but keep their separators, so positions stay fixed.
  EXPECT_EQ(record.ToText(), "SixFieldRecord(False, , , , , 0)");
  record.flag = true;
  record.second = rt::String::FromUtf8("b");
  record.number = -7;
  EXPECT_EQ(record.ToText(), "SixFieldRecord(True, , b, , , -7)");
}

}  // namespace
}  // namespace host
