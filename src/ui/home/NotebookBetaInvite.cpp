/*
 * Paints the invitation's hero band by hand and builds its details panel from ordinary widgets.
 * Both halves turn their flags into opacity, scale and offset through one shared helper, so the
 * hidden and reduce motion rules live in a single place. In the band a setter stores its flag and
 * asks for a repaint, and the whole layout is measured again from the fonts on each paint. In the
 * panel a setter applies the look at once to a graphics effect and to the layout's margins. The
 * panel's buttons decide nothing themselves and pass clicks to callbacks the owner may leave
 * empty.
 */
#include "ui/home/NotebookBetaInvite.h"

#include "ui/home/WorkspaceBadges.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WorkspaceColors.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// Shared by the band's minimum width and the painted card, so the card fits the band at its
// narrowest.
constexpr qreal promptWidth = 440;

// A blurred disc: a radial fade from the colour to clear beyond the disc's edge.
void paintGlow(QPainter &painter, const QPointF &center, qreal diameter, qreal blur, const QColor &color)
{
    // The blur reaches as far outside the disc's edge as inside it. A diameter of 280 with a blur
    // of 32 gives an outer radius of 140 + 32 = 172.
    const qreal outer = diameter / 2 + blur;
    QRadialGradient gradient(center, outer);
    // The same colour at alpha zero, so only the opacity changes along the fade.
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(0, color);
    // The solid core ends one blur width inside the disc's edge: (140 - 32) / 172 is about 0.63 of
    // the way out. A blur larger than the radius would give a negative position, which a gradient
    // does not accept, hence the floor at 0.
    gradient.setColorAt(qMax<qreal>(0, (diameter / 2 - blur) / outer), color);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(center, outer, outer);
}

// Where a hidden element is drawn: faded, lower and smaller, or only faded under reduce motion.
struct RevealLook {
    qreal opacity, scale, offset;
};

// The order of the tests matters: a shown element has the plain look whatever the motion setting
// is, and reduce motion only drops the scale and offset of a hidden one. Callers pass their own
// hidden scale and offset, since the greeting, the card and the details panel each differ.
RevealLook revealLook(bool shown, bool reduceMotion, qreal hiddenScale, qreal hiddenOffset)
{
    if (shown)
        return {1, 1, 0};
    if (reduceMotion)
        return {0, 1, 0};
    return {0, hiddenScale, hiddenOffset};
}

} // namespace

NotebookBetaInviteHero::NotebookBetaInviteHero(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NotebookBetaInviteHero"));
    setFixedHeight(bandHeight);
    // Leaves 28 on either side of the prompt card, 440 + 56 = 496.
    setMinimumWidth(int(promptWidth) + 56);
    setAccessibleName(tr("What would you like to build?"));
}

void NotebookBetaInviteHero::setShowGreeting(bool show)
{
    m_showGreeting = show;
    update();
}

void NotebookBetaInviteHero::setShowPrompt(bool show)
{
    m_showPrompt = show;
    update();
}

void NotebookBetaInviteHero::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    update();
}

