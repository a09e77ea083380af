// Input boxes whose text goes onto the wire: "|" and line breaks cannot be typed or pasted there.
#include "ui/FramingFreeInput.h"

#include <QLineEdit>

namespace zokdorv::ui {

QValidator::State FramingFreeValidator::validate(QString& input, int& position) const {
  for (qsizetype i = input.size() - 1; i >= 0; --i) {
    const QChar c = input.at(i);
    if (c != QLatin1Char('|') && c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    input.remove(i, 1);
    if (i < position) --position;
  }
  return Acceptable;
}

void KeepFramingOut(QLineEdit* edit) { edit->setValidator(new FramingFreeValidator(edit)); }

}  // namespace zokdorv::ui
