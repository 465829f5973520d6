/*
 * Builds the credits window and the holder that creates it on demand. The constructor fits the
 * font before it makes the labels, and load fills the captions last, through the label pointers
 * that buildControls sets. The Close link and Esc merely hide the window, so the holder shows the
 * same one again, while the close box marks it closed and lets Qt delete it. The holder goes by
 * that mark as well as by its QPointer.
 */
#include "about/aboutwindow.h"

#include "about/linklabel.h"
#include "about/links.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "platform/window/window.h"
#include "settings.h"

#include <QCloseEvent>
#include <QShortcut>

#include <algorithm>

using platform::place;
using platform::twipsRect;

namespace about {

namespace {

QString aboutText() {
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Ambrio") + crlf + QStringLiteral("Xem truyen hinh Viet Nam truc tuyen") +
           crlf + crlf + settings::text(settings::creditLine) + crlf;
}

// The window keeps its fixed size whatever the platform's default font: where that font
// is too wide for a line beside the logo, the window's text is made smaller until every
// line fits (never larger than the default).
void fitFontBesideLogo(QWidget& window, const QStringList& lines) {
    // The text starts 3000 twips from the left, where buildControls puts the labels, and 2 pixels
    // stay free at the right. At 15 twips to a pixel that is 397 - 200 - 2 = 195 pixels.
    const int room = window.width() - twipsRect(3000, 0, 0, 0).x() - 2;
    QFont font = window.font();
    // Takes the font by reference and makes new metrics on each call, so the loop below measures
    // the size it has just set.
    const auto widest = [&] {
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    // Stops at 6 points even if a line is still too wide; from 9 points that is at most 12 steps.
    // A font sized in pixels reports -1 points and is left as it is.
    while (widest() > room && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    window.setFont(font);
}

// A label on the window's own background colour.
void fillWithWindowColour(QWidget& label) {
    label.setAutoFillBackground(true);
    platform::applyColour(label, QPalette::Window, platform::colour::captionText);
}

} // namespace

AboutWindow::AboutWindow(const platform::ActionProbe& loadProbe)
    : platform::ToolWindow(QStringLiteral("About Orvenda"), twipsRect(0, 0, 5955, 1635).size()) {
    setObjectName(QStringLiteral("about"));
    setAttribute(Qt::WA_DeleteOnClose);
    fillWithWindowColour(*this);
    // Measures the same strings that load sets as captions, so a change to the mail prefix there
    // belongs here too. Empty lines from the split measure zero and do no harm.
    fitFontBesideLogo(*this, aboutText().split(QStringLiteral("\r\n")) +
                                 QStringList{QStringLiteral("Email: ") + shownMailAddress()});
    buildControls();
    platform::centreOnScreen(*this);
    load(loadProbe);
}

void AboutWindow::buildControls() {
    auto* logo = place(new platform::PictureBox(QPixmap(QStringLiteral(":/orvendalogo.bmp")), this),
                       "orvendalogo", twipsRect(0, 0, 2700, 1635));
    logo->setCursor(platform::handCursor());

    m_about = place(new platform::Label(this), "about", twipsRect(3000, 120, 1845, 435));
    fillWithWindowColour(*m_about);
    m_about->setAutoSize(platform::Label::AutoSize::KeepLeft);

    m_mail = place(new LinkLabel(this), "mail", twipsRect(3000, 960, 1845, 435));
    m_mail->setCursor(platform::handCursor());
    m_mail->setAutoSize(platform::Label::AutoSize::KeepLeft);
    m_mail->setToolTip(QStringLiteral("Write to ") + mailAddress());
    connect(m_mail, &LinkLabel::clicked, this, platform::handlerSlot(mailLink));

    m_closes = place(new LinkLabel(this), "closes", twipsRect(5460, 1410, 390, 195));
    fillWithWindowColour(*m_closes);
    m_closes->setCursor(platform::handCursor());
    m_closes->setAutoSize(platform::Label::AutoSize::KeepLeft);
    m_closes->setCaption(QStringLiteral("Close"));
    // Hiding is not closing: WA_DeleteOnClose does not act, and the window stays ready for the
    // next show.
    connect(m_closes, &LinkLabel::clicked, this, platform::handlerSlot([this] { hide(); }));
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, m_closes,
            &LinkLabel::click);
}

void AboutWindow::load(const platform::ActionProbe& probe) {
    const platform::NamedAction steps[] = {
        {"closes.underline", [this] { m_closes->setUnderline(true); }},
        {"mail.underline", [this] { m_mail->setUnderline(true); }},
        {"mail.caption",
         [this] { m_mail->setCaption(QStringLiteral("Email: ") + shownMailAddress()); }},
        {"about.caption", [this] { m_about->setCaption(aboutText()); }},
    };
    for (const platform::NamedAction& step : steps) {
        if (probe)
            probe(step.name);
        step.run();
    }
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Qt deletes a closed window later, from the event loop. Until then the holder's QPointer is
    // still set, and this flag is what makes window() return null.
    m_closed = true;
    platform::ToolWindow::closeEvent(event);
}

AboutWindowHolder::~AboutWindowHolder() {
    // The QPointer is null if the window has already been deleted, and deleting null does nothing.
    delete m_window;
}

void AboutWindowHolder::show() {
    AboutWindow& window = buildIfNeeded();
    window.show();
    window.raise();
    window.activateWindow();
}

void AboutWindowHolder::hide() {
    // Builds the window if there is none, so a call at start-up prepares it unseen.
    buildIfNeeded().hide();
}

AboutWindow* AboutWindowHolder::window() const {
    return m_window && !m_window->isClosed() ? m_window.data() : nullptr;
}

AboutWindow& AboutWindowHolder::buildIfNeeded() {
    // Also true for a window that is closed but not yet deleted. Replacing the pointer does not
    // leak it, as it deletes itself.
    if (!window())
        m_window = new AboutWindow;
    return *m_window;
}

} // namespace about
