#pragma once
// The rows of the lobby's lists: copies of a row template under the list's content, stacked
// downward from its top, full width, one row height apart, in list order.
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"

namespace lobby {

// The `Row` component of a new copy of `row_template` under `content`; null when the template
// does not make one (the copy is destroyed again and the error logged with `row_type`).
template <class Row>
Row* AddListRow(const std::string& row_template, engine::GameObject& content, const char* list,
                const char* row_type) {
  engine::Ref<engine::GameObject> object = engine::Instantiate(
      row_template, engine::Vector3(0), engine::IdentityRotation(), &content.transform());
  Row* row = object ? object->GetComponent<Row>() : nullptr;
  if (!row) {
    engine::LogError("{} row template '{}' has no {}", list, row_template, row_type);
    if (object) engine::Destroy(object);
  }
  return row;
}

// Destroys the row at `index` and takes it out of the list.
template <class Row>
void RemoveListRow(std::vector<engine::Ref<Row>>& rows, size_t index) {
  if (Row* row = rows[index].Get()) engine::Destroy(&row->gameObject());
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
}

template <class Row>
void ClearListRows(std::vector<engine::Ref<Row>>& rows) {
  for (auto& row : rows)
    if (row) engine::Destroy(&row->gameObject());
  rows.clear();
}

// Row `index` from the top of its content.
inline void PlaceListRow(engine::GameObject& row, size_t index, float height) {
  engine::RectTransform& rt = engine::RectTransform::Of(row);
  rt.anchorMin = engine::Vector2(0, 1);
  rt.anchorMax = engine::Vector2(1, 1);
  rt.pivot = engine::Vector2(0.5f, 1);
  rt.sizeDelta = engine::Vector2(0, height);
  rt.anchoredPosition = engine::Vector2(0, -height * static_cast<float>(index));
}

// Every row at its place in the list; a destroyed row keeps its place empty.
template <class Row>
void StackListRows(const std::vector<engine::Ref<Row>>& rows, float height) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]) PlaceListRow(rows[i]->gameObject(), i, height);
}

}  // namespace lobby
