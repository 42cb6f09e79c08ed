/*
 * Offers one button per block kind and turns a click into a request to the owner for a new block.
 * Whether an insertion index is present decides the mode, and with it the bar's height, its
 * accessible name and where the buttons sit. There is no layout object: chromeSize adds up the
 * buttons' size hints, resizeEvent places the buttons by the same spacing, and paintEvent draws
 * the dividers from where they ended up.
 */
#include "ui/notebook/blocks/NotebookActionBarView.h"

#include "ui/notebook/NotebookBlockKindFacts.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int buttonSpacing = 5;
constexpr int dividerWidth = 1;
constexpr int dividerHeight = 22;
constexpr int chromePadding = 8;

QFont labelFont(QFont font)
{
    font.setPixelSize(12);
    return font;
}

} // namespace

NotebookActionButtonView::NotebookActionButtonView(NotebookBlockKind kind, QWidget *parent)
    : PaintedButton(parent), m_kind(kind)
{
    const QString name = NotebookActionBarView::label(kind);
    setText(name);
    // Translated through the bar's class, so the string is looked up in that class's translation
    // context and not in the button's.
    setAccessibleName(NotebookActionBarView::tr("Add %1 block").arg(name));
    setFocusPolicy(Qt::StrongFocus);
}

QSize NotebookActionButtonView::sizeHint() const
{
    const QFontMetrics metrics(labelFont(font()));
    // Padding 8, symbol 16, gap 4, the label, padding 8: a label 40 wide gives a button of 76 by
    // 30. paintButton repeats these numbers, so change both together.
    return {8 + 16 + 4 + metrics.horizontalAdvance(text()) + 8, 30};
}

