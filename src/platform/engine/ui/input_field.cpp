/*
 * Edits a UTF-8 string one whole character at a time and keeps its label and placeholder in step.
 * Activation sets the focus flag and selects the object in the EventSystem; typed text arrives
 * through OnTextInput, which ignores it without focus. Deselection, submit and disabling all end
 * in DeactivateInputField. A change stores the text and refreshes the label before onValueChanged
 * runs, so listeners see a consistent field.
 */
#include "platform/engine/ui/input_field.h"

#include <utility>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/event_system.h"

namespace engine {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9, A9 masks to 80 and continues, while
// C3 masks to C0 and starts a character.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += !IsContinuation(c);
  return n;
}

// Keeps the first `limit` characters (0 = all) that fit in `bytes` (0 = any), never part of
// a character.
std::string Truncate(std::string s, int limit, int bytes) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(s[i])) continue;
    size_t end = i + 1;
    while (end < s.size() && IsContinuation(s[end])) ++end;
    // With limit 2, "abc" stops at c, where seen is 2. With 4 bytes, three ASCII letters and a
    // two-byte character end at 5, so the cut falls before that character.
    if ((limit > 0 && seen++ == static_cast<size_t>(limit)) ||
        (bytes > 0 && end > static_cast<size_t>(bytes))) {
      s.resize(i);
      break;
    }
  }
  return s;
}

}  // namespace

void InputField::SetText(std::string value) {
  value = Truncate(std::move(value), characterLimit, byteLimit);
  // Compared after the cut, so a longer value that shortens to the current text fires nothing.
  if (value == text_) return;
  text_ = std::move(value);
  UpdateLabel();
  onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string value) {
  text_ = Truncate(std::move(value), characterLimit, byteLimit);
  UpdateLabel();
}

void InputField::UpdateLabel() {
  if (Text* t = textComponent.Get()) t->text = text_;
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  // Set before selecting, so an OnSelect that comes back here returns at the first check.
  focused_ = true;
  EventSystem::Of(app()).SetSelectedGameObject(&gameObject());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a listener that deactivates the field again cannot fire onEndEdit
  // twice.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Type(const std::string& utf8) {
  if (!IsInteractable()) return;
  ActivateInputField();
  OnTextInput(utf8);
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!focused_ || !IsInteractable()) return;
  for (size_t i = 0; i < utf8.size();) {
    size_t end = i + 1;
    while (end < utf8.size() && IsContinuation(utf8[end])) ++end;
    const std::string ch = utf8.substr(i, end - i);
    i = end;
    if (ch == "\n" || ch == "\r") {
      Submit();
      return;
    }
    if (ch.size() == 1 && (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7f)) continue;
    // A full field skips the character rather than leaving the loop, so a later newline still
    // submits.
    if (characterLimit > 0 && CodePoints(text_) >= static_cast<size_t>(characterLimit)) continue;
    if (byteLimit > 0 && text_.size() + ch.size() > static_cast<size_t>(byteLimit)) continue;
    text_ += ch;
    UpdateLabel();
    onValueChanged.Invoke(text_);
  }
}

void InputField::Backspace() {
  if (!focused_ || !IsInteractable() || text_.empty()) return;
  size_t cut = text_.size() - 1;
  while (cut > 0 && IsContinuation(text_[cut])) --cut;
  text_.resize(cut);
  UpdateLabel();
  onValueChanged.Invoke(text_);
}

void InputField::Submit() {
  if (!IsInteractable()) return;
  // Forces the flag so that DeactivateInputField fires onEndEdit for an unfocused field too.
  focused_ = true;
  DeactivateInputField();
}

void InputField::OnPointerClick(PointerEventData& data) {
  if (data.button == PointerButton::Left) ActivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  DeactivateInputField();
}

}  // namespace engine
