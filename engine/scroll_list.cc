// The list and grid windows, recycling and scrolling; the animated view's cell placement; the
// animator's state.
#include "engine/scroll_list.h"

#include <algorithm>
#include <cmath>

#include "engine/time.h"

namespace engine {

// Works out which rows or cells are in view and moves a small set of reusable objects onto them.
// In the lists, resets, jumps and smooth scrolling all set a clamped position and then call
// Refresh, which recycles holders and has the subclass fill those given a new row. The grid plugs
// into the same path by treating a group of cells as one row. The animated view keeps its own
// pool, indexed by slot, and places cells from a position passed in.
void ItemViewsHolder::Init(const Handle<GameObject>& prefab, const Handle<Transform>& parent,
                           int32_t index, bool activate_root, bool collect_views) {
  root = prefab ? engine::Object::Instantiate<GameObject>(prefab) : GameObject::Create("Item");
  if (parent) root->GetTransform()->SetParent(parent, false);
  item_index = index;
  if (activate_root) root->SetActive(true);
  if (collect_views) CollectViews();
}

void ScrollListBase::Start() { initialized_ = true; }

float ScrollListBase::MaxPosition() {
  ScrollListParams& p = Parameters();
  // 40 rows of 100 in a viewport of 400 give 3600; content shorter than the viewport gives 0, so
  // it cannot scroll.
  return std::max(0.0f, static_cast<float>(RowCount()) * p.item_size - p.viewport_size);
}

float ScrollListBase::TargetPosition(int index, float offset, float pivot) {
  ScrollListParams& p = Parameters();
  // The inner max keeps the clamp's bounds valid for an empty list, where the index becomes 0.
  float row = static_cast<float>(RowOfItem(std::clamp(index, 0, std::max(0, items_ - 1))));
  // Item 12 with offset and pivot 0.5, size 100 and viewport 400: 12.5 * 100 - 0.5 * 400 = 1050.
  float target = (row + pivot) * p.item_size - offset * p.viewport_size;
  return std::clamp(target, 0.0f, MaxPosition());
}

void ScrollListBase::ResetItems(int count, bool, bool) {
  items_ = std::max(count, 0);
  // With no holder left in the visible list, Refresh treats each row in view as new and updates
  // it, even if its index is unchanged.
  for (auto& holder : visible_) recycled_.push_back(holder);
  visible_.clear();
  smooth_.reset();
  // Must follow the change of the item count, which MaxPosition depends on.
  position_ = std::clamp(position_, 0.0f, MaxPosition());
  Refresh();
}

void ScrollListBase::ScrollTo(int index, float normalized_offset, float item_pivot) {
  smooth_.reset();
  position_ = TargetPosition(index, normalized_offset, item_pivot);
  Refresh();
}

bool ScrollListBase::SmoothScrollTo(int index, float duration, float normalized_offset,
                                    float item_pivot, std::function<bool(float)> on_progress,
                                    bool override_current) {
  if (smooth_ && !override_current) return false;
  // Start and target are fixed here; a later ResetItems or ScrollTo cancels the scroll rather than
  // bending it.
  smooth_ = std::make_unique<SmoothScroll>(
      SmoothScroll{position_, TargetPosition(index, normalized_offset, item_pivot),
                   std::max(duration, 0.0f), 0.0f, std::move(on_progress)});
  return true;
}

void ScrollListBase::Update() {
  if (!smooth_) return;
  smooth_->elapsed += Time::DeltaTime();
  // A zero duration finishes on the first update and avoids dividing by zero.
  float progress =
      smooth_->duration <= 0 ? 1.0f : std::min(1.0f, smooth_->elapsed / smooth_->duration);
  position_ = smooth_->from + (smooth_->to - smooth_->from) * progress;
  Refresh();
  // Copied because the callback may call ScrollTo or ResetItems, which destroy the scroll and the
  // function stored in it.
  auto step = smooth_->on_progress;
  bool go_on = !step || step(progress);
  if (!go_on || progress >= 1.0f) smooth_.reset();
}

std::vector<rt::Ref<ItemViewsHolder>> ScrollListBase::VisibleItems() const { return visible_; }

void ScrollListBase::Refresh() {
  ScrollListParams& p = Parameters();
  int rows = RowCount();
  // This empty range makes the loops below recycle every holder and show none.
  int first = 0, last = -1;
  if (rows > 0 && p.item_size > 0) {
    first = std::clamp(static_cast<int>(std::floor(position_ / p.item_size)), 0, rows - 1);
    // Position 250, viewport 400 and size 100 give rows 2 to 6. At position 200 the last is 5: a
    // row that only touches the far edge is left out.
    last = std::clamp(static_cast<int>(std::ceil((position_ + p.viewport_size) / p.item_size)) - 1,
                      first, rows - 1);
  }
  std::vector<rt::Ref<ItemViewsHolder>> kept;
  for (auto& holder : visible_) {
    if (holder->item_index >= first && holder->item_index <= last) {
      kept.push_back(holder);
    } else {
      if (holder->root) holder->root->SetActive(false);
      recycled_.push_back(holder);
    }
  }
  visible_.clear();
  for (int row = first; row <= last; ++row) {
    auto it =
        std::find_if(kept.begin(), kept.end(), [row](auto& h) { return h->item_index == row; });
    // A row that stays in view keeps its holder and is not updated again.
    if (it != kept.end()) {
      visible_.push_back(*it);
      continue;
    }
    rt::Ref<ItemViewsHolder> holder;
    if (!recycled_.empty()) {
      holder = recycled_.back();
      recycled_.pop_back();
    } else {
      holder = CreateRowHolder(row);
      if (!holder) continue;
    }
    // The index must be set before UpdateRowHolder, which finds the items to show from it.
    holder->item_index = row;
    if (holder->root) holder->root->SetActive(true);
    visible_.push_back(holder);
    UpdateRowHolder(*holder);
  }
}

void ScrollListBase::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  MonoBehaviour::VisitReferences(visit);
  for (auto& h : visible_) visit(h.get());
  // Recycled holders are reported too, since Refresh will hand them out again.
  for (auto& h : recycled_) visit(h.get());
}

