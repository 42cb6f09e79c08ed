/*
 * Shows a list of routines as one button per item under a header that folds them away. The stored
 * list and the oid being loaded are the whole state of the rows: whenever either changes,
 * rebuild() throws the buttons away and makes new ones. Opening and deleting run as coroutines
 * that wait for TableOperations and report a failure in an alert. Since the section can be
 * destroyed during such a wait, they check a QPointer to it before touching it again.
 */
#include "ui/sidebar/FunctionsSection.h"

#include "services/ConnectionInstance.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowAlerts.h"
#include "services/TableOperations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// "Functions" with a chevron that turns when open, and the count while hovered or focused.
class FunctionsHeader : public PaintedButton {
public:
    // The header holds no copy of the state: it asks the section for expansion and count at each
    // paint, so a change there shows only after a repaint.
    FunctionsHeader(const FunctionsSection *section, QWidget *parent) : PaintedButton(parent), m_section(section)
    {
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(tr("Functions"));
    }

protected:
    void paintButton(QPainter &painter, bool dark) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPixmap chevron = SymbolImage::pixmap(m_section->isExpanded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                    9, SystemColors::color(SystemColor::tertiaryLabel, dark), devicePixelRatioF());
        painter.drawPixmap(QPointF(8, (height() - chevron.deviceIndependentSize().height()) / 2), chevron);
        painter.setFont(ViewStyle::font(11, QFont::Medium));
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
        // Starts right of the chevron, at 21, and ends 39 short of the right edge, which leaves
        // the count its place. At a width of 200 the title has 21 to 161 and the count ends at
        // 192.
        painter.drawText(QRect(8 + 13, 0, width() - 60, height()), Qt::AlignLeft | Qt::AlignVCenter, tr("Functions"));
        if (isHovering() || hasFocus()) {
            painter.setFont(ViewStyle::font(10));
            painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
            painter.drawText(QRect(0, 0, width() - 8, height()), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(m_section->functions().size()));
        }
    }

private:
    const FunctionsSection *m_section;
};

} // namespace

FunctionsSection::FunctionsSection(ConnectionInstance *instance, QWidget *parent) : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("FunctionsSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new FunctionsHeader(this, this);
    // The rows live in a widget of their own so that folding hides a single widget and leaves the
    // buttons intact.
    m_rowsHost = new QWidget(this);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_rowsHost);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // Announces the initial state, since setExpanded() has not run yet.
    setAccessibleExpanded(m_header, m_expanded);
}

void FunctionsSection::setFunctions(const QList<CollectionWrapper> &functions)
{
    m_functions = functions;
    rebuild();
}

void FunctionsSection::setExpanded(bool expanded)
{
    // Must be set before the repaint, because the header picks its chevron through isExpanded().
    m_expanded = expanded;
    m_rowsHost->setVisible(expanded);
    setAccessibleExpanded(m_header, expanded);
    m_header->update();
}

QList<StyledButton *> FunctionsSection::rowButtons() const
{
    // Relies on each row being created with the host as its direct parent, as rebuild() does.
    return m_rowsHost->findChildren<StyledButton *>(Qt::FindDirectChildrenOnly);
}

// Upper-cases the first letter of each word and lower-cases the rest: "window FUNCTION" becomes
// "Window Function". Repeated spaces yield empty words, which are skipped but joined again, so the
// spacing survives.
QString FunctionsSection::capitalizedType(const QString &type)
{
    QStringList words = type.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

void FunctionsSection::rebuild()
{
    // takeAt() returns null once the layout is empty, which ends the loop. Deleting a layout item
    // leaves its widget alive, so the button has to be deleted separately.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CollectionWrapper &item : std::as_const(m_functions)) {
        auto *row = new StyledButton(ButtonStyle::SidebarButtonStyle, item.name, m_rowsHost);
        // The first test matters: an item without an oid would equal an empty m_loadingOid, and
        // its row would show the loading symbol while nothing loads.
        const bool loading = item.oid && m_loadingOid == item.oid;
        // Loading wins over the kind, so a procedure shows the arrows while it is opened and its
        // gear again afterwards.
        row->setSymbolName(loading ? QStringLiteral("arrow.2.circlepath")
                                   : item.type == QLatin1String("procedure") ? QStringLiteral("gearshape") : QStringLiteral("f.cursive"));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &StyledButton::clicked, this, [this, item] { openFunction(item); });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, item](const QPoint &at) {
            QMenu *menu = makeContextMenu(item);
            // popup() returns at once, so the menu cannot be freed here. It deletes itself on
            // closing; otherwise each right click would leave another menu with the section until
            // the end.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        m_rows->addWidget(row);
    }
}

