#include "ui_common/control_state.h"

#include <algorithm>

namespace ui_common {

void ControlStates::Add(int id, ControlState state) {
  m_controls[id] = std::move(state);
  Touch(id);
}

const ControlState& ControlStates::Get(int id) const {
  static const ControlState kNone;
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? kNone : it->second;
}

std::vector<int> ControlStates::Ids() const {
  std::vector<int> ids;
  ids.reserve(m_controls.size());
  for (const auto& [id, state] : m_controls) ids.push_back(id);
  return ids;
}

ControlState& ControlStates::At(int id) {
  return m_controls[id];
}

void ControlStates::SetEnabled(std::initializer_list<int> ids, bool enabled) {
  for (const int id : ids) {
    ControlState& c = At(id);
    if (c.enabled == enabled) continue;
    c.enabled = enabled;
    Touch(id);
  }
}

void ControlStates::SetChecked(int id, bool checked) {
  ControlState& c = At(id);
  if (c.checked == checked) return;
  c.checked = checked;
  Touch(id);
}

void ControlStates::SetVisible(int id, bool visible) {
  ControlState& c = At(id);
  if (c.visible == visible) return;
  c.visible = visible;
  Touch(id);
}

void ControlStates::SetText(int id, std::string text) {
  ControlState& c = At(id);
  if (c.text == text) return;
  c.text = std::move(text);
  Touch(id);
}

void ControlStates::SetItems(int id, std::vector<std::string> items, int selected,
                             std::string text) {
  ControlState& c = At(id);
  c.items = std::move(items);
  c.selected = selected;
  c.text = std::move(text);
  Touch(id);
}

void ControlStates::SetSelection(int id, int selected, std::string text) {
  ControlState& c = At(id);
  if (c.selected == selected && c.text == text) return;
  c.selected = selected;
  c.text = std::move(text);
  Touch(id);
}

void ControlStates::SetProgress(int id, int position, int maximum) {
  ControlState& c = At(id);
  if (c.position == position && c.maximum == maximum) return;
  c.position = position;
  c.maximum = maximum;
  Touch(id);
}

void ControlStates::SetTip(int id, std::string tip) {
  ControlState& c = At(id);
  if (c.tip && *c.tip == tip) return;
  c.tip = std::move(tip);
  Touch(id);
}

void ControlStates::Touch(int id) {
  if (std::find(m_changed.begin(), m_changed.end(), id) == m_changed.end()) {
    m_changed.push_back(id);
  }
}

std::vector<int> ControlStates::TakeChanged() {
  std::vector<int> changed;
  changed.swap(m_changed);
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace ui_common