int GridAdapter::CellsPerGroup() const {
  // Parameters is not const, hence the cast; the value is only read. The minimum of 1 protects the
  // divisions by this count.
  return std::max(1, const_cast<GridAdapter*>(this)->Parameters().cells_per_group);
}

int GridAdapter::RowCount() const {
  int per = CellsPerGroup();
  // Rounds up: 10 items in groups of 3 make (10 + 2) / 3 = 4 rows.
  return (GetItemsCount() + per - 1) / per;
}

int GridAdapter::RowOfItem(int index) const { return index / CellsPerGroup(); }

rt::Ref<CellGroupViewsHolder> GridAdapter::CreateViewsHolder(int group_index) {
  GridListKitParams& p = Parameters();
  auto group = rt::MakeRef<CellGroupViewsHolder>();
  group->Init(nullptr, p.content, group_index, true, false);
  for (int i = 0; i < CellsPerGroup(); ++i) {
    auto cell = CreateCellViewsHolder();
    // Cells start without an item; UpdateRowHolder assigns their indexes.
    cell->Init(p.item_prefab, group->root->GetTransform(), -1, true, true);
    group->cells.push_back(cell);
  }
  return group;
}

void GridAdapter::UpdateRowHolder(ItemViewsHolder& holder) {
  // The cast holds because CreateRowHolder is final here and makes only groups.
  auto& group = static_cast<CellGroupViewsHolder&>(holder);
  int per = CellsPerGroup();
  int first = group.item_index * per;
  // With 10 items in groups of 3, group 3 starts at item 9 and has one active cell.
  group.active_cells = std::clamp(GetItemsCount() - first, 0, per);
  for (int i = 0; i < static_cast<int>(group.cells.size()); ++i) {
    auto& cell = group.cells[static_cast<size_t>(i)];
    bool active = i < group.active_cells;
    if (cell->root) cell->root->SetActive(active);
    cell->item_index = active ? first + i : -1;
    if (active) UpdateCellViewsHolder(*cell);
  }
}

