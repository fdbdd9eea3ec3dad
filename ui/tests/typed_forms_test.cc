// The forwarders' generic forms as the module makes them (constructed managed types that the made
// component answers), their typed panels under each kind of panel, a drag copy that keeps its
// form, and the toggle group reporter.
#include "ui/typed_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui_events.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"
#include "ui/tests/ui_world.h"
#include "ui/toggle_group_reporter.h"

namespace ui::testing {
namespace {

using engine::GameObject;
using engine::Handle;

class TypedFormsTest : public UiWorld {
 protected:
  static rt::Type* Form(const std::string& definition, const std::string& panel) {
    // Composes the managed name of a constructed type: the definition, an arity mark of one and
    // the argument in double brackets. The result is null when no such type is registered, so
    // callers check it first.
    rt::Type* type = rt::TypeRegistry::Instance().Find(definition + "`1[[" + panel + "]]");
    EXPECT_NE(type, nullptr) << definition << " over " << panel;
    return type;
  }
  // A component of the form, made as the module's AddComponent makes it.
  static rt::Ref<engine::Component> Make(rt::Type* type, const Handle<GameObject>& on) {
    // The instance is created from the constructed type and then attached as it is, so the
    // component goes on reporting that type.
    auto made = rt::DynamicRefCast<engine::Component>(type->CreateInstance());
    EXPECT_TRUE(made);
    on->AddComponent(made);
    return made;
  }
  static rt::Ref<rt::Object> TypedPanel(rt::Type* type, const rt::Ref<engine::Component>& c) {
    // Goes through the managed property, as a module would, so a failed cast arrives as a managed
    // exception.
    return type->GetProperty("TypedPanel")->GetValue(c);
  }
};

TEST_F(TypedFormsTest, TheModuleMakesEachFormAndSeesItsType) {
  for (const char* definition :
       {"ScriptUiForwarder1", "ScriptUiForwarder2", "ScriptUiForwarder3", "PointerForwarder",
        "DragItem", "Typed.ScriptUiForwarder1", "Typed.ScriptUiForwarder2",
        "Typed.ScriptUiForwarder3", "Typed.DragItem", "PlainComponent"}) {
    rt::Type* type = Form(definition, "BasicPanelA");
    ASSERT_NE(type, nullptr);
    auto made = Make(type, Child(root_, definition));
    EXPECT_EQ(made->GetType(), type) << definition;
    std::string base(definition);
    // Cuts the name after its first dot, so "Typed.DragItem" becomes "DragItem" and a name without
    // a dot stays whole. The component must also count as an instance of that non-generic class.
    base = base.substr(base.find('.') == std::string::npos ? 0 : base.find('.') + 1);
    EXPECT_TRUE(rt::TypeRegistry::Instance().Find(base)->IsInstanceOfType(made.get()))
        << definition;
  }
  // Two constructions of one form are two types; a component of one is no instance of the other.
  auto a = Make(Form("Typed.DragItem", "BasicPanelA"), Child(root_, "A"));
  EXPECT_FALSE(Form("Typed.DragItem", "BasicPanelB")->IsInstanceOfType(a.get()));
  // Even with the same argument, the typed form and the plain generic form of DragItem are
  // unrelated constructions.
  EXPECT_FALSE(Form("DragItem", "BasicPanelA")->IsInstanceOfType(a.get()));
}

TEST_F(TypedFormsTest, TypedPanelsUnderEachKindOfPanel) {
  // A plain panel base is a panel but not the forwarders' common panel class.
  auto plain_root = GameObject::Create("PlainScreen");
  plain_root->AddComponent<GenericPanelBase>();

  // One row: a form over a panel type, the object it is placed under, and whether reading its
  // panel succeeds or fails the cast.
  struct Case {
    const char* form;
    const char* argument;
    Handle<GameObject> under;
    enum { kPanel, kInvalidCast } expect;
  };
  // The panel on root_ is a BasicPanelA, so forms over A or over the shared base succeed there,
  // and those over B or C fail the cast.
  const std::vector<Case> cases = {
      {"ScriptUiForwarder1", "BasicPanelA", root_, Case::kPanel},
      {"ScriptUiForwarder1", "BasicPanelB", root_, Case::kInvalidCast},
      {"ScriptUiForwarder1", "GenericPanelBase", plain_root, Case::kPanel},
      {"Typed.ScriptUiForwarder1", "BasicPanelA", root_, Case::kPanel},
      {"Typed.ScriptUiForwarder2", "BasicPanelB", root_, Case::kInvalidCast},
      // The common panel class is read first: a plain panel base fails that cast.
      {"Typed.ScriptUiForwarder3", "GenericPanelBase", plain_root, Case::kInvalidCast},
      {"Typed.ScriptUiForwarder3", "GenericPanelBase", root_, Case::kPanel},
      {"Typed.DragItem", "BasicPanelA", root_, Case::kPanel},
      {"Typed.DragItem", "BasicPanelC", root_, Case::kInvalidCast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " over " + c.argument + " under " + c.under->Name());
    rt::Type* type = Form(c.form, c.argument);
    ASSERT_NE(type, nullptr);
    auto made = Make(type, Child(c.under, "Item"));
    try {
      rt::Ref<rt::Object> panel = TypedPanel(type, made);
      // Reaching this line means the cast went through, which is wrong for the rows that expect a
      // failure.
      EXPECT_NE(c.expect, Case::kInvalidCast);
      // The answer must be the very panel component on the parent object, not just one of a
      // fitting type.
      EXPECT_EQ(panel.get(), c.under->GetComponent<GenericPanelBase>().get());
    } catch (const rt::ManagedException& e) {
      EXPECT_EQ(c.expect, Case::kInvalidCast);
      EXPECT_TRUE(e.Is(rt::ExceptionKind::kInvalidCast));
    }
  }
  // Without any panel both families answer none.
  engine::Object::DestroyImmediate(Handle<engine::Object>(panel_.get()));
  engine::Object::DestroyImmediate(
      Handle<engine::Object>(plain_root->GetComponent<GenericPanelBase>().get()));
  for (const char* form : {"ScriptUiForwarder2", "Typed.ScriptUiForwarder1", "Typed.DragItem"}) {
    rt::Type* type = Form(form, "BasicPanelA");
    // With no panel there is nothing to cast, so the answer is null rather than a cast failure.
    EXPECT_EQ(TypedPanel(type, Make(type, Child(root_, "Lone"))), nullptr) << form;
  }
}

TEST_F(TypedFormsTest, TheCxxTypedFormsReadThePanelThroughTheCommonClass) {
  auto item = Child(root_, "Card")->AddComponent<typed::DragItem<BasicPanelA>>();
  EXPECT_EQ(item->TypedPanel().get(), panel_.get());
  auto plain_root = GameObject::Create("PlainScreen");
  plain_root->AddComponent<GenericPanelBase>();
  auto stray =
      Child(plain_root, "Seat")->AddComponent<typed::ScriptUiForwarder1<GenericPanelBase>>();
  // The template argument itself would accept this panel; the throw comes from the earlier step
  // through the common panel class.
  EXPECT_THROW(stray->TypedPanel(), rt::ManagedException);
  auto straight =
      Child(plain_root, "Seat")->AddComponent<generic::ScriptUiForwarder1<GenericPanelBase>>();
  // The generic form casts straight to its argument, so the same plain panel is accepted here.
  EXPECT_EQ(straight->TypedPanel().get(), plain_root->GetComponent<GenericPanelBase>().get());
}

TEST_F(TypedFormsTest, ADragCopyKeepsTheFormAndStartsNoDragOfItsOwn) {
  root_->AddComponent<engine::Canvas>();
  rt::Type* type = Form("Typed.DragItem", "BasicPanelA");
  auto card = Child(root_, "Card");
  card->AddComponent<engine::RectTransform>();
  auto item = rt::DynamicRefCast<DragItem>(Make(type, card));
  // The prefix and the opacity are set so that the checks below can tell a copied value from a
  // default one.
  item->prefix = "Card";
  item->copy_opacity = 0.25f;
  world_.Frame();
  engine::PointerDevice pointer;
  pointer.BeginDrag(card, {5, 5});
  ASSERT_TRUE(item->drag_copy);
  auto copied = item->drag_copy->GetComponent<DragItem>();
  ASSERT_TRUE(copied);
  // The copy must be of the constructed type and not of plain DragItem, or its typed panel would
  // be lost.
  EXPECT_EQ(copied->GetType(), type);
  // A disabled copy does not act on the drag itself, so the message list at the end has one begin
  // and one end.
  EXPECT_FALSE(copied->Enabled());
  EXPECT_EQ(copied->copy_opacity, 0.25f);
  EXPECT_EQ(copied->prefix, "Card");
  pointer.EndDrag();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Card.DragBegin", "Card.DragEnd"}));
}

class ToggleGroupReporterTest : public UiWorld {
 protected:
  // Puts the reporter on the same object as the group and adds it last, when the toggles it is to
  // watch already exist.
  void Build(bool allow_switch_off, int count) {
    auto tabs = Child(root_, "Tabs");
    group_ = tabs->AddComponent<engine::ToggleGroup>();
    group_->SetAllowSwitchOff(allow_switch_off);
    for (int i = 0; i < count; ++i) {
      auto t = Child(tabs, "Tab" + std::to_string(i))->AddComponent<engine::Toggle>();
      t->SetGroup(group_);
      toggles_.push_back(t);
    }
    reporter_ = tabs->AddComponent<ToggleGroupReporter>();
    reporter_->prefix = "Tabs";
    reporter_->toggles = toggles_;
    // Fills the reporter's group from its own object; Build does not assign it directly.
    reporter_->Reset();
    // Enabling subscribes to the toggles now in the list.
    reporter_->SetEnabled(false);
    reporter_->SetEnabled(true);
    // Drops messages sent while the group was being set up, so each test starts from an empty
    // list.
    messages_.clear();
  }
  // "name:first|all" per message pair, toggles named by their index.
  std::string Reports() const {
    // Each message becomes its name, a colon, one index per argument and a semicolon. A value that
    // is not in the list, null included, shows as "-", and an empty array shows as nothing.
    // Indices are not separated, so more than ten toggles would be ambiguous.
    std::string text;
    for (const auto& m : messages_) {
      text += m.name + ":";
      for (int64_t i = 0; i < m.args->Length(); ++i) {
        auto value = m.args->GetValue(i);
        std::string index = "-";
        for (size_t t = 0; t < toggles_.size(); ++t) {
          if (value.get() == toggles_[t].get()) index = std::to_string(t);
        }
        text += index;
      }
      text += ";";
    }
    return text;
  }

