#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui_common {

// What a view shows of one control. A view of any toolkit draws these and nothing else.
struct ControlState {
  bool enabled = true;
  bool checked = false;  // radios and check boxes
  bool visible = true;
  std::string text;  // an edit's or a drop-down box's text (UTF-8), a status line's message
  std::vector<std::string> items;  // a drop-down box's items, in order
  int selected = -1;               // a drop-down box's selected item; -1 for none
  // The control's tooltip, when the model sets one (empty: none); otherwise the view's own.
  std::optional<std::string> tip;
  int position = 0;  // a progress bar's position, from 0 to `maximum`
  int maximum = 100;
};

// The controls of one window by id, and which of them changed since the view last looked.
class ControlStates {
 public:
  // Registers a control with its start state.
  void Add(int id, ControlState state = {});
  // The control's state; an id never added reads as a default control.
  const ControlState& Get(int id) const;
  bool Has(int id) const { return m_controls.count(id) != 0; }
  std::vector<int> Ids() const;

  void SetEnabled(std::initializer_list<int> ids, bool enabled);
  void SetChecked(int id, bool checked);
  void SetVisible(int id, bool visible);
  void SetText(int id, std::string text);
  void SetItems(int id, std::vector<std::string> items, int selected, std::string text);
  void SetSelection(int id, int selected, std::string text);
  void SetProgress(int id, int position, int maximum);
  void SetTip(int id, std::string tip);
  // Marks a control changed so that the view shows it again (a view whose control holds
  // another text than the model kept).
  void Touch(int id);

  // The ids changed since the last call, in ascending order; clears the list.
  std::vector<int> TakeChanged();

 private:
  ControlState& At(int id);
  std::map<int, ControlState> m_controls;
  std::vector<int> m_changed;
};

}  // namespace ui_common
