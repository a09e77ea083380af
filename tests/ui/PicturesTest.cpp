// Pictures: sizes at each pixel ratio, the dice colours, the icons and the board skins.
#include <QApplication>
#include <QImage>
#include <QTest>

#include "ui/Pictures.h"

using namespace zokdorv::pictures;

namespace {

// Each of red, green and blue must lie within the tolerance; alpha is not compared. For example,
// with tolerance 10, (200,200,90) matches (205,195,95).
bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The hex name of the sampled colour serves as the failure message, so a failed check shows what
// was actually drawn.
QString Describe(QColor c) { return c.name(); }

// Only pixels more than half covered (alpha above 128) count, so faint smoothed edges add nothing;
// an empty image gives 0.
int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128) ++count;
  return count;
}

// The largest difference of any channel, alpha included, between two pictures of one size;
// edge smoothing is not exactly symmetric, so mirror images differ a little.
int MaxDifference(const QImage& a, const QImage& b) {
  // b is read at a's coordinates, so b must be at least as large as a; both icons compared here
  // come from one size and ratio.
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return most;
}

struct Average {
  double r = 0, g = 0, b = 0;
};

// Each channel is divided by the pixel count before it is added, which yields the per-channel mean
// directly; alpha is ignored, and an empty image leaves all three at 0.
Average AverageColour(const QImage& image) {
  Average a;
  const double n = double(image.width()) * image.height();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      a.r += qRed(p) / n;
      a.g += qGreen(p) / n;
      a.b += qBlue(p) / n;
    }
  return a;
}

}  // namespace

class PicturesTest : public QObject {
  Q_OBJECT

 private slots:
  // There are 2 ratios × 2 states × 6 faces, so 24 rows, named for instance "face 3 held x2".
  void diceHaveTheirSizeAndColours_data() {
    QTest::addColumn<int>("face");
    QTest::addColumn<bool>("held");
    QTest::addColumn<qreal>("dpr");
    for (qreal dpr : {1.0, 2.0})
      for (bool held : {false, true})
        for (int face = 1; face <= 6; ++face)
          QTest::addRow("face %d %s x%g", face, held ? "held" : "free", dpr) << face << held << dpr;
  }

  void diceHaveTheirSizeAndColours() {
    QFETCH(int, face);
    QFETCH(bool, held);
    QFETCH(qreal, dpr);
    const QPixmap die = DieFace(face, held, dpr);
    // The size in device-independent units stays kDieSize at every ratio, while the pixel size
    // scales: at ratio 2 each side has 2 × kDieSize pixels.
    QCOMPARE(die.deviceIndependentSize().toSize(), QSize(kDieSize, kDieSize));
    QCOMPARE(die.size(), QSize(qRound(kDieSize * dpr), qRound(kDieSize * dpr)));

    const QImage image = die.toImage();
    const DieColours& colours = DieColoursFor(held);
    // Positions are fractions of the image, so one set of sample points serves both ratios; fx 0.5
    // is the middle column at any pixel size.
    const auto at = [&](double fx, double fy) {
      return QColor(image.pixel(int(fx * image.width()), int(fy * image.height())));
    };
    // Odd faces have a pip in the middle; even faces show the die's body there.
    const QColor centre = at(0.5, 0.5);
    // Odd faces must show the pip colour in the middle, within 10 per channel; even faces must
    // show the body colour there, within 24.
    if (face % 2 == 1)
      QVERIFY2(Near(centre, colours.pip, 10), qPrintable(Describe(centre)));
    else
      QVERIFY2(Near(centre, colours.body, 24), qPrintable(Describe(centre)));
    // The top-left pip of faces 4..6, and the body between pips.
    if (face >= 4) QVERIFY2(Near(at(0.27, 0.27), colours.pip, 10), qPrintable(Describe(at(0.27, 0.27))));
    QVERIFY2(Near(at(0.5, 0.2), colours.body, 30), qPrintable(Describe(at(0.5, 0.2))));
    // Rounded corners stay transparent so the board shows through.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  }

  // Besides the colour ranges, face 3 drawn free and held must give different images.
  void freeAndHeldDiceDiffer() {
    const DieColours& free = DieColoursFor(false);
    const DieColours& held = DieColoursFor(true);
    // Yellow body with cyan pips; blue body with white pips.
    QVERIFY(free.body.red() > 200 && free.body.green() > 200 && free.body.blue() < 100);
    QVERIFY(free.pip.red() < 60 && free.pip.green() > 150 && free.pip.blue() > 200);
    QVERIFY(held.body.blue() > 180 && held.body.red() < 80);
    QCOMPARE(held.pip, QColor(Qt::white));
    QVERIFY(DieFace(3, false, 1).toImage() != DieFace(3, true, 1).toImage());
  }

  // Faces 0 and 7 both give the same picture, and pixel (12,12) at ratio 1 must be body-coloured.
  void blankDieForFacesOutOfRange() {
    const QImage blank = DieFace(0, false, 1).toImage();
    QCOMPARE(blank, DieFace(7, false, 1).toImage());
    QVERIFY(Near(QColor(blank.pixel(12, 12)), DieColoursFor(false).body, 24));
  }

  void columnIcons() {
    for (qreal dpr : {1.0, 2.0}) {
      std::vector<QImage> icons;
      // Columns 0 to 3 must each be more than a fifth opaque; column 4, checked below, must draw
      // no opaque pixel at all.
      for (int column = 0; column < 4; ++column) {
        const QPixmap icon = ColumnIcon(column, dpr);
        QCOMPARE(icon.deviceIndependentSize().toSize(), QSize(kColumnIconSize, kColumnIconSize));
        icons.push_back(icon.toImage());
        QVERIFY2(OpaquePixels(icons.back()) > icons.back().width() * icons.back().height() / 5,
                 qPrintable(QString("column %1 is nearly empty").arg(column)));
      }
      // The up arrow is the down arrow turned upside down; the four icons differ.
      QVERIFY2(MaxDifference(icons[1], icons[0].mirrored(false, true)) < 48,
               qPrintable(QString::number(MaxDifference(icons[1], icons[0].mirrored(false, true)))));
      // Each of the six pairs among the four icons is compared, so no two icons may be identical.
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) QVERIFY(icons[a] != icons[b]);
      // A green tick in the box.
      const QColor tick(icons[3].pixel(int(7.0 * dpr), int(11.0 * dpr)));
      // The sample at (7,11) in device-independent units is scaled by the ratio, so it hits the
      // same spot at both sizes.
      QVERIFY2(tick.green() > 120 && tick.red() < 80, qPrintable(Describe(tick)));
      QCOMPARE(OpaquePixels(ColumnIcon(4, dpr).toImage()), 0);
    }
  }

