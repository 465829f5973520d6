/*
 * Checks that 32-bit colour words become QColor values, either from their own bytes or through a
 * palette role, and that Label resolves such a word against the application's palette and shows
 * its caption literally.
 */
#include "platform/window/colour.h"
#include "platform/window/label.h"

#include <QApplication>
#include <QTest>

using namespace platform;

class TestColour : public QObject {
    Q_OBJECT
private slots:
    void resolvesWords() {
        QPalette p;
        // Every role set here gets its own colour, so a word resolved through the wrong one of
        // them fails the comparison.
        p.setColor(QPalette::HighlightedText, QColor(1, 2, 3));
        p.setColor(QPalette::ButtonText, QColor(4, 5, 6));
        p.setColor(QPalette::Button, QColor(7, 8, 9));
        p.setColor(QPalette::Dark, QColor(10, 11, 12));
        p.setColor(QPalette::Light, QColor(13, 14, 15));
        QCOMPARE(resolve(0x00FF0000, p), QColor(0, 0, 255)); // blue
        QCOMPARE(resolve(0x000000FF, p), QColor(255, 0, 0)); // red
        // The lowest byte is red and the third is blue: 0x123456 gives red 0x56, green 0x34 and
        // blue 0x12.
        QCOMPARE(resolve(0x00123456, p), QColor(0x56, 0x34, 0x12));
        QCOMPARE(resolve(colour::highlightText, p), QColor(1, 2, 3));
        QCOMPARE(resolve(colour::buttonText, p), QColor(4, 5, 6));
        QCOMPARE(resolve(colour::buttonFace, p), QColor(7, 8, 9));
        QCOMPARE(resolve(0x80000010, p), QColor(10, 11, 12)); // button shadow
        QCOMPARE(resolve(0x80000014, p), QColor(13, 14, 15)); // button highlight
        // None of the roles set above is white, so this word must not resolve through them.
        QCOMPARE(resolve(colour::captionText, p), QColor(Qt::white));
    }

    // A system colour follows the platform's palette when it changes after being set,
    // even under a window with a palette of its own.
    void labelResolvesWhenThePaletteChanges() {
        QWidget window;
        window.setPalette(QPalette(Qt::white));
        Label label(&window);
        label.setCaption(QStringLiteral("text"));
        label.setForeColour(colour::buttonText);
        const QPalette before = QApplication::palette();
        QPalette p = before;
        p.setColor(QPalette::ButtonText, QColor(10, 20, 30));
        QApplication::setPalette(p);
        // Grabbing renders the label without showing it, so the colour is read after a paint under
        // the new palette.
        label.grab();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(10, 20, 30));
        QApplication::setPalette(before);
    }

    void labelShowsMarkupAsText() {
        Label label;
        label.setCaption(QStringLiteral("<a href=\"x\">link</a><img src=\"y\">"));
        // QLabel's default, AutoText, would take this caption for rich text and render a link and
        // an image.
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QCOMPARE(label.caption(), QStringLiteral("<a href=\"x\">link</a><img src=\"y\">"));
        QVERIFY(!label.wordWrap());
    }
};

QTEST_MAIN(TestColour)
#include "tst_colour.moc"
