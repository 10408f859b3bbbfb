#pragma once
// A single-line text entry. Typing needs focus, which a tap (or selection) gives; losing the
// selection or pressing enter ends the edit and fires onEndEdit.
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"

namespace engine {

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ISubmitHandler,
                   public ITextInputHandler {
 public:
  int characterLimit = 0;    // in characters (code points); 0 = no limit
  int byteLimit = 0;         // in UTF-8 bytes, whole characters only; 0 = no limit
  Ref<Text> textComponent;   // shows the text
  Ref<Graphic> placeholder;  // enabled exactly while the text is empty
  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  // Cut to characterLimit and byteLimit; fires onValueChanged when the text changes.
  void SetText(std::string value);
  void SetTextWithoutNotify(std::string value);

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  // Ends the edit when focused: fires onEndEdit.
  void DeactivateInputField();

  // A player typing: focuses the field, then each character is one keystroke (onValueChanged
  // per character kept, characters past the limit dropped); a newline submits.
  void Type(const std::string& utf8);
  void Backspace();
  // Enter: ends the edit (onEndEdit), focused or not.
  void Submit();

  void OnPointerClick(PointerEventData& data) override;
  void OnSelect() override { ActivateInputField(); }
  void OnDeselect() override { DeactivateInputField(); }
  void OnSubmit() override { Submit(); }
  void OnTextInput(const std::string& utf8) override;
  void OnBackspace() override { Backspace(); }
  void Start() override { UpdateLabel(); }
  void OnDisable() override;

 private:
  void UpdateLabel();
  std::string text_;
  bool focused_ = false;
};

}  // namespace engine
