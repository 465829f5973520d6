#include "app/handlers/tuning.h"
#include "platform/window/label.h"
#include "tests/support/fakeplayer.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The build's host for a label of the catalogue (a default build's hosts lie under .invalid).
QString host(QLatin1StringView label) {
    return channels::hostSetting(label);
}

// Records what status2 showed at the moment the address was put.
class WatchingPlayer : public FakePlayer {
public:
    explicit WatchingPlayer(const platform::Label& status2)
        : m_status2(status2) {}
    QStringList captionsAtPut;
    void setURL(const QString& url) override {
        captionsAtPut << m_status2.caption();
        FakePlayer::setURL(url);
    }

private:
    const platform::Label& m_status2;
};

class TestTuning : public QObject {
    Q_OBJECT
private slots:
    void descriptionThenAddress() {
        platform::Label status2, status;
        status.setCaption(QStringLiteral("Co the khong tim thay ket noi ..."));
        status.setForeColour(platform::colour::red);
        WatchingPlayer media(status2);
        media.mode = QStringLiteral("invisible");
        const auto& vtc3 = *channels::findChannel("vtc3");
        const auto& thvl = *channels::findChannel("thvl");
        app::tune(vtc3, status2, media);
        app::tune(vtc3, status2, media); // the same channel again: written again
        app::tune(thvl, status2, media);
        const QString vtc3Text = QStringLiteral("Kenh truyen hinh The Thao (VTC3)");
        QCOMPARE(media.captionsAtPut,
                 (QStringList{vtc3Text, vtc3Text, QStringLiteral("Dai truyen hinh Vinh Long")}));
        const QString vtc3Url = QStringLiteral("URL=mms://%1:557/VTC3_03").arg(host("host-vtc"_L1));
        QCOMPARE(media.calls,
                 (QStringList{vtc3Url, vtc3Url,
                              QStringLiteral("URL=mms://%1/thvl/").arg(host("host-thvl"_L1))}));
        // Nothing else is touched: no stop first, no play after, the other line as it was.
        QCOMPARE(media.mode, QStringLiteral("invisible"));
        QCOMPARE(status.caption(), QStringLiteral("Co the khong tim thay ket noi ..."));
        QCOMPARE(status.foreColour(), platform::colour::red);
    }
};

QTEST_MAIN(TestTuning)
#include "tst_tuning.moc"
