/*
 * Builds the About pane and the separate About window from the same helpers, so both show the same
 * version line and legal notice. The pane stacks an identity section with the update button, a
 * section of three links and the notice, and it leaves the real work to two callbacks handed in by
 * its creator: one checks for updates, the other opens a URL. Either callback may be empty, and
 * its control then does nothing when clicked. The window is a frameless card that paints its own
 * background and handles its own dragging and Escape, since it has no title bar to do so.
 */
#include "ui/settings/AboutSettingsView.h"

#include "ui/kit/AppVersion.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/settings/AboutLinks.h"
#include "ui/settings/SettingsSection.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Plain text is set explicitly because a QLabel otherwise guesses the format, and a text that
// looks like markup would be rendered instead of shown as written. The secondary colour goes
// through followTextColor() rather than a palette set once here.
QLabel *label(const QString &text, int size, QWidget *parent, bool secondary = false)
{
    auto *l = new QLabel(text, parent);
    l->setFont(ViewStyle::font(size));
    l->setTextFormat(Qt::PlainText);
    if (secondary)
        ViewStyle::followTextColor(l, SystemColor::secondaryLabel);
    return l;
}

// Returns a row without a parent, which the caller hands to SettingsSection::addRow(). The address
// is a button only if there is both a text to show and a valid target; if either is missing, the
// row stays in place with a note instead, so the section has the same three rows in every build.
QWidget *linkRow(const QString &title, const QString &shown, const QUrl &target,
                 const std::function<void(const QUrl &)> &openURL)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(title, 13, row));
    layout->addStretch(1);
    if (shown.isEmpty() || !target.isValid()) {
        // The build names no address: nothing to open.
        layout->addWidget(label(QObject::tr("Not set"), 13, row, true));
        return row;
    }
    auto *link = new StyledButton(ButtonStyle::HoverActionButtonStyleText, shown, row);
    link->setAccessibleName(title + QStringLiteral(": ") + shown);
    // Both values are captured by copy: openURL is only a reference to the caller's function, and
    // the click comes long after this call has returned.
    QObject::connect(link, &StyledButton::clicked, row, [openURL, target] {
        if (openURL)
            openURL(target);
    });
    layout->addWidget(link);
    return row;
}

// The About window's card: painted translucent, dragged by its background.
class AboutCard : public QWidget {
public:
    AboutCard()
    {
        // Without a frame the system offers no title bar, hence the dragging, the Escape key and
        // the painted close button. The translucent background leaves the corners outside the
        // rounded path see-through. Closing also deletes the card with all its children, so one
        // card serves for one showing.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-point inset puts the 1-point border on whole pixels. On a card 440 wide the
        // path runs from 0.5 to 439.5, so the stroke covers 0 to 1 and 439 to 440; without the
        // inset half of it would fall outside the widget and be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, SystemColors::current(NamedTint::thinMaterial, this));
        painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 1));
        painter.drawPath(path);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button starts a drag. When the system takes over the move, m_dragging
        // stays false, so mouseMoveEvent() does not move the card a second time.
        if (event->button() != Qt::LeftButton)
            return;
        // The window system moves it where it can; otherwise it follows the pointer here.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        // The distance from the card's corner to the pointer stays constant during the drag. With
        // the card at (400, 200) and a press at (500, 300) it is (100, 100); a pointer moved to
        // (520, 310) then puts the card at (420, 210).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging)
            move(event->globalPosition().toPoint() - m_dragOffset);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        // Other keys go on to the base class, which ignores those it has no use for.
        QWidget::keyPressEvent(event);
    }

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace

// Static, because the About window shows the same line without having a pane.
QString AboutSettingsView::versionText()
{
    return tr("Version %1 (%2)").arg(appVersionString(), appBuildNumber());
}

// The year is a parameter, so the text depends on nothing but its argument and the translation:
// 2027 gives a range of 2024 to 2027. Both callers pass the current year when they are built.
QString AboutSettingsView::legalNotice(int currentYear)
{
    return tr("Copyright \u00a9 2024\u2013%1 the Tavo developers.\nAll rights reserved.").arg(currentYear);
}

