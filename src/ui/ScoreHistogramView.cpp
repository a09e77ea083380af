// Painting the picture of the totals.
#include "ui/ScoreHistogramView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ai/TestRun.h"
#include "config/Texts.h"
#include "ui/UiGeometry.h"

namespace zokdorv::ui {
namespace {

constexpr int kBandEdges[] = {900, 975, 1100};  // the lower edges of bands 2, 1 and 0
// Band backgrounds from the lowest band to the highest.
const QColor kBandTints[4] = {QColor(0xFF, 0xE0, 0xE0), QColor(0xFF, 0xF0, 0xC8), QColor(0xF0, 0xFF, 0xC8),
                              QColor(0xD0, 0xFF, 0xD0)};
const QColor kBar(0x30, 0x60, 0xB0);
const QColor kAverage(0xC0, 0x00, 0x00);
const QColor kBandEdge(0x60, 0x60, 0xA0);

}  // namespace

ScorePicture PictureOfRun(const QString& title, const ScoreHistogram& histogram, double average) {
  ScorePicture picture;
  picture.Title = title;
  picture.Bars = BinBars(histogram);
  picture.Games = histogram.Games();
  picture.Average = average;
  picture.Bands = {histogram.CountBetween(1100, histogram.To(std::max(0, histogram.Bins() - 1))),
                   histogram.CountBetween(975, 1099), histogram.CountBetween(900, 974),
                   histogram.Bins() ? histogram.CountBetween(histogram.From(0), 899) : 0};
  return picture;
}

ScoreHistogramView::ScoreHistogramView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scoreHistogram"));
  setMinimumSize(sizeHint());
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
}

void ScoreHistogramView::SetPicture(ScorePicture picture, bool english) {
  picture_ = std::move(picture);
  english_ = english;
  update();
}

void ScoreHistogramView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QFont font = UiFont(8, false);
  p.setFont(font);
  const QFontMetrics metrics(font);
  const int line = metrics.height();

  p.setPen(Qt::black);
  p.setFont(UiFont(8.25, true));
  p.drawText(QRect(6, 2, width() - 12, line + 2), Qt::AlignLeft | Qt::AlignVCenter, picture_.Title);
  p.setFont(font);
  if (picture_.Bars.empty() || picture_.Games <= 0) return;

  // The plot: the band labels above it, the total axis below it, the counts at its left.
  const QRect plot(44, 3 * line + 10, width() - 54, height() - (3 * line + 10) - (line + 10));
  const int low = std::min(picture_.Bars.front().From, 875);
  const int high = std::max(picture_.Bars.back().To + 1, 1125);
  auto x = [&](double total) { return plot.left() + (total - low) * plot.width() / double(high - low); };
  // Bars of unequal width show games per 25 points, so their areas compare fairly.
  auto density = [](const ScoreBar& bar) {
    return bar.Count * double(ScoreHistogram::kBinWidth) / double(bar.To - bar.From + 1);
  };
  double top = 0;
  for (const ScoreBar& bar : picture_.Bars) top = std::max(top, density(bar));
  top = std::max(1.0, top);
  auto y = [&](double value) { return plot.bottom() - value * plot.height() / top; };

  // The bands: tinted strips, each named with its share of the games above the plot.
  const int edges[5] = {low, kBandEdges[0], kBandEdges[1], kBandEdges[2], high};
  for (int i = 0; i < 4; ++i) {
    const int band = 3 - i;
    const QRectF strip(QPointF(x(edges[i]), plot.top()), QPointF(x(edges[i + 1]), plot.bottom()));
    p.fillRect(strip, kBandTints[i]);
    const long long count = picture_.Bands[static_cast<std::size_t>(band)];
    // The name above its share, so that the narrow band in the middle keeps both readable.
    const QString share = QStringLiteral("%1%").arg(static_cast<long long>(100 * count / picture_.Games));
    p.setPen(Qt::black);
    p.drawText(QRectF(strip.left(), plot.top() - 2 * line - 3, strip.width(), line), Qt::AlignCenter,
               QString::fromLatin1(TestFigures::BandName(band)));
    p.drawText(QRectF(strip.left(), plot.top() - line - 3, strip.width(), line), Qt::AlignCenter, share);
  }

  p.setPen(QPen(kBar.darker(150), 1));
  p.setBrush(kBar);
  for (const ScoreBar& bar : picture_.Bars) {
    if (bar.Count == 0) continue;
    p.drawRect(QRectF(QPointF(x(bar.From), y(density(bar))), QPointF(x(bar.To + 1), plot.bottom())));
  }
  p.setBrush(Qt::NoBrush);
  // The band edges over the bars.
  p.setPen(QPen(kBandEdge, 1));
  for (int edge : kBandEdges) p.drawLine(QPointF(x(edge), plot.top()), QPointF(x(edge), plot.bottom()));

  // The axes: games per 25 points at the left, totals every 100 points below.
  p.setPen(Qt::black);
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  const long long topCount = std::llround(top);
  p.drawText(QRect(0, plot.top() - line / 2, plot.left() - 4, line), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(topCount));
  p.drawText(QRect(0, plot.bottom() - line / 2, plot.left() - 4, line), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("0"));
  for (int total = (low + 99) / 100 * 100; total <= high; total += 100) {
    const double at = x(total);
    p.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() + 3));
    p.drawText(QRectF(at - 30, plot.bottom() + 4, 60, line), Qt::AlignCenter, QString::number(total));
  }

  // The average: a red line through the plot, named at its top.
  p.setPen(QPen(kAverage, 2));
  const double at = x(picture_.Average);
  p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
  const QString average = QStringLiteral("%1 %2").arg(Text(TextId::HistogramAverage, english_)).arg(
      static_cast<long long>(std::trunc(picture_.Average)));
  const int width = metrics.horizontalAdvance(average) + 6;
  const double left = std::clamp(at + 3, double(plot.left()), double(plot.right() - width));
  p.fillRect(QRectF(left, plot.top() + 2, width, line), QColor(255, 255, 255, 220));
  p.drawText(QRectF(left, plot.top() + 2, width, line), Qt::AlignCenter, average);
}

}  // namespace zokdorv::ui