// Works from back to front: gradient, glows, greeting row, prompt card. Positions come from the
// widget's current rectangle, so a wider band keeps everything centred without a layout.
void NotebookBetaInviteHero::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF band = rect();
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, WorkspaceColors::heroGradientTop());
    gradient.setColorAt(1, WorkspaceColors::heroGradientBottom());
    painter.fillRect(band, gradient);
    // The glows are placed from the band's centre and may run past its edges, where the widget
    // clips them.
    paintGlow(painter, band.center() + QPointF(-170, -90), 280, 32, WorkspaceColors::heroGlow());
    paintGlow(painter, band.center() + QPointF(180, -110), 220, 24,
              SystemColors::withOpacity(SystemColors::color(NamedTint::appAccent, dark), 0.08));

    // The greeting row and the card, centred together with 20 between them.
    QFont greetingFont = ViewStyle::font(TextStyle::title);
    greetingFont.setBold(true);
    const QFontMetricsF greetingMetrics(greetingFont);
    const QString greeting = tr("What would you like to build?");
    QFont badgeFont = ViewStyle::font(TextStyle::caption2);
    badgeFont.setBold(true);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QString beta = tr("BETA");
    // The padding is 8 at each side of the text and 3 above and below it.
    const QSizeF badge(badgeMetrics.horizontalAdvance(beta) + 16, badgeMetrics.height() + 6);
    // The 8 is the gap between greeting and badge. The text rectangle below subtracts the same 8,
    // so the two must change together.
    const qreal rowWidth = greetingMetrics.horizontalAdvance(greeting) + 8 + badge.width();
    const qreal rowHeight = qMax(greetingMetrics.height(), badge.height());
    // Must agree with paintPromptCard(): 14 of inset above and below, around a send button 26
    // high, makes 54.
    const qreal cardHeight = 14 * 2 + 26;
    // With a row 28 high the group is 28 + 20 + 54 = 102 high. In a band of 290 it starts at 145 -
    // 51 = 94, and the card runs from 142 to 196.
    const qreal top = band.center().y() - (rowHeight + 20 + cardHeight) / 2;

    // Draws one element under its look, scaled about its own centre. The offset is applied before
    // the scale, so it moves by its full amount whatever the scale is. The save and restore pair
    // keeps the opacity, transform, pen and font of one element from leaking into the next.
    const auto withLook = [&](const RevealLook &look, const QRectF &area, const std::function<void()> &draw) {
        painter.save();
        painter.setOpacity(look.opacity);
        painter.translate(area.center() + QPointF(0, look.offset));
        painter.scale(look.scale, look.scale);
        painter.translate(-area.center());
        draw();
        painter.restore();
    };

    const QRectF row(band.center().x() - rowWidth / 2, top, rowWidth, rowHeight);
    withLook(revealLook(m_showGreeting, m_reduceMotion, 0.98, 16), row, [&] {
        painter.setFont(greetingFont);
        painter.setPen(WorkspaceColors::heroGreeting());
        painter.drawText(QRectF(row.left(), row.top(), row.width() - badge.width() - 8, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, greeting);
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        const QRectF badgeRect(row.right() - badge.width(), row.center().y() - badge.height() / 2, badge.width(),
                               badge.height());
        painter.setPen(QPen(SystemColors::withOpacity(accent, 0.2), 1));
        painter.setBrush(SystemColors::withOpacity(accent, 0.12));
        // Insetting by half the pen's width keeps the one-point outline wholly inside the badge.
        painter.drawRoundedRect(badgeRect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setFont(badgeFont);
        painter.setPen(accent);
        painter.drawText(badgeRect, Qt::AlignCenter, beta);
    });

    const QRectF card(band.center().x() - promptWidth / 2, row.bottom() + 20, promptWidth, cardHeight);
    withLook(revealLook(m_showPrompt, m_reduceMotion, 0.96, 22), card, [&] { paintPromptCard(painter, card, dark); });
}

// Expects the painter to carry the card's opacity and transform already, and leaves its own pen,
// brush and font behind, so the caller has to save and restore around it.
void NotebookBetaInviteHero::paintPromptCard(QPainter &painter, const QRectF &card, bool dark) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(WorkspaceColors::promptCardShadow());
    // A plain larger shape stands in for a blurred shadow: 2 wider on each side, 6 lower, with the
    // radius raised from 14 to 16 to match. It has to be painted before the card that covers its
    // middle.
    painter.drawRoundedRect(card.translated(0, 6).adjusted(-2, -2, 2, 2), 16, 16);
    painter.setBrush(SystemColors::color(SystemColor::windowBackground, dark));
    const QColor primary = SystemColors::color(SystemColor::label, dark);
    painter.setPen(QPen(SystemColors::withOpacity(primary, 0.08), 1));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRectF content = card.adjusted(18, 14, -18, -14);
    painter.setFont(ViewStyle::font(TextStyle::body));
    painter.setPen(SystemColors::withOpacity(SystemColors::color(SystemColor::secondaryLabel, dark), 0.6));
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, tr("Ask a data question..."));

    const QRectF send(content.right() - 26, content.center().y() - 13, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(primary, 0.08));
    painter.drawEllipse(send);
    // The symbol is requested at the device's pixel ratio and then drawn into a 12 by 12 logical
    // square, so it stays sharp on dense screens. A null pixmap leaves the button's disc without
    // an arrow.
    const QPixmap arrow = SymbolImage::pixmap(QStringLiteral("arrow.up"), 12, SystemColors::withOpacity(primary, 0.3),
                                              painter.device()->devicePixelRatioF());
    if (!arrow.isNull())
        painter.drawPixmap(QRectF(send.center() - QPointF(6, 6), QSizeF(12, 12)), arrow, QRectF(arrow.rect()));
    QFont convexFont = ViewStyle::font(TextStyle::subheadline);
    convexFont.setWeight(QFont::Medium);
    const QString convex = QStringLiteral("Convex");
    const qreal convexWidth = QFontMetricsF(convexFont).horizontalAdvance(convex);
    // The trailing group is placed from right to left, each part measured from the one after it:
    // send button, a gap of 8, the name, another 8, then the 16-point tile. A longer name
    // therefore pushes the tile left and never touches the button.
    const QRectF convexText(send.left() - 8 - convexWidth, content.top(), convexWidth, content.height());
    painter.setFont(convexFont);
    painter.setPen(SystemColors::withOpacity(primary, 0.7));
    painter.drawText(convexText, Qt::AlignLeft | Qt::AlignVCenter, convex);
    WorkspaceIcons::paintDatabaseTile(painter, QRectF(convexText.left() - 8 - 16, content.center().y() - 8, 16, 16), 4, 12,
                                      DatabaseType::convex);
}

