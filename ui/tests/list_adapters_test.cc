// The list adapters: created and update notices through the panel, the current index, wrapping
// steps, smooth-scroll durations and completion, deferred resets, the holders' views, and the
// animated scroll view's scrollbar.
#include "ui/list_adapters.h"

#include <gtest/gtest.h>

#include "ui/tests/ui_world.h"

namespace ui::testing {
namespace {

using engine::GameObject;

// Drives list, grid and animated scroll adapters through resets, scrolls and scrollbar moves, and
// checks both their state and the messages they send through the panel. An adapter takes its
// message prefix from the PointerForwarder on the same object, and passes the holder first and the
// item index second. Resets asked for before start-up are carried out in later frames, so tests
// run frames before they read counts. Cells are made once and then reused, so Created comes once
// for a holder while Update comes again whenever it shows another item.
class ListAdaptersTest : public UiWorld {
 protected:
  // Sets up everything the adapter needs before its first frame. The forwarder is there for its
  // prefix, and the object serves as its own content. With rows of 100, the viewport of 300 holds
  // three.
  template <typename Adapter>
  engine::Handle<Adapter> MakeAdapter(const std::string& prefix) {
    auto go = Child(root_, "List");
    go->AddComponent<PointerForwarder>()->prefix = prefix;
    auto adapter = go->AddComponent<Adapter>();
    adapter->use_panel = true;
    adapter->params->item_prefab = Row();
    adapter->params->content = go->GetTransform();
    adapter->params->viewport_size = 300;  // three rows in view
    return adapter;
  }
  // Made on first use and shared by later calls. It is inactive, so that the template itself does
  // not act as a row.
  engine::Handle<GameObject> Row() {
    if (!row_) {
      row_ = GameObject::Create("Row");
      row_->SetActive(false);
    }
    return row_;
  }
  engine::Handle<GameObject> row_;
};

TEST_F(ListAdaptersTest, ItemListNotifiesCreatedAndUpdatedHoldersThroughThePanel) {
  auto list = MakeAdapter<ItemListAdapter>("Seats");
  list->ResetItemsAndScroll(10, 0);
  world_.Frames(2);
  ASSERT_EQ(list->GetItemsCount(), 10);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back("Seats.Created");
    expected.push_back("Seats.Update");
  }
  EXPECT_EQ(Names(), expected);
  // Message 5 is the third holder's Update, after three pairs of Created and Update, so its index
  // is 2.
  EXPECT_EQ(IntArg(messages_[5], 1), 2);
  auto holder = rt::DynamicRefCast<ListItemHolder>(messages_[0].args->GetValue(0));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Owner().get(), list.get());
  EXPECT_EQ(messages_[0].sender.get(), list.get());

  // Scrolling recycles: a holder that left the view shows the next item.
  messages_.clear();
  list->ScrollTo(5, 0, 0);
  // Items 5, 6 and 7 come into view in the holders already made: three Updates and no Created,
  // sent before the next frame.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Seats.Update", "Seats.Update", "Seats.Update"}));
  world_.Frame();
  // The current item is the one at the middle of the view: 500 + 150 = 650 falls in item 6. It is
  // brought up to date by the frame, not by the scroll call.
  EXPECT_EQ(list->CurrentIndex(), 6);

  messages_.clear();
  holder->NotifyOwner();
  ASSERT_EQ(Names(), std::vector<std::string>{"Seats.ItemEvent"});
}

