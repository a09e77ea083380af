// One box of a score sheet: a field, a sum or a row label, with a single black border.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zokdorv::ui {

class SheetCell : public QWidget {
  Q_OBJECT
 public:
  explicit SheetCell(QWidget* parent = nullptr);

  // Setters repaint only when something changes, so a redraw of an unchanged sheet is free.
  void SetText(const QString& text);
  void SetBackground(const QColor& colour);
  void SetTransparent(bool transparent);
  void SetTextColour(const QColor& colour);
  void SetBold(bool bold);

  const QString& Text() const { return text_; }
  const QColor& Background() const { return background_; }
  bool IsTransparent() const { return transparent_; }
  const QColor& TextColour() const { return textColour_; }
  bool IsBold() const { return font().bold(); }

 signals:
  void clicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString text_;
  QColor background_{Qt::white};
  QColor textColour_{Qt::black};
  bool transparent_ = false;
};

}  // namespace zokdorv::ui
