/*
 * Shows a dropdown button whose popover lists query outputs and then connections, and reports the
 * row picked. The button holds its connections from construction but asks its provider for query
 * outputs at each opening. openFor builds the popover, records it in the caller's slot, and wraps
 * the callbacks so that the list closes before the pick is reported. The slot is a QPointer that
 * empties when the popover goes, which is how togglePopover tells whether to open or close. Other
 * controls can use openFor and closeIn with a slot of their own.
 */
#include "ui/kit/SourceDropdownButton.h"

#include "model/Connection.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SystemColors.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int shadowMargin = PopupPanel::shadowMargin;

QWidget *sectionHeader(const QString &text, QWidget *parent)
{
    auto *container = new QWidget(parent);
    auto *layout = new QVBoxLayout(container);
    // Rows stand 6 points inside the list and headers 3, so the header's text begins 3 points left of a row's.
    layout->setContentsMargins(10 - 3, 6, 10, 2);
    auto *label = new QLabel(text, container);
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::tertiaryLabel, parent));
    label->setPalette(palette);
    layout->addWidget(label);
    return container;
}

} // namespace

// The switch has no default, so a compiler can warn when a new type lacks a case; a value outside
// the cases gives a null string.
QString databaseTypeAssetName(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex:
        return QStringLiteral("convex");
    case DatabaseType::supabase:
        return QStringLiteral("supabase");
    case DatabaseType::postgres:
        return QStringLiteral("postgres");
    case DatabaseType::mongodb:
        return QStringLiteral("mongodb");
    case DatabaseType::sqlite:
        return QStringLiteral("sqlite");
    case DatabaseType::mysql:
        return QStringLiteral("mysql");
    }
    return {};
}

