// The scroll-list kit of the headless engine: recycling list and grid adapters that create
// views holders for the items in view and ask their subclass to show an item in a holder, and
// the animated scroll view whose cells stand at a normalised point of their animation. Items have
// one fixed size along the scroll axis; nothing is drawn, and positions are in content units.
//
//   class Lobby : public engine::ListAdapter { ... CreateViewsHolder / UpdateViewsHolder ... };
//   adapter->ResetItems(40, false, false);      // holders for the items in view, each updated
//   adapter->ScrollTo(12, 0.5f, 0.5f);          // item 12's middle in the viewport's middle
//   adapter->SmoothScrollTo(12, 0.3f, 0.5f, 0.5f, on_progress, true);   // stepped per frame
//
// Holders leaving the view are kept for reuse and handed the next item that comes into view, so
// one holder shows many items over its life. A grid groups its items in rows of a fixed number of
// cells; the last row's surplus cells are inactive. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui_widgets.h"

namespace engine {

class ItemViewsHolder : public rt::Object {
 public:
  int32_t item_index = -1;
  Handle<GameObject> root;

  // Makes root a copy of the prefab under the parent, then activates it and collects its views
  // when asked.
  void Init(const Handle<GameObject>& prefab, const Handle<Transform>& parent, int32_t index,
            bool activate_root, bool collect_views);
  virtual void CollectViews() {}
};

class CellGroupViewsHolder : public ItemViewsHolder {
 public:
  std::vector<rt::Ref<ItemViewsHolder>> cells;
  int active_cells = 0;
};

class ScrollListParams : public rt::Object {
 public:
  // The template each holder's root is copied from, and the object the copies go under.
  Handle<GameObject> item_prefab;
  Handle<Transform> content;
  float viewport_size = 400;
  float item_size = 100;
};

class GridListKitParams : public ScrollListParams {
 public:
  int cells_per_group = 3;
};

// What the list and grid adapters share: rows of one size, the visible window, recycling,
// resets and (smooth) scrolling.
class ScrollListBase : public MonoBehaviour {
 public:
  bool IsInitialized() const { return initialized_; }
  int GetItemsCount() const { return items_; }
  // Forgets every shown item and shows `count` (negative counts as 0) from the current position.
  void ResetItems(int count, bool content_position_stays = false, bool keep_velocity = false);
  // Places item `index` so that its point at `item_pivot` (0 start, 1 end) lies at
  // `normalized_offset` of the viewport; clamped to the content.
  void ScrollTo(int index, float normalized_offset = 0, float item_pivot = 0);
  // The same over `duration` seconds of game time, one step per frame; on_progress gets the
  // progress in (0, 1] after each step (exactly 1 at the end) and stops the scroll by returning
  // false. False when another smooth scroll runs and override_current is not set.
  bool SmoothScrollTo(int index, float duration, float normalized_offset, float item_pivot,
                      std::function<bool(float)> on_progress, bool override_current);
  bool IsSmoothScrolling() const { return static_cast<bool>(smooth_); }
  // The running smooth scroll's duration; 0 when none runs.
  float SmoothScrollDuration() const { return smooth_ ? smooth_->duration : 0; }
  float ScrollPosition() const { return position_; }
  // The holders in view, in item order.
  virtual std::vector<rt::Ref<ItemViewsHolder>> VisibleItems() const;
  int VisibleItemsCount() const { return static_cast<int>(VisibleItems().size()); }

  void Start() override;
  void Update() override;
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 protected:
  virtual ScrollListParams& Parameters() = 0;
  virtual int RowCount() const { return items_; }
  virtual int RowOfItem(int index) const { return index; }
  virtual rt::Ref<ItemViewsHolder> CreateRowHolder(int row) = 0;
  virtual void UpdateRowHolder(ItemViewsHolder& holder) = 0;

 private:
  struct SmoothScroll {
    float from, to, duration, elapsed;
    std::function<bool(float)> on_progress;
  };
  float TargetPosition(int index, float offset, float pivot);
  float MaxPosition();
  // Shows the rows in view, recycling holders that left it.
  void Refresh();

  bool initialized_ = false;
  int items_ = 0;
  float position_ = 0;
  std::vector<rt::Ref<ItemViewsHolder>> visible_;
  std::vector<rt::Ref<ItemViewsHolder>> recycled_;
  std::unique_ptr<SmoothScroll> smooth_;
};

// One holder per item.
class ListAdapter : public ScrollListBase {
 protected:
  virtual rt::Ref<ItemViewsHolder> CreateViewsHolder(int item_index) = 0;
  virtual void UpdateViewsHolder(ItemViewsHolder& holder) = 0;

