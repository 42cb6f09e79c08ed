/*
 * Lays out four painted cards and turns a click on one into a web page opened on the desktop. The
 * constructor fills the cards from a local table whose actions call openIssuePage() or
 * openSocialProfile(). Both read their address from the settings at the moment of the click and
 * end in open(), which filters the address, hands it to openURL and hides the form. A missing
 * setting takes the same path as an empty QUrl, so the form closes even when no page opens.
 */
#include "ui/sidebar/FeedbackForm.h"

#include "platform/UserDefaults.h"
#include "ui/kit/PaintedButton.h"
#include "ui/sidebar/SidebarColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One link card: its symbol in its colour, title and text, and an arrow; tinted while hovered.
class FeedbackCard : public PaintedButton {
public:
    FeedbackCard(const QString &symbol, SidebarTint tint, const QString &title, const QString &text, QWidget *parent)
        : PaintedButton(parent), m_symbol(symbol), m_tint(tint), m_title(title), m_text(text)
    {
        setCursor(Qt::PointingHandCursor);
        // The painting offsets depend on this height: the title fills 12 to 30 and the text 32 to
        // 48, so a change here needs a change in paintButton() too.
        setFixedHeight(58);
        setAccessibleName(title);
    }

protected:
    QPainterPath focusRingPath() const override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        return path;
    }
    void paintButton(QPainter &painter, bool dark) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is stroked centred on the rectangle's edge, so without this inset its outer
        // half would fall outside the widget and be clipped.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 0.5));
        // Keyboard focus gives the same tint as the pointer, so a card reached with Tab stands out
        // as well.
        painter.setBrush(isHovering() || hasFocus() ? SystemColors::withOpacity(SystemColors::color(SystemColor::control, dark), 0.3)
                                                    : QColor(Qt::transparent));
        painter.drawRoundedRect(card, 8, 8);
        const QPixmap symbol = SymbolImage::pixmap(m_symbol, 16, SidebarColors::tint(m_tint, dark), devicePixelRatioF());
        painter.drawPixmap(QPointF(12, (height() - symbol.deviceIndependentSize().height()) / 2), symbol);
        const QFont titleFont = ViewStyle::font(14, QFont::Medium);
        const QFont textFont = ViewStyle::font(12);
        const int left = 40;
        // Keeps the text clear of the arrow. In the 400 wide form with margins of 20 a card is 360
        // wide, so the column runs from 40 to 324 and the text is elided beyond 284.
        const int right = width() - 36;
        painter.setFont(titleFont);
        painter.setPen(SystemColors::color(SystemColor::label, dark));
        painter.drawText(QRect(left, 12, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        painter.setFont(textFont);
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
        painter.drawText(QRect(left, 32, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(textFont).elidedText(m_text, Qt::ElideRight, right - left));
        const QPixmap arrow = SymbolImage::pixmap(QStringLiteral("arrow.up.right"), 12,
                                                  SystemColors::color(SystemColor::secondaryLabel, dark), devicePixelRatioF());
        painter.drawPixmap(QPointF(width() - 12 - arrow.deviceIndependentSize().width(),
                                   (height() - arrow.deviceIndependentSize().height()) / 2),
                           arrow);
    }

private:
    QString m_symbol;
    SidebarTint m_tint;
    QString m_title;
    QString m_text;
};

} // namespace

FeedbackForm::FeedbackForm(SidebarViewModel *viewModel, UserDefaults *defaults, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_defaults(defaults)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    // Assigned here as the default, so whoever creates the form can put another handler in its
    // place before the first click.
    openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *title = new QLabel(tr("We’re here to help"), this);
    title->setFont(ViewStyle::font(TextStyle::title3));
    auto *subtitle = new QLabel(tr("Found a bug, have an idea, or just a question? We’d love to hear from you."), this);
    subtitle->setFont(ViewStyle::font(TextStyle::callout));
    subtitle->setWordWrap(true);
    ViewStyle::setTextColor(subtitle, SystemColors::current(SystemColor::secondaryLabel, this));
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(title);
    header->addWidget(subtitle);
    layout->addLayout(header);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(12);
    struct Card {
        const char *symbol;
        SidebarTint tint;
        QString title;
        QString text;
        std::function<void()> action;
    };
    const QList<Card> list{
        {"exclamationmark.triangle.fill", SidebarTint::red, tr("Report a Bug"), tr("Spotted something broken? Tell us and we’ll fix it."),
         [this] { openIssuePage(QStringLiteral("bug")); }},
        {"lightbulb.fill", SidebarTint::blue, tr("Request a Feature"), tr("Got an idea? Share it — we’re all ears."),
         [this] { openIssuePage(QStringLiteral("feature")); }},
        {"message.fill", SidebarTint::green, tr("Ask a Question"), tr("Curious about something? Just ask."),
         [this] { openIssuePage(QStringLiteral("general")); }},
        {"bolt.fill", SidebarTint::orange, tr("Quick Help"), tr("Need help right now? Ping us on X"), [this] { openSocialProfile(); }},
    };
    for (const Card &card : list) {
        auto *button = new FeedbackCard(QString::fromLatin1(card.symbol), card.tint, card.title, card.text, this);
        // The connection keeps its own copy of the action, so the table may go away when the
        // constructor returns. With the form as context, the action, which captures it, is dropped
        // along with it.
        connect(button, &QAbstractButton::clicked, this, card.action);
        cards->addWidget(button);
    }
    layout->addLayout(cards);
}

// Appends the template query to the repository address as plain text, so the setting should have
// no trailing slash. For "bug" the result is the repository address followed by
// /issues/new?template=bug_report.md.
QUrl FeedbackForm::issuePageURL(const QString &kind) const
{
    const QString repository = m_defaults ? m_defaults->stringValue(issueTrackerRepositoryURLKey) : QString();
    if (repository.isEmpty())
        return {};
    // Any kind other than "bug" and "feature" gets the question template; "general" relies on
    // this.
    const QString tmpl = kind == QLatin1String("bug")       ? QStringLiteral("bug_report.md")
                         : kind == QLatin1String("feature") ? QStringLiteral("feature_request.md")
                                                            : QStringLiteral("question.md");
    // Strict parsing makes a malformed setting an invalid URL, which open() refuses, where the
    // tolerant mode would try to repair it.
    return QUrl(repository + QStringLiteral("/issues/new?template=") + tmpl, QUrl::StrictMode);
}

void FeedbackForm::openIssuePage(const QString &kind)
{
    open(issuePageURL(kind));
}

void FeedbackForm::openSocialProfile()
{
    const QString profile = m_defaults ? m_defaults->stringValue(socialProfileURLKey) : QString();
    open(profile.isEmpty() ? QUrl() : QUrl(profile, QUrl::StrictMode));
}

// The one way out for both kinds of address. An empty QUrl has no scheme and fails the web check,
// as do schemes such as file; QUrl lowercases the scheme, so "HTTPS" in a setting still passes.
void FeedbackForm::open(const QUrl &url)
{
    // Only web pages: the address comes from a setting and goes straight to the desktop.
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    // openURL is public and may have been set to nothing; calling an empty std::function would
    // throw.
    if (url.isValid() && web && openURL)
        openURL(url);
    // Outside the check above on purpose of flow: the form is dismissed whether or not a page was
    // opened.
    if (m_viewModel)
        m_viewModel->setShowingFeedback(false);
}
