/*
 * Lays out a row with an editable table name on the left and a search field on the right. The name
 * area has two modes held in one flag: a label while idle, a line edit plus one button while
 * editing. Clicks, keys and buttons lead to the start, commit and cancel methods, which set the
 * flag and then call refresh to decide which widgets show. A commit writes the rename to the
 * tracker, not to the stored name, and the tracker's change signal runs refresh again.
 */
#include "ui/schema/SchemaModeViewHeader.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <functional>

namespace {

// A box with a rounded fill behind its content, the fill asked for at each paint.
class RoundedFillBox : public QWidget {
public:
    RoundedFillBox(std::function<QColor(const QWidget *)> fill, QWidget *parent) : QWidget(parent), m_fill(std::move(fill)) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill(this));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    std::function<QColor(const QWidget *)> m_fill;
};

QColor tint(NamedTint base, qreal opacity, bool dark)
{
    return SystemColors::withOpacity(SystemColors::color(base, dark), opacity);
}

// Gray at the light opacity, white at the dark one, for the appearance the widget is shown in.
QColor subtleFill(const QWidget *widget, qreal lightOpacity, qreal darkOpacity)
{
    const bool dark = AppearanceService::isDarkFor(widget);
    return dark ? tint(NamedTint::white, darkOpacity, dark) : tint(NamedTint::gray, lightOpacity, dark);
}

// Strips frame, focus ring, background and margins, so the rounded box behind the field supplies
// its look and padding.
void makeTransparentField(QLineEdit *field)
{
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0px; }"));
    field->setTextMargins(0, 0, 0, 0);
}

} // namespace