TEST_F(ListAdaptersTest, GridCellsEachGetTheirNotices) {
  auto grid = MakeAdapter<GridListAdapter>("Cards");
  grid->params->cells_per_group = 3;
  grid->ResetItems(4);
  world_.Frames(2);
  // Two groups of three cells; the last group has one active cell.
  int created = 0, updated = 0;
  for (auto& n : Names()) {
    created += n == "Cards.Created";
    updated += n == "Cards.Update";
  }
  EXPECT_EQ(created, 6);
  EXPECT_EQ(updated, 4);
  EXPECT_EQ(grid->VisibleItemsCount(), 4);

  auto cell = rt::DynamicRefCast<GridCellHolder>(messages_[0].args->GetValue(0));
  ASSERT_TRUE(cell);
  auto label = rt::MakeRef<engine::Text>();
  cell->AddView("label", label);
  // A view name can be added once; the second attempt throws and the first view stays.
  EXPECT_THROW(cell->AddView("label", label), rt::ManagedException);
  EXPECT_EQ(cell->GetView<engine::Text>("label").get(), label.get());
  // A view of another type gives null, the same answer as an unknown name.
  EXPECT_EQ(cell->GetView<engine::Slider>("label"), nullptr);
  EXPECT_EQ(cell->GetView<engine::Text>("none"), nullptr);
  EXPECT_FALSE(cell->FindViewsRoot());
  Child(cell->root, GridCellHolder::kViewsChildName)->AddComponent<engine::RectTransform>();
  EXPECT_TRUE(cell->FindViewsRoot());
}

TEST_F(ListAdaptersTest, NextAndPreviousWrapAndDoNothingWithoutItems) {
  auto list = MakeAdapter<ItemListAdapter>("L");
  world_.Frame();
  struct Case {
    int count, current, step, expected;
  };
  // Steps wrap from any start, even one outside the list: 12 + 1 = 13 gives 3 of 5, and -7 - 1 =
  // -8 gives 2, where a bare C++ remainder would be -3. With no items the index is left at 3, and
  // nothing is divided by zero.
  for (const Case& c :
       {Case{5, 4, 1, 0}, Case{5, 0, -1, 4}, Case{5, 2, 1, 3}, Case{1, 0, 1, 0}, Case{5, 12, 1, 3},
        Case{5, -7, -1, 2}, Case{0, 3, 1, 3}, Case{0, 3, -1, 3}}) {
    // The qualified name calls the base class's ResetItems directly, whatever the adapter declares
    // under that name.
    list->engine::ScrollListBase::ResetItems(c.count);
    list->params->current_index = c.current;
    c.step > 0 ? list->Next() : list->Previous();
    EXPECT_EQ(list->CurrentIndex(), c.expected) << c.count << " " << c.current << " " << c.step;
    // A single item still scrolls, to itself. The empty cases follow running scrolls, so false
    // also means that the earlier scroll has ended.
    EXPECT_EQ(list->IsSmoothScrolling(), c.count > 0);
  }
}

TEST_F(ListAdaptersTest, SmoothScrollDurationIsClampedAndCompletionFiresOnce) {
  auto list = MakeAdapter<ItemListAdapter>("L");
  world_.Frame();
  list->engine::ScrollListBase::ResetItems(20);
  struct Case {
    float configured, used;
  };
  // Durations are held between 0.01 and 9 seconds: 20 becomes 9, zero and -1 become 0.01, and 0.3
  // passes unchanged. A null callback is accepted.
  for (const Case& c : {Case{20, 9}, Case{0, 0.01f}, Case{-1, 0.01f}, Case{0.3f, 0.3f}}) {
    list->params->scroll_duration = c.configured;
    list->SmoothScrollToIndex(3, nullptr);
    EXPECT_FLOAT_EQ(list->SmoothScrollDuration(), c.used);
  }
  int done = 0;
  list->params->scroll_duration = 0.25f;
  list->SmoothScrollToIndex(10, [&] { ++done; });
  // Half a second in all, twice the duration, so a callback repeated after the end would be
  // counted.
  world_.Frames(5, 0.1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(list->IsSmoothScrolling());
}

TEST_F(ListAdaptersTest, DeferredResetWaitsForTheKitAndScrollsOnlyWhenAsked) {
  auto list = MakeAdapter<ItemListAdapter>("L");
  // A negative count ends as an empty list, and the index 2 is ignored because no scroll was asked
  // for.
  list->ResetItemsMaybeScroll(-3, 2, false);  // before the kit's start-up
  EXPECT_EQ(list->GetItemsCount(), 0);
  world_.Frames(2);
  EXPECT_EQ(list->GetItemsCount(), 0);
  EXPECT_EQ(list->ScrollPosition(), 0);

  // As tall as one row, which fixes the position below: item 2's middle is at 250, less half of
  // 100 gives 200. A viewport of 300 would give 100.
  list->params->viewport_size = 100;
  list->ResetItemsMaybeScroll(7, 2, true);
  world_.Frames(2);
  EXPECT_EQ(list->GetItemsCount(), 7);
  // Item 2's middle at the viewport's middle.
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 200);
}