 private:
  rt::Ref<ItemViewsHolder> CreateRowHolder(int row) final { return CreateViewsHolder(row); }
  void UpdateRowHolder(ItemViewsHolder& holder) final { UpdateViewsHolder(holder); }
};

// Items in groups of cells; the kit makes each group from the cell prefab.
class GridAdapter : public ScrollListBase {
 public:
  std::vector<rt::Ref<ItemViewsHolder>> VisibleItems() const override;

 protected:
  GridListKitParams& Parameters() override = 0;
  // The group for a row: a holder with its own root under the content, and one cell per place.
  virtual rt::Ref<CellGroupViewsHolder> CreateViewsHolder(int group_index);
  virtual rt::Ref<ItemViewsHolder> CreateCellViewsHolder() {
    return rt::MakeRef<ItemViewsHolder>();
  }
  virtual void UpdateCellViewsHolder(ItemViewsHolder& cell) = 0;

 private:
  int RowCount() const override;
  int RowOfItem(int index) const override;
  rt::Ref<ItemViewsHolder> CreateRowHolder(int row) final { return CreateViewsHolder(row); }
  void UpdateRowHolder(ItemViewsHolder& holder) final;
  int CellsPerGroup() const;
};

// The animated scroll view: its position controller moves a position through the data; each
// data index in view has a cell standing at (index - position) * interval + offset of its way.
class ScrollPositionController : public MonoBehaviour {
 public:
  float Position() const { return position_; }
  // Sets the position and tells the listeners.
  void JumpTo(float position);
  int DataCount() const { return data_count_; }
  void SetDataCount(int count) { data_count_ = count; }
  bool Dragging() const { return dragging_; }
  void SetDragging(bool dragging) { dragging_ = dragging; }
  BasicUnityEvent<float>& OnUpdatePosition() { return on_update_position_; }

 private:
  float position_ = 0;
  int data_count_ = 0;
  bool dragging_ = false;
  BasicUnityEvent<float> on_update_position_;
};

class ScrollViewCell : public MonoBehaviour {
 public:
  int32_t data_index = -1;
  virtual void UpdateContent(const rt::Ref<rt::Object>& item) { content_ = item; }
  virtual void UpdatePosition(float) {}
  // Activates or deactivates the cell's object.
  virtual void SetVisible(bool visible);
  const rt::Ref<rt::Object>& Content() const { return content_; }

 private:
  rt::Ref<rt::Object> content_;
};

class CellScrollView : public MonoBehaviour {
 public:
  // A template object holding a ScrollViewCell; cells are copies of it under the view.
  Handle<GameObject> cell_template;
  float cell_interval = 0.25f;
  float cell_offset = 0.5f;

  const std::vector<rt::Ref<rt::Object>>& Data() const { return data_; }
  void SetData(std::vector<rt::Ref<rt::Object>> data) { data_ = std::move(data); }
  const std::vector<rt::Ref<ScrollViewCell>>& Cells() const { return cells_; }
  // Gives every cell in use its data item again.
  void UpdateContents();
  // Places the cells for the position.
  void UpdatePosition(float position);
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 protected:
  // A copy of the template under the view; none without a template holding a cell.
  virtual rt::Ref<ScrollViewCell> CreateCell();

 private:
  std::vector<rt::Ref<rt::Object>> data_;
  std::vector<rt::Ref<ScrollViewCell>> cells_;
};

// What a cell's animation needs: which state plays at which normalised time.
class Animator : public Behaviour {
 public:
  static int32_t StringToHash(std::string_view name);
  // Layer -1 stands for every layer.
  void Play(int32_t state_hash, int32_t layer, float normalized_time);
  int32_t StateHash() const { return state_hash_; }
  float NormalizedTime() const { return normalized_time_; }
  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  // The triggers set so far, in order, for the state machine to consume.
  void SetTrigger(std::string name) { triggers_.push_back(std::move(name)); }
  const std::vector<std::string>& Triggers() const { return triggers_; }
  void ClearTriggers() { triggers_.clear(); }
  rt::Ref<Component> Clone() const override;

 private:
  std::vector<std::string> triggers_;
  int32_t state_hash_ = 0;
  float normalized_time_ = 0;
  float speed_ = 1;
};

}  // namespace engine