// The actions hold copies of the item, not the row, so an open menu keeps working when rebuild()
// replaces the buttons. The menu is a child of the section.
QMenu *FunctionsSection::makeContextMenu(const CollectionWrapper &item)
{
    auto *menu = new QMenu(this);
    const QColor tint = SystemColors::current(SystemColor::label, this);
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("arrow.up.forward.square"), 14, tint), tr("Open in Editor")),
            &QAction::triggered, this, [this, item] { openFunction(item); });
    menu->addSeparator();
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("doc.on.clipboard"), 14, tint), tr("Copy Name")), &QAction::triggered,
            this, [item] {
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setText(item.name);
            });
    menu->addSeparator();
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("trash"), 14, tint), tr("Delete")), &QAction::triggered, this,
            [this, item] { confirmDelete(item); });
    return menu;
}

void FunctionsSection::openFunction(const CollectionWrapper &item)
{
    // Only PostgreSQL routines carry the oid a definition is read by.
    if (!item.oid)
        return;
    // The returned task is not kept: a QCoro task starts at once and runs on by itself, so
    // runOpen() has to deal with failures on its own.
    runOpen(item);
}

// Takes the item by value, because the coroutine needs it after the wait, when the caller's
// reference may be gone.
QCoro::Task<> FunctionsSection::runOpen(CollectionWrapper item)
{
    QPointer<FunctionsSection> self(this);
    m_loadingOid = item.oid;
    // Puts the loading symbol on the row before the wait begins.
    rebuild();
    std::exception_ptr failure;
    try {
        co_await TableOperations::openRoutine(m_instance, item);
    } catch (...) {
        // Kept for later, so that the loading mark is cleared before the alert appears.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Another routine may have been clicked meanwhile. If A is loading and B is clicked, the mark
    // moves to B; when A finishes it leaves the mark alone, and B clears it.
    if (m_loadingOid == item.oid)
        m_loadingOid.reset();
    rebuild();
    if (failure)
        WindowAlerts::presentError(this, tr("Error"), describeException(failure));
}

// The item's type is built into the texts: "procedure" gives the title "Delete Procedure" and the
// question "delete this procedure?". The answer arrives through a callback, which holds a QPointer
// in case the section is gone by then.
void FunctionsSection::confirmDelete(const CollectionWrapper &item)
{
    QPointer<FunctionsSection> self(this);
    WindowAlerts::confirm(this, tr("Delete ") + capitalizedType(item.type),
                          tr("Are you sure you want to delete this ") + item.type + tr("? This action cannot be undone."),
                          tr("Delete"), [self, item] {
                              if (self)
                                  self->runDelete(item);
                          });
}

QCoro::Task<> FunctionsSection::runDelete(CollectionWrapper item)
{
    // PostgreSQL routines can share a name and differ in their arguments, so without an oid
    // nothing is dropped.
    if (!item.oid)
        co_return;
    QPointer<FunctionsSection> self(this);
    std::exception_ptr failure;
    try {
        co_await TableOperations::dropRoutine(m_instance, item);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success changes nothing here: the row stays until setFunctions() brings a new list.
    if (self && failure)
        WindowAlerts::presentError(this, tr("Delete Error"), describeException(failure));
}