TEST_F(ListAdaptersTest, AnimatedViewSizesItsScrollbarAndFollowsIt) {
  auto go = Child(root_, "Wheel");
  go->AddComponent<PointerForwarder>()->prefix = "Wheel";
  auto controller = go->AddComponent<engine::ScrollPositionController>();
  auto cell_template = GameObject::Create("Cell");
  cell_template->AddComponent<AnimatedScrollCell>();
  cell_template->AddComponent<engine::Animator>();
  cell_template->SetActive(false);
  auto scrollbar = GameObject::Create("Bar")->AddComponent<engine::Scrollbar>();
  // Inactive while the view is added, so that its template and scrollbar are in place before it
  // becomes active.
  go->SetActive(false);
  auto view = go->AddComponent<AnimatedScrollView>();
  view->cell_template = cell_template;
  view->scrollbar = scrollbar;
  go->SetActive(true);

  auto data = [](int n) {
    std::vector<rt::Ref<rt::Object>> list;
    for (int i = 0; i < n; ++i) list.push_back(rt::Box(i));
    return list;
  };
  struct Case {
    int count;
    bool enabled;
    float size;
  };
  // The size is 1 / (count + 1), never under 0.1: three items give 0.25, while ten would give 0.09
  // and are raised to 0.1. No data switches the view off, and the next case shows that data
  // switches it on again.
  for (const Case& c : {Case{0, false, 1}, Case{1, true, 0.5f}, Case{3, true, 0.25f},
                        Case{10, true, 0.1f}, Case{5, true, 1.0f / 6}}) {
    view->UpdateData(data(c.count));
    EXPECT_EQ(view->Enabled(), c.enabled) << c.count;
    EXPECT_FLOAT_EQ(scrollbar->Size(), c.size) << c.count;
    // The cells stand for position 0, and so does the scrollbar.
    EXPECT_FLOAT_EQ(scrollbar->Value(), 1) << c.count;
  }
  EXPECT_EQ(controller->DataCount(), 5);
  view->SyncScrollbar(4);
  // The scrollbar runs backwards, as 1 - position / (count - 1). With five items, position 4 is 0
  // and position 2 is 0.5.
  EXPECT_FLOAT_EQ(scrollbar->Value(), 0);
  view->SyncScrollbar(2);
  EXPECT_FLOAT_EQ(scrollbar->Value(), 0.5f);

  // The scrollbar moves the controller, which places the cells.
  scrollbar->SetValue(0.25f);
  // The same rule the other way round: (1 - 0.25) * 4 = 3.
  EXPECT_FLOAT_EQ(controller->Position(), 3);
  auto cell = rt::DynamicRefCast<AnimatedScrollCell>(view->Cells().front());
  ASSERT_TRUE(cell);
  // The animator stands still by itself; the cell's pose comes from its position.
  EXPECT_EQ(cell->GetComponent<engine::Animator>()->Speed(), 0);
  engine::PointerDevice pointer;
  pointer.Scroll(go, {0, 1});
  // One wheel step adds 0.1 to the value. While the controller is being dragged, the same step
  // changes nothing.
  EXPECT_FLOAT_EQ(scrollbar->Value(), 0.35f);
  controller->SetDragging(true);
  pointer.Scroll(go, {0, 1});
  EXPECT_FLOAT_EQ(scrollbar->Value(), 0.35f);

  int created = 0;
  for (auto& n : Names()) created += n == "Wheel.Created";
  EXPECT_EQ(created, static_cast<int>(view->Cells().size()));
  messages_.clear();
  cell->owner_view = view.Ref();
  cell->RaiseEventA();
  cell->RaiseEventB();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Wheel.ItemEvent", "Wheel.Update"}));
  EXPECT_EQ(IntArg(messages_[0], 1), cell->data_index);
}

}  // namespace
}  // namespace ui::testing