void NotebookActionButtonView::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHighlighted()) {
        const QColor plate = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.08)
                                  : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(rect(), 6, 6);
    }
    // Symbol and label share one tint. Keyboard focus counts as highlighted here, so the focused
    // button looks the same as a hovered one.
    const QColor tint = SystemColors::color(isHighlighted() ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const QRect icon(8, (height() - 16) / 2, 16, 16);
    painter.drawPixmap(icon, SymbolImage::pixmap(NotebookActionBarView::symbolName(m_kind), 16, tint,
                                                 devicePixelRatioF()));
    painter.setFont(labelFont(font()));
    painter.setPen(tint);
    painter.drawText(QRect(8 + 16 + 4, 0, width() - 8 - 16 - 4 - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// The order here is the order of the buttons on the bar and of the arrow keys. The array's size is
// part of the return type, so adding a kind changes the declaration too.
const std::array<NotebookBlockKind, 4> &NotebookActionBarView::offeredKinds()
{
    static const std::array<NotebookBlockKind, 4> kinds{NotebookBlockKind::query, NotebookBlockKind::text,
                                                        NotebookBlockKind::chart, NotebookBlockKind::singleValue};
    return kinds;
}

QString NotebookActionBarView::label(NotebookBlockKind kind) { return notebookBlockKindFacts(kind).titleText(); }

QString NotebookActionBarView::symbolName(NotebookBlockKind kind)
{
    return QString::fromLatin1(notebookBlockKindFacts(kind).addSymbol);
}

NotebookActionBarView::NotebookActionBarView(InsertBlock insertBlock, std::optional<int> insertionIndex,
                                             std::function<void()> onDidInsert, QWidget *parent)
    : QWidget(parent), m_insertBlock(std::move(insertBlock)), m_insertionIndex(insertionIndex),
      m_onDidInsert(std::move(onDidInsert))
{
    setAccessibleRole(this, QAccessible::Grouping);
    // The optional is tested for presence, not for its value: index 0 still means insert mode,
    // before the first block.
    setAccessibleName(insertionIndex ? tr("Insert block") : tr("Add block"));
    for (NotebookBlockKind kind : offeredKinds()) {
        auto *button = new NotebookActionButtonView(kind, this);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { perform(kind); });
        m_buttons.append(button);
    }
    // Insert mode is just the pill, 46 high. Append mode is 16 + 56 = 72, the extra 16 being the
    // part that lies above the slot.
    setFixedHeight(insertionIndex ? chromeHeight : appendModeOverhang + appendModeHeight);
}

QSize NotebookActionBarView::chromeSize() const
{
    int width = 2 * chromePadding;
    for (NotebookActionButtonView *button : m_buttons)
        width += button->sizeHint().width();
    // A gap sits between neighbours only, 5 + 1 + 5 = 11 wide. Four buttons totalling 330 give 16
    // + 330 + 33 = 379.
    width += (m_buttons.size() - 1) * (2 * buttonSpacing + dividerWidth);
    return {width, chromeHeight};
}

QSize NotebookActionBarView::sizeHint() const
{
    return {chromeSize().width(), m_insertionIndex ? chromeHeight : appendModeOverhang + appendModeHeight};
}

QRect NotebookActionBarView::chromeRect() const
{
    const QSize size = chromeSize();
    // In a bar narrower than the pill the left edge goes negative, so both ends are cut off
    // equally: 300 wide with a pill of 379 starts at -39.
    return {(width() - size.width()) / 2, 0, size.width(), size.height()};
}

void NotebookActionBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect chrome = chromeRect();
    int x = chrome.left() + chromePadding;
    // Buttons are 30 high: 8 above them in append mode, 9 in insert mode, as the pill is drawn.
    const int y = chrome.top() + (m_insertionIndex ? 9 : 8);
    for (NotebookActionButtonView *button : m_buttons) {
        const QSize hint = button->sizeHint();
        button->setGeometry(x, y, hint.width(), hint.height());
        // Must advance by the same gap that chromeSize counts, or the last button would miss the
        // right padding. A button at 108 that is 76 wide puts the next one at 195.
        x += hint.width() + 2 * buttonSpacing + dividerWidth;
    }
}

void NotebookActionBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const double border = dark ? 1 : 0.5;
    const QColor fill = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.08)
                             : SystemColors::color(NamedTint::white, false);
    const QColor separator = SystemColors::color(SystemColor::separator, dark);
    const QRectF chrome = QRectF(chromeRect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(separator, border));
    painter.setBrush(fill);
    painter.drawRoundedRect(chrome, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(separator);
    // Stops one short of the end, so no divider follows the last button. Positions come from the
    // geometry set in resizeEvent: a button at 108, 76 wide, ends at pixel 183, so its divider is
    // at 189, with 5 free on either side before the next button at 195.
    for (int index = 0; index + 1 < m_buttons.size(); ++index) {
        const QRect button = m_buttons[index]->geometry();
        painter.drawRect(QRectF(button.right() + 1 + buttonSpacing, button.center().y() - dividerHeight / 2.0 + 0.5,
                                dividerWidth, dividerHeight));
    }
}

void NotebookActionBarView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        // When no button of the bar has the focus, the cast gives null, indexOf gives -1, and the
        // key goes on to the base class.
        const int current = m_buttons.indexOf(qobject_cast<NotebookActionButtonView *>(focusWidget()));
        if (current >= 0) {
            const int step = event->key() == Qt::Key_Right ? 1 : -1;
            // Adding the size first keeps the remainder from being negative. With four buttons,
            // Left from 0 gives (0 - 1 + 4) % 4 = 3, and Right from 3 gives 8 % 4 = 0.
            m_buttons[(current + step + m_buttons.size()) % m_buttons.size()]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The insert request comes first, so onDidInsert can act on its result, for instance by closing
// the bar. The insert callback must leave the bar alive, because m_onDidInsert is read after it
// returns.
void NotebookActionBarView::perform(NotebookBlockKind kind)
{
    if (m_insertBlock)
        m_insertBlock(kind, m_insertionIndex);
    if (m_onDidInsert)
        m_onDidInsert();
}