AboutSettingsView::AboutSettingsView(std::function<void(QWidget *window)> checkForUpdates,
                                     std::function<void(const QUrl &)> openURL, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(18);

    auto *identity = new SettingsSection({}, this);
    auto *identityRow = new QWidget;
    auto *row = new QHBoxLayout(identityRow);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(16);
    const QIcon icon = QApplication::windowIcon();
    // Without an application icon the label is left out altogether, so the name moves to the left
    // edge instead of standing beside an empty space.
    if (!icon.isNull()) {
        auto *image = new QLabel(identityRow);
        image->setPixmap(icon.pixmap(64, 64));
        row->addWidget(image);
    }
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *name = label(QStringLiteral("Tavo"), 22, identityRow);
    name->setFont(ViewStyle::font(22, QFont::Medium));
    names->addWidget(name);
    m_version = label(versionText(), 12, identityRow, true);
    // Lets the user select and copy the version, with the mouse or the keyboard.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    names->addWidget(m_version);
    row->addLayout(names);
    row->addStretch(1);
    identity->addRow(identityRow);
    m_check = new StyledButton(ButtonStyle::OutlineButtonStyle, tr("Check for Updates"));
    // window() is asked for at the click, not now: while the pane is being built it may not yet
    // sit in its final top-level window.
    connect(m_check, &StyledButton::clicked, this, [this, checkForUpdates] {
        if (checkForUpdates)
            checkForUpdates(window());
    });
    auto *checkRow = new QWidget;
    auto *checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    m_check->setParent(checkRow);
    checkLayout->addWidget(m_check);
    checkLayout->addStretch(1);
    identity->addRow(checkRow);
    layout->addWidget(identity);

    const AboutLinks links = AboutLinks::ofThisBuild();
    auto *linkSection = new SettingsSection({}, this);
    // An empty host or mail address gets an invalid QUrl rather than a bare scheme, so linkRow()
    // sees that there is nothing to open. The repository needs no such test, as its URL comes
    // complete and an empty one is already invalid.
    linkSection->addRow(linkRow(tr("Website"), links.websiteHost,
                                links.websiteHost.isEmpty() ? QUrl() : QUrl(QStringLiteral("https://") + links.websiteHost),
                                openURL));
    linkSection->addRow(linkRow(tr("GitHub"), links.repository, QUrl(links.repositoryURL), openURL));
    linkSection->addRow(linkRow(tr("Support"), links.supportEmail,
                                links.supportEmail.isEmpty() ? QUrl()
                                                             : QUrl(QStringLiteral("mailto:") + links.supportEmail),
                                openURL));
    layout->addWidget(linkSection);

    auto *notice = label(legalNotice(QDate::currentDate().year()), 11, this, true);
    notice->setWordWrap(true);
    layout->addWidget(notice);
    layout->addStretch(1);
}

// The card is created without a parent, which makes it a top-level window. Its size is fixed, so
// the layout only places the contents and never resizes the card; showing it is left to the
// caller, through window().
AboutWindowController::AboutWindowController(const InterfaceEnvironment &interface) : m_window(new AboutCard)
{
    interface.attach(m_window);
    m_window->setWindowTitle(tr("About Tavo"));
    m_window->setAccessibleName(tr("About Tavo"));
    m_window->setFixedSize(440, 150);
    auto *outer = new QHBoxLayout(m_window);
    outer->setContentsMargins(30, 0, 30, 0);
    outer->setSpacing(20);
    outer->setAlignment(Qt::AlignCenter);
    auto *image = new QLabel(m_window);
    // The fixed size keeps the space free even without an icon, so the text column stays where it
    // is.
    image->setFixedSize(84, 84);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(84, 84));
    outer->addWidget(image);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(label(QStringLiteral("Tavo"), 28, m_window));
    auto *version = label(AboutSettingsView::versionText(), 12, m_window, true);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(version);
    column->addSpacing(10);
    auto *notice = label(AboutSettingsView::legalNotice(QDate::currentDate().year()), 11, m_window, true);
    notice->setWordWrap(true);
    notice->setFixedWidth(286);
    column->addWidget(notice);
    outer->addLayout(column);
    // Kept out of the layout and placed by hand, so it stays in the top left corner whatever the
    // layout does with the rest. It can be reached with Tab, but a click does not move the focus
    // to it.
    auto *close = new StyledButton(ButtonStyle::HoverActionButtonStyle, {}, m_window);
    close->setSymbolName(QStringLiteral("xmark"));
    close->setAccessibleName(tr("Close"));
    close->setFocusPolicy(Qt::TabFocus);
    close->setFixedSize(22, 22);
    close->move(10, 10);
    connect(close, &StyledButton::clicked, m_window, &QWidget::close);
}

AboutWindowController::~AboutWindowController() = default;
