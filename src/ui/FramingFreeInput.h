// Input boxes whose text goes onto the wire: "|" and line breaks cannot be typed or pasted there.
#pragma once

#include <QValidator>

class QLineEdit;

namespace zokdorv::ui {

// Removes every "|", CR and LF from the text as it is typed or pasted: a "|" ends a network
// message, so a name holding one would carry messages of its own.
class FramingFreeValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
};

// Gives `edit` the validator above.
void KeepFramingOut(QLineEdit* edit);

}  // namespace zokdorv::ui