  Handle<engine::ToggleGroup> group_;
  std::vector<Handle<engine::Toggle>> toggles_;
  Handle<ToggleGroupReporter> reporter_;
};

TEST_F(ToggleGroupReporterTest, ASwitchInAOneOnGroupReportsOnceForTheToggleTurnedOn) {
  Build(false, 3);
  EXPECT_EQ(reporter_->group.get(), group_.get());  // taken from its own object
  toggles_[0]->SetIsOn(true);
  // Turning toggle 2 on makes the group turn toggle 0 off. Two toggles change, but a single pair
  // of messages goes out, naming toggle 2.
  toggles_[2]->SetIsOn(true);
  EXPECT_EQ(Reports(), "Tabs.FirstOn:0;Tabs.AllOn:0;Tabs.FirstOn:2;Tabs.AllOn:2;");
}

TEST_F(ToggleGroupReporterTest, AGroupThatAllowsAllOffReportsEveryChange) {
  Build(true, 2);
  // An explicit report with nothing on still sends both messages.
  reporter_->Report();
  toggles_[1]->SetIsOn(true);
  // No toggle replaces the one switched off here, and the group allows that, so switching off is a
  // change of its own and is reported.
  toggles_[1]->SetIsOn(false);
  EXPECT_EQ(Reports(),
            "Tabs.FirstOn:-;Tabs.AllOn:;"  // none on: none, then an empty list
            "Tabs.FirstOn:1;Tabs.AllOn:1;Tabs.FirstOn:-;Tabs.AllOn:;");
}

TEST_F(ToggleGroupReporterTest, WithoutAGroupOrWhileDisabledNothingIsReported) {
  Build(true, 2);
  // Disabling drops the subscription to the toggles, so the switch below goes unheard.
  reporter_->SetEnabled(false);
  toggles_[0]->SetIsOn(true);
  EXPECT_EQ(Reports(), "");
  reporter_->SetEnabled(true);
  // The reporter is enabled again, so the silence that follows is due to the missing group, for
  // both forms of Report and for a toggle change.
  reporter_->group = nullptr;
  reporter_->Report();
  reporter_->Report(true);
  toggles_[1]->SetIsOn(true);
  EXPECT_EQ(Reports(), "");
  // A destroyed group counts as none.
  reporter_->Reset();
  // Reset finds the group on the reporter's own object again, which shows that the group is
  // present before it is destroyed below.
  EXPECT_EQ(reporter_->group.get(), group_.get());
  engine::Object::DestroyImmediate(Handle<engine::Object>(group_.get()));
  reporter_->Report();
  EXPECT_EQ(Reports(), "");
}

}  // namespace
}  // namespace ui::testing