  // Only pixels with alpha of at least 200 are counted; dark pixels must outnumber near-white ones
  // more than six to one, and at least one white pixel must exist.
  void rollButtonShowsTwoBlackDice() {
    const QImage image = RollButtonPicture(2.0).toImage();
    QCOMPARE(RollButtonPicture(2.0).deviceIndependentSize().toSize(), QSize(kRollPictureSize, kRollPictureSize));
    int dark = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = QColor::fromRgba(image.pixel(x, y));
        if (c.alpha() < 200) continue;
        if (c.lightness() < 70) ++dark;
        if (c.lightness() > 230) ++white;
      }
    QVERIFY(dark > 6 * white);
    QVERIFY(white > 0);  // the pips
  }

  // Every skin from 1 to kSkinCount must load at its fixed logical size; numbers 0 and 3 must give
  // a null pixmap.
  void skins() {
    for (qreal dpr : {1.0, 2.0}) {
      for (int skin = 1; skin <= kSkinCount; ++skin) {
        const QPixmap picture = Skin(skin, dpr);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(kSkinWidth, kSkinHeight));
      }
      // Grey silk; reddish-brown wood, dark enough for the light captions on it.
      const Average silk = AverageColour(Skin(1, dpr).toImage());
      // Grey means the channel means lie within 10 and 12 of each other.
      QVERIFY(std::abs(silk.r - silk.g) < 10 && std::abs(silk.g - silk.b) < 12);
      const Average wood = AverageColour(Skin(2, dpr).toImage());
      QVERIFY(wood.r > wood.g + 30 && wood.g > wood.b);
      // The upper bounds keep the wood's red mean below 190 and the silk's green mean below 170.
      QVERIFY(wood.r < 190 && silk.g < 170);
    }
    QVERIFY(Skin(0).isNull());
    QVERIFY(Skin(3).isNull());
  }

  void pointerAndProgramIcon() {
    const QCursor pointer = Pointer();
    QVERIFY(!pointer.pixmap().isNull());
    QCOMPARE(pointer.hotSpot(), QPoint(1, 1));
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes().size(), 7);
    // More than a third of the 32 × 32 pixmap, that is over 341 of 1024 pixels, must be opaque.
    QVERIFY(OpaquePixels(icon.pixmap(32, 32).toImage()) > 32 * 32 / 3);
  }
};

// The macro builds the application object before the slots run; every pixmap drawn above needs it.
QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