SchemaModeViewHeader::SchemaModeViewHeader(const QString &tableName, SchemaModificationTracker *tracker,
                                           NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_tableName(tableName), m_tracker(tracker)
{
    setObjectName(QStringLiteral("SchemaModeViewHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);

    auto *nameArea = new QHBoxLayout;
    nameArea->setSpacing(8);
    m_caption = new QLabel(tr("Table name"), this);
    m_caption->setFont(ViewStyle::font(12, QFont::Medium));
    nameArea->addWidget(m_caption);

    // The fill is a callback because it depends on the edit state and the pending rename; after
    // either changes, an update of the box is enough to recolor it.
    m_nameBox = new RoundedFillBox([this](const QWidget *) { return tableNameBackground(); }, this);
    m_nameBox->setObjectName(QStringLiteral("TableNameBox"));
    m_nameBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *boxLayout = new QHBoxLayout(m_nameBox);
    boxLayout->setContentsMargins(10, 6, 10, 6);
    boxLayout->setSpacing(0);
    // Keeps the box at its layout's size hint, so it grows and shrinks with whichever of label or
    // field is visible.
    boxLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_nameLabel = new QLabel(m_nameBox);
    m_nameLabel->setObjectName(QStringLiteral("TableNameLabel"));
    m_nameLabel->setFont(ViewStyle::font(12, QFont::Medium));
    m_nameLabel->setCursor(Qt::PointingHandCursor);
    // Reachable by keyboard too: Tab to the name, Return or Space to rename.
    m_nameLabel->setFocusPolicy(Qt::TabFocus);
    m_nameLabel->installEventFilter(this);
    boxLayout->addWidget(m_nameLabel);
    m_nameField = new QLineEdit(m_nameBox);
    m_nameField->setObjectName(QStringLiteral("TableNameField"));
    m_nameField->setPlaceholderText(tr("Table name"));
    m_nameField->setFont(ViewStyle::font(12, QFont::Medium));
    makeTransparentField(m_nameField);
    m_nameField->installEventFilter(this);
    m_nameField->hide();
    boxLayout->addWidget(m_nameField);
    nameArea->addWidget(m_nameBox);

    m_save = new StyledButton(ButtonStyle::RenameSaveButtonStyle, tr("Save"), this);
    m_save->setFont(ViewStyle::font(11));
    m_cancel = new StyledButton(ButtonStyle::RenameCancelButtonStyle, tr("Cancel"), this);
    m_cancel->setFont(ViewStyle::font(11));
    m_save->hide();
    m_cancel->hide();
    nameArea->addWidget(m_save);
    nameArea->addWidget(m_cancel);
    row->addLayout(nameArea);
    row->addStretch(1);

    m_searchBox = new RoundedFillBox([](const QWidget *box) { return subtleFill(box, 0.1, 0.06); }, this);
    m_searchBox->setObjectName(QStringLiteral("SchemaSearchBox"));
    m_searchBox->setFixedWidth(220);
    auto *searchLayout = new QHBoxLayout(m_searchBox);
    searchLayout->setContentsMargins(10, 6, 10, 6);
    searchLayout->setSpacing(6);
    m_magnifier = new QLabel(m_searchBox);
    searchLayout->addWidget(m_magnifier);
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(QStringLiteral("SchemaSearchField"));
    m_searchField->setPlaceholderText(tr("Search..."));
    m_searchField->setFont(ViewStyle::font(12));
    makeTransparentField(m_searchField);
    searchLayout->addWidget(m_searchField, 1);
    m_clearSearch = makeSearchClearButton(11, m_searchBox);
    m_clearSearch->setObjectName(QStringLiteral("SchemaSearchClearButton"));
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    m_clearSearch->setTooltipText(tr("Clear search"));
    m_clearSearch->hide();
    searchLayout->addWidget(m_clearSearch);
    row->addWidget(m_searchBox);

    connect(m_nameField, &QLineEdit::returnPressed, this, &SchemaModeViewHeader::commitTableRename);
    // Each change of the text may swap Save and Cancel, and the field must be resized to match.
    // Since refresh doesn't write to the field, this can't loop.
    connect(m_nameField, &QLineEdit::textChanged, this, [this] {
        fitNameField();
        refresh();
    });
    connect(m_save, &StyledButton::clicked, this, &SchemaModeViewHeader::commitTableRename);
    connect(m_cancel, &StyledButton::clicked, this, &SchemaModeViewHeader::cancelTableNameEditing);
    // Typing, setSearchText and the clear button all arrive here, so the clear button's visibility
    // and the outgoing signal stay in step with the text.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearSearch->setVisible(!text.isEmpty());
        emit searchTextChanged(text);
    });
    connect(m_clearSearch, &QAbstractButton::clicked, m_searchField, &QLineEdit::clear);
    // The header also works without a tracker: it then shows the loaded name, and a commit only
    // closes the field.
    if (m_tracker)
        connect(m_tracker, &SchemaModificationTracker::changed, this, &SchemaModeViewHeader::refresh);
    notifications.observe(this, AppNotification::appAppearanceDidChange,
                          [this](const QVariantMap &) { applyAppearance(); });
    applyAppearance();
    refresh();
}

void SchemaModeViewHeader::setTableName(const QString &tableName)
{
    if (m_tableName == tableName)
        return;
    m_tableName = tableName;
    refresh();
}

QString SchemaModeViewHeader::shownTableName() const
{
    if (m_tracker && m_tracker->tableRename())
        return m_tracker->tableRename()->newName;
    return m_tableName;
}

QString SchemaModeViewHeader::searchText() const
{
    return m_searchField->text();
}

void SchemaModeViewHeader::setSearchText(const QString &text)
{
    m_searchField->setText(text);
}

QString SchemaModeViewHeader::editedTableName() const
{
    return m_nameField->text();
}

void SchemaModeViewHeader::startEditingTableName()
{
    m_nameField->setText(shownTableName());
    m_isEditingTableName = true;
    // Needed even though setText can trigger a refresh: that one runs before the flag is set, and
    // doesn't run at all if the text is unchanged.
    refresh();
    // The field takes the caret once it is on screen.
    QPointer<QLineEdit> field = m_nameField;
    // Focus arrives after this method has returned, and the timer is dropped if the header is
    // destroyed first.
    QTimer::singleShot(100, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Records the trimmed text as the pending rename, then leaves edit mode whatever the outcome. With
// "users" loaded and "people" pending, entering "staff" records users to staff, while entering
// "users " trims to the loaded name and clears the rename. Blank text records nothing, and an
// earlier rename stays.
void SchemaModeViewHeader::commitTableRename()
{
    const QString name = m_nameField->text().trimmed();
    if (!name.isEmpty() && m_tracker) {
        // The old name is always the loaded one, so a second rename replaces the first.
        if (name != m_tableName)
            m_tracker->trackTableRename(m_tableName, name);
        else
            m_tracker->setTableRename(std::nullopt);
    }
    m_isEditingTableName = false;
    // The tracker may have signalled a change above while the flag was still set, so this final
    // call is what closes the field.
    refresh();
}

// Leaves the tracker untouched, so a rename recorded earlier stays pending and is shown again.
void SchemaModeViewHeader::cancelTableNameEditing()
{
    m_isEditingTableName = false;
    refresh();
}

// Editing takes precedence over a pending rename, so the modified tint appears only once the field
// is closed. The neutral fill is stronger while editing: 0.15 against 0.1 in light, 0.1 against
// 0.06 in dark.
QColor SchemaModeViewHeader::tableNameBackground() const
{
    if (m_isEditingTableName)
        return subtleFill(this, 0.15, 0.1);
    if (m_tracker && m_tracker->tableRename())
        return SystemColors::color(NamedTint::modifiedCellBackground, AppearanceService::isDarkFor(this));
    return subtleFill(this, 0.1, 0.06);
}

// Returning true keeps a handled event from the label or field; right clicks and other keys go on
// to the base class.
bool SchemaModeViewHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameLabel && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        startEditingTableName();
        return true;
    }
    if (watched == m_nameLabel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            startEditingTableName();
            return true;
        }
    }
    if (watched == m_nameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelTableNameEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Only reads the edit flag, the field's text and the tracker, so it may be called repeatedly. With
// "users" loaded, typing "users1" shows Save, and going back to "users" shows Cancel.
void SchemaModeViewHeader::refresh()
{
    m_nameLabel->setText(shownTableName());
    m_nameLabel->setVisible(!m_isEditingTableName);
    m_nameField->setVisible(m_isEditingTableName);
    // Save while the text differs from the loaded name (untrimmed), Cancel otherwise.
    const bool changed = m_nameField->text() != m_tableName;
    m_save->setVisible(m_isEditingTableName && changed);
    m_cancel->setVisible(m_isEditingTableName && !changed);
    if (m_isEditingTableName)
        fitNameField();
    m_nameBox->update();
}

void SchemaModeViewHeader::fitNameField()
{
    // The field keeps the width of its text (or placeholder): it neither stretches nor truncates.
    const QFontMetrics metrics(m_nameField->font());
    const QString shown = m_nameField->text().isEmpty() ? m_nameField->placeholderText() : m_nameField->text();
    // Measured in the field's own font: a text 80 pixels wide gives a field of 86.
    m_nameField->setFixedWidth(metrics.horizontalAdvance(shown) + 6);
}

// Sets again what was resolved for one appearance, including the magnifier, whose color is baked
// into its pixmap. The boxes look up their fills at paint time, so the closing update is enough
// for them.
void SchemaModeViewHeader::applyAppearance()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    ViewStyle::setTextColor(m_caption, secondary);
    ViewStyle::setTextColor(m_nameLabel, SystemColors::color(SystemColor::label, dark));
    m_magnifier->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), 11, secondary, devicePixelRatioF()));
    ButtonStyleParameters accent;
    accent.backgroundColor = SystemColors::color(NamedTint::appAccent, dark);
    m_save->setStyleParameters(accent);
    update();
}