// Rows are appended in the order shown, so the first in m_rows is the top one. An empty section is
// left out, and connections get a header only when outputs stand above them: two connections alone
// make two rows and no header, while one output and two connections make three rows and two
// headers. No connection in the list may be null.
SourceConnectionsPopover::SourceConnectionsPopover(const QList<std::shared_ptr<Connection>> &connections,
                                                   const std::vector<SourceQueryOutput> &queryOutputs,
                                                   std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                                   std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                                   QWidget *parent)
    : PopupPanel(parent)
{
    setAccessibleName(tr("Data sources"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin + 6, shadowMargin + 6, shadowMargin + 6, shadowMargin + 6);
    column->setSpacing(0);
    if (!queryOutputs.empty()) {
        m_headers.append(tr("QUERY OUTPUTS"));
        column->addWidget(sectionHeader(m_headers.back(), this));
        for (const SourceQueryOutput &output : queryOutputs) {
            // The row keeps its own copy of the output, because the caller's vector may be a
            // temporary that is gone by the time of the click.
            auto *row = new HoverableMenuItem(output.outputName, std::nullopt, true,
                                              [onSelectQuerySource, output] {
                                                  if (onSelectQuerySource)
                                                      onSelectQuerySource(output);
                                              },
                                              this);
            row->setIconSymbol(QStringLiteral("tablecells"));
            column->addWidget(row);
            m_rows.append(row);
        }
    }
    if (!connections.isEmpty()) {
        if (!queryOutputs.empty()) {
            m_headers.append(tr("CONNECTIONS"));
            column->addWidget(sectionHeader(m_headers.back(), this));
        }
        for (const std::shared_ptr<Connection> &connection : connections) {
            auto *row = new HoverableMenuItem(connection->name(), std::nullopt, true,
                                              [onSelect, connection] {
                                                  if (onSelect)
                                                      onSelect(connection);
                                              },
                                              this);
            row->setIconSymbol(databaseTypeAssetName(connection->databaseType()));
            column->addWidget(row);
            m_rows.append(row);
        }
    }
    // The width is fixed before adjustSize, so the height is worked out for it; listWidth leaves
    // out the shadow margin on both sides.
    setFixedWidth(listWidth + 2 * shadowMargin);
    adjustSize();
}

// The callbacks keep the slot's address and check only that the control is alive, so the slot must
// live at least as long as the control, as a member of it does.
void SourceConnectionsPopover::openFor(QWidget *control, QPointer<SourceConnectionsPopover> &slot,
                                       const QList<std::shared_ptr<Connection>> &connections,
                                       const std::vector<SourceQueryOutput> &queryOutputs,
                                       std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                       std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                       const std::function<QPoint(QSize)> &topLeft)
{
    const QPointer<QWidget> guard(control);
    QPointer<SourceConnectionsPopover> *held = &slot;
    auto *popover = new SourceConnectionsPopover(
        connections, queryOutputs,
        [guard, held, onSelect](const std::shared_ptr<Connection> &connection) {
            if (!guard)
                return;
            // The slot is emptied before the pick is reported, so the callback may open another
            // list in it. The closed popover is deleted later, from the event loop, which keeps
            // this callback's captures alive while it runs.
            closeIn(*held);
            if (onSelect)
                onSelect(connection);
        },
        [guard, held, onSelectQuerySource](const SourceQueryOutput &output) {
            if (!guard)
                return;
            closeIn(*held);
            if (onSelectQuerySource)
                onSelectQuerySource(output);
        },
        control);
    // Closing also destroys the popover, which empties the slot, so the next press opens a fresh
    // list.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    slot = popover;
    // The size must be final before topLeft is asked, since the position may depend on it.
    popover->adjustSize();
    popover->move(topLeft(popover->size()));
    popover->show();
    // Focus on the first row lets the keyboard act on the list at once; an empty list has no row
    // to take it.
    if (!popover->rows().isEmpty())
        popover->rows().front()->setFocus(Qt::PopupFocusReason);
}

void SourceConnectionsPopover::closeIn(QPointer<SourceConnectionsPopover> &slot)
{
    if (SourceConnectionsPopover *popover = slot) {
        // Cleared before close, so code that runs during the close finds no open list and a nested
        // closeIn does nothing.
        slot.clear();
        popover->close();
    }
}

SourceDropdownButton::SourceDropdownButton(QList<std::shared_ptr<Connection>> connections,
                                           QueryOutputsProvider queryOutputsProvider,
                                           std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                           std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                           QWidget *parent)
    : SourceDropdownButton(DropdownStyle::sourceButton, tr("Select connection"), std::move(connections),
                           std::move(queryOutputsProvider), std::move(onSelect), std::move(onSelectQuerySource), parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SourceDropdownButton::SourceDropdownButton(DropdownStyle style, const QString &title,
                                           QList<std::shared_ptr<Connection>> connections,
                                           QueryOutputsProvider queryOutputsProvider,
                                           std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                           std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                           QWidget *parent)
    : PaintedDropdown(style, parent), m_connections(std::move(connections)),
      m_queryOutputsProvider(std::move(queryOutputsProvider)), m_onSelect(std::move(onSelect)),
      m_onSelectQuerySource(std::move(onSelectQuerySource)), m_title(title)
{
    shownTextChanged();
}

SourceDropdownButton::~SourceDropdownButton()
{
    // The rows' callbacks hold the address of m_popover, so the list is deleted while that member
    // still exists.
    if (m_popover)
        delete m_popover.data();
}

void SourceDropdownButton::setTitle(const QString &title, const std::optional<QString> &imageAssetName,
                                    const std::optional<QString> &symbolName)
{
    m_title = title;
    // The image asset wins when both names are given; with neither, the button has no icon and
    // sizeHint reserves no room for one.
    m_iconName = imageAssetName ? imageAssetName : symbolName;
    // The size hint depends on the title and the icon, so the layout has to ask for it again.
    updateGeometry();
    shownTextChanged();
}

QSize SourceDropdownButton::sizeHint() const
{
    // Rounded up so that a fraction of a pixel doesn't cut the title: 61.3 counts as 62, which
    // makes the button 110 wide with an icon and 90 without.
    const double label = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_title));
    return {(m_iconName ? 20 : 0) + static_cast<int>(label) + 16 + 12, 24};
}

// A second call closes the open list. A missing provider counts as no query outputs, leaving just
// the connections.
void SourceDropdownButton::togglePopover()
{
    if (!isEnabled())
        return;
    if (m_popover) {
        closePopover();
        return;
    }
    SourceConnectionsPopover::openFor(
        this, m_popover, m_connections,
        m_queryOutputsProvider ? m_queryOutputsProvider() : std::vector<SourceQueryOutput>{}, m_onSelect,
        m_onSelectQuerySource, [this](QSize size) { return listTopLeft(size, shadowMargin); });
}

void SourceDropdownButton::closePopover()
{
    SourceConnectionsPopover::closeIn(m_popover);
}