std::vector<rt::Ref<ItemViewsHolder>> GridAdapter::VisibleItems() const {
  std::vector<rt::Ref<ItemViewsHolder>> cells;
  for (auto& row : ScrollListBase::VisibleItems()) {
    auto& group = static_cast<CellGroupViewsHolder&>(*row);
    for (int i = 0; i < group.active_cells; ++i)
      cells.push_back(group.cells[static_cast<size_t>(i)]);
  }
  return cells;
}

void ScrollPositionController::JumpTo(float position) {
  position_ = position;
  on_update_position_.Invoke(position_);
}

void ScrollViewCell::SetVisible(bool visible) {
  if (auto go = GetGameObject()) go->SetActive(visible);
}

rt::Ref<ScrollViewCell> CellScrollView::CreateCell() {
  // Checked before copying, so an unusable template leaves no stray object behind.
  if (!cell_template || !cell_template->GetComponent<ScrollViewCell>()) return nullptr;
  auto copy = engine::Object::Instantiate<GameObject>(cell_template);
  copy->GetTransform()->SetParent(GetTransform(), false);
  return copy->GetComponent<ScrollViewCell>().Ref();
}

void CellScrollView::UpdateContents() {
  for (auto& cell : cells_) {
    // After SetData with a shorter list, a cell may still hold an index past the end; it is
    // skipped.
    if (IsAlive(cell.get()) && cell->data_index >= 0 &&
        cell->data_index < static_cast<int>(data_.size())) {
      cell->UpdateContent(data_[static_cast<size_t>(cell->data_index)]);
    }
  }
}

void CellScrollView::UpdatePosition(float position) {
  if (cell_interval <= 0) return;
  // The data indexes whose place lies in [0, 1].
  int first = static_cast<int>(std::ceil(position - cell_offset / cell_interval));
  // With interval 0.25, offset 0.5 and position 4, the range is 2 to 6, whose places run from 0 to
  // 1.
  int last = static_cast<int>(std::floor(position + (1 - cell_offset) / cell_interval));
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(data_.size()) - 1);
  size_t used = 0;
  for (int index = first; index <= last; ++index, ++used) {
    if (used == cells_.size()) {
      auto cell = CreateCell();
      // All existing cells are in use at this point, so there are none to hide.
      if (!cell) return;
      cells_.push_back(cell);
    }
    auto& cell = cells_[used];
    if (!IsAlive(cell.get())) continue;
    cell->SetVisible(true);
    // Content is set only when the index changes; after replacing the data, UpdateContents
    // refreshes cells that keep theirs.
    if (cell->data_index != index) {
      cell->data_index = index;
      cell->UpdateContent(data_[static_cast<size_t>(index)]);
    }
    cell->UpdatePosition((static_cast<float>(index) - position) * cell_interval + cell_offset);
  }
  for (; used < cells_.size(); ++used) {
    if (IsAlive(cells_[used].get())) cells_[used]->SetVisible(false);
  }
}

void CellScrollView::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  MonoBehaviour::VisitReferences(visit);
  for (auto& d : data_) {
    if (d) visit(d.get());
  }
}

int32_t Animator::StringToHash(std::string_view name) {
  // FNV-1a: stable across runs, as state hashes stored in scene data must be.
  uint32_t hash = 2166136261u;
  // The unsigned char keeps bytes above 127 from being sign-extended, and the unsigned product
  // wraps by definition.
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return static_cast<int32_t>(hash);
}

// The layer is ignored: one state is kept for the whole animator.
void Animator::Play(int32_t state_hash, int32_t, float normalized_time) {
  state_hash_ = state_hash;
  normalized_time_ = normalized_time;
}

// Pending triggers are not copied, so the clone starts with none.
rt::Ref<Component> Animator::Clone() const {
  auto copy = rt::MakeRef<Animator>();
  copy->state_hash_ = state_hash_;
  copy->normalized_time_ = normalized_time_;
  copy->speed_ = speed_;
  return copy;
}

}  // namespace engine