NotebookBetaInviteDetails::NotebookBetaInviteDetails(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NotebookBetaInviteDetails"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(46);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(tr("Your new data teammate"), this);
    QFont titleFont = ViewStyle::font(TextStyle::title2);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    auto *description = new QLabel(tr("Ask Notebook Agent anything about your data and let it do the heavy lifting. It "
                                      "can write the SQL, surface the insight, and turn raw tables into charts in minutes"),
                                   this);
    description->setObjectName(QStringLiteral("NotebookBetaInviteDescription"));
    description->setWordWrap(true);
    description->setFont(ViewStyle::font(TextStyle::body));
    ViewStyle::setTextColor(description, SystemColors::current(SystemColor::secondaryLabel, this));
    texts->addWidget(title);
    texts->addWidget(description);
    layout->addLayout(texts);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new StyledButton(ButtonStyle::SecondaryButtonStyle, tr("Cancel"), this);
    m_cancel->setFixedWidth(110);
    m_tryNotebook = new StyledButton(ButtonStyle::PrimaryButtonStyle, tr("Try Notebook"), this);
    m_tryNotebook->setFixedWidth(170);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_tryNotebook);
    layout->addLayout(buttons);
    // The callback is tested at the click, so the owner can set it after construction or not at
    // all.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    connect(m_tryNotebook, &QAbstractButton::clicked, this, [this] {
        if (onTryNotebook)
            onTryNotebook();
    });
    // The effect and the layout must both exist before applyReveal(), which uses them unchecked.
    // With the flag still false, this first call starts the panel hidden.
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    applyReveal();
}

void NotebookBetaInviteDetails::setRevealed(bool revealed)
{
    m_revealed = revealed;
    applyReveal();
}

void NotebookBetaInviteDetails::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    applyReveal();
}

void NotebookBetaInviteDetails::applyReveal()
{
    // The scale is passed as 1 because this panel is made of real widgets and only fades and
    // shifts.
    const RevealLook look = revealLook(m_revealed, m_reduceMotion, 1, 14);
    m_opacity->setOpacity(look.opacity);
    // The offset moves the contents inside the panel, which keeps its size.
    const int offset = int(look.offset);
    // What the top margin gains the bottom one loses: 24 and 22 when shown, 38 and 8 when hidden,
    // 46 in total both times. The cap stops the bottom margin from going below zero if the offset
    // is ever raised past 22.
    layout()->setContentsMargins(28, 24 + offset, 28, 22 - qMin(offset, 22));
}
