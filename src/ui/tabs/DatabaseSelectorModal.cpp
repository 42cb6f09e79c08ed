/*
 * Lets the user pick one database of a connection from a searchable sheet and hands the choice to
 * the onSelection callback. The first showEvent starts a load, and runLoad records the outcome in
 * m_databases, m_loadError and m_isLoading. From those three fields state() derives one of four
 * stacked pages, and applyState puts it on screen. The search never changes m_databases:
 * applyFilter copies the matching entries into the list model, so row numbers count the filtered
 * rows. Retrying and creating a database go through loadDatabases again, whose attempt counter
 * lets only the newest load write its result.
 */
#include "ui/tabs/DatabaseSelectorModal.h"

#include "model/AppNotification.h"
#include "model/DatabaseError.h"
#include "platform/LocalizedSearch.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/tableactions/CreateDatabaseForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The row painter places its two text lines by fixed offsets from the row's centre, so they depend
// on this height. In a row from y 0 to 43 the centre is 21: the name takes 4 to 20 and the details
// 25 to 38.
constexpr int rowHeight = 44;
constexpr int iconSize = 28;

// Extra roles of the list model, read by the row delegate. An invalid QVariant under either role
// means the value is unknown, and the delegate leaves that item out.
enum Role { sizeRole = Qt::UserRole + 1, tableCountRole };

// A name's colour is its hash taken modulo the length of this array, so adding, removing or
// reordering entries gives existing databases other colours.
constexpr std::array<SystemColor, 10> iconPalette{
    SystemColor::systemIndigo, SystemColor::systemBlue,   SystemColor::systemOrange, SystemColor::systemGreen,
    SystemColor::systemPink,   SystemColor::systemTeal,   SystemColor::systemPurple, SystemColor::systemRed,
    SystemColor::systemCyan,   SystemColor::systemMint,
};

// The pointer is taken by value so that the coroutine frame holds its own copy, whatever becomes
// of the caller's.
QCoro::Task<QList<DatabaseWrapper>> fetchWithMetadata(QPointer<DatabaseService> service)
{
    // A service that is gone yields an empty list and no exception, so the sheet shows its empty
    // page, not the failure page.
    if (!service)
        co_return QList<DatabaseWrapper>();
    auto fetch = service->fetchDatabasesWithMetadata();
    co_return co_await std::move(fetch);
}

// The indeterminate indicator of a first load.
class LoadingIndicator : public QWidget {
public:
    explicit LoadingIndicator(QWidget *parent) : QWidget(parent), m_spinner(new Spinner(this)) { setMinimumHeight(120); }
    Spinner *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF box(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        m_spinner->paint(painter, box, SystemColors::current(SystemColor::secondaryLabel, this));
    }
    // The stacked widget shows just its current page, so the spinner starts and stops as
    // applyState switches pages and does not run behind a loaded list.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_spinner->setRunning(true);
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_spinner->setRunning(false);
    }

private:
    Spinner *m_spinner;
};

// A rounded panel: the grouped form's section, or the search field's island.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius) { }

protected:
    // The half-pixel inset puts the one-pixel outline on pixel centres: it stays sharp and is not
    // cut off at the widget's edge. In dark mode the fill is a faint white over whatever lies
    // behind, in light mode the control background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 1));
        painter.setBrush(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.05)
                              : SystemColors::color(SystemColor::controlBackground, false));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    qreal m_radius;
};

} // namespace

// Replaces all rows by a model reset. The view loses its current index with it, so after a change
// of the filter no row is current until the user moves to one.
void DatabaseSelectorListModel::setDatabases(QList<DatabaseWrapper> databases)
{
    beginResetModel();
    m_databases = std::move(databases);
    endResetModel();
}

QVariant DatabaseSelectorListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DatabaseWrapper &entry = m_databases.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.name;
    case sizeRole:
        // A missing value becomes an invalid QVariant, which the delegate can tell from a present
        // one. A table count of 0 is valid and is drawn.
        return entry.size ? QVariant(*entry.size) : QVariant();
    case tableCountRole:
        return entry.tableCount ? QVariant(qlonglong(*entry.tableCount)) : QVariant();
    default:
        return {};
    }
}

// Paints a row from left to right: gradient icon, name above details, chevron at the right edge.
// For a row 400 wide at x 0, the icon spans 12 to 40, the text starts at 52, the chevron ends at
// 387 and the text ends at 368, which leaves 316 for the name before it is elided.
void DatabaseSelectorRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses the same painter for its other rows, so the pen, font and render hint set
    // below must be undone by the restore at the end. An early return in between would leave them
    // behind.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(option.widget);
    // Symbols are requested at the device's pixel ratio, so positions below are computed from
    // their device-independent size, not from their pixel count.
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QRect row = option.rect;
    // The list has selection turned off, so this background is the only mark of the row under the
    // mouse or of the current row that Return would pick.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(row).adjusted(2, 1, -2, -1), 6, 6);
        painter->fillPath(hover, SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.5));
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const QRectF icon(row.left() + 4 + 8, row.center().y() + 0.5 - iconSize / 2.0, iconSize, iconSize);
    const std::array<QColor, 2> colours = DatabaseSelectorModal::iconGradient(name, dark);
    QLinearGradient gradient(icon.topLeft(), icon.bottomLeft());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(1, colours[1]);
    QPainterPath iconPath;
    iconPath.addRoundedRect(icon, 10, 10);
    // The shadow is the icon's own shape moved down by half a pixel. It has to be painted before
    // the gradient, which then covers all but its lower rim.
    painter->fillPath(iconPath.translated(0, 0.5), SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.08));
    painter->fillPath(iconPath, gradient);
    painter->setPen(QPen(SystemColors::withOpacity(SystemColors::color(NamedTint::white, dark), 0.18), 0.5));
    painter->drawPath(iconPath);
    const QPixmap cylinder = SymbolImage::pixmap(QStringLiteral("cylinder.fill"), 14, SystemColors::color(NamedTint::white, dark), ratio);
    if (!cylinder.isNull())
        painter->drawPixmap(icon.center() - QPointF(cylinder.deviceIndependentSize().width(), cylinder.deviceIndependentSize().height()) / 2,
                            cylinder);

    const int textLeft = int(icon.right()) + 12;
    const int chevronRight = row.right() - 12;
    // Keeps 11 for the chevron and a gap of 8, even when the chevron's symbol cannot be drawn, so
    // names are elided at the same place in each row.
    const int textRight = chevronRight - 11 - 8;
    const QFont nameFont = ViewStyle::font(13);
    painter->setFont(nameFont);
    painter->setPen(SystemColors::color(SystemColor::label, dark));
    const QRect nameRect(textLeft, row.center().y() - 17, textRight - textLeft, 17);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameRect.width()));

    const QColor detail = SystemColors::color(SystemColor::secondaryLabel, dark);
    const QFont detailFont = ViewStyle::font(11);
    painter->setFont(detailFont);
    painter->setPen(detail);
    int x = textLeft;
    const int detailY = row.center().y() + 4;
    // Draws one symbol with its text and moves x past both, so the next item follows directly and
    // a missing size leaves no hole. With a symbol 10 wide and a text 30 wide, x goes from 52 to
    // 105: 10 and a gap of 3, then 30 and a gap of 10.
    auto drawItem = [&](const QString &symbol, const QString &text) {
        const QPixmap image = SymbolImage::pixmap(symbol, 10, detail, ratio);
        if (!image.isNull()) {
            painter->drawPixmap(QPointF(x, detailY + 7 - image.deviceIndependentSize().height() / 2), image);
            x += int(image.deviceIndependentSize().width()) + 3;
        }
        const int width = QFontMetrics(detailFont).horizontalAdvance(text);
        painter->drawText(QRect(x, detailY, width + 1, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width + 10;
    };
    if (const QVariant size = index.data(sizeRole); size.isValid())
        drawItem(QStringLiteral("internaldrive"), size.toString());
    if (const QVariant count = index.data(tableCountRole); count.isValid())
        drawItem(QStringLiteral("tablecells"), DatabaseSelectorModal::tr("%n tables", nullptr, int(count.toLongLong())));

    const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.right"), 11, SystemColors::color(SystemColor::tertiaryLabel, dark), ratio);
    if (!chevron.isNull())
        painter->drawPixmap(QPointF(chevronRight - chevron.deviceIndependentSize().width(),
                                    row.center().y() + 0.5 - chevron.deviceIndependentSize().height() / 2),
                            chevron);
    painter->restore();
}

// The same height for every row is what the list's uniform item sizes rely on. If rows ever differ
// in height, that setting has to go.
QSize DatabaseSelectorRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, rowHeight);
}

// Builds all four pages and wires them up, but starts no load; that waits for the first showEvent.
// The callbacks are looked up when they are used, so they may be set after construction.
DatabaseSelectorModal::DatabaseSelectorModal(DatabaseService *databaseService, DatabaseType databaseType,
                                             ConnectionInstance *instance, NotificationCenter &notifications,
                                             QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_databaseService(databaseService), m_databaseType(databaseType),
      m_instance(instance)
{
    setObjectName(QStringLiteral("DatabaseSelectorModal"));
    setFixedSize(width, height);
    QPointer<DatabaseService> service(databaseService);
    // The lambda is no coroutine itself. It passes the pointer on as an argument, so a running
    // fetch does not depend on the lambda or its capture staying alive.
    fetchDatabases = [service] { return fetchWithMetadata(service); };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 16, 20, 8);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(tr("Database"), this);
    m_title->setFont(ViewStyle::font(13, QFont::Bold));
    m_subtitle = new QLabel(tr("Choose a database to continue"), this);
    m_subtitle->setFont(ViewStyle::font(TextStyle::subheadline));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    header->addSpacing(8);

    m_searchIsland = new RoundedPanel(7, this);
    m_searchIsland->setObjectName(QStringLiteral("DatabaseSearchIsland"));
    m_searchIsland->setFixedWidth(170);
    auto *search = new QHBoxLayout(m_searchIsland);
    search->setContentsMargins(8, 5, 6, 5);
    search->setSpacing(6);
    m_searchIcon = new QLabel(m_searchIsland);
    m_searchIcon->setFixedSize(14, 14);
    m_searchField = new QLineEdit(m_searchIsland);
    m_searchField->setObjectName(QStringLiteral("DatabaseSearchField"));
    m_searchField->setPlaceholderText(tr("Search databases"));
    m_searchField->setAccessibleName(tr("Search databases"));
    m_searchField->setFont(ViewStyle::font(12));
    m_searchField->setFrame(false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The filter sees Return and Escape before the field does. The list gets the same filter
    // below.
    m_searchField->installEventFilter(this);
    m_clearButton = makeSearchClearButton(12, m_searchIsland);
    m_clearButton->setFixedSize(14, 14);
    // Typing goes on in the field.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->hide();
    search->addWidget(m_searchIcon);
    search->addWidget(m_searchField, 1);
    search->addWidget(m_clearButton);
    header->addWidget(m_searchIsland, 0, Qt::AlignVCenter);
    root->addLayout(header);
    // The signal also comes when the clear button empties the field, so that button needs no call
    // to applyFilter of its own.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearButton->setVisible(!text.isEmpty());
        applyFilter();
    });
    connect(m_clearButton, &QAbstractButton::clicked, m_searchField, &QLineEdit::clear);

    m_section = new RoundedPanel(10, this);
    m_section->setObjectName(QStringLiteral("DatabaseSection"));
    auto *sectionLayout = new QVBoxLayout(m_section);
    sectionLayout->setContentsMargins(6, 6, 6, 6);
    m_pages = new QStackedWidget(m_section);
    sectionLayout->addWidget(m_pages);

    m_loadingPage = new LoadingIndicator(m_pages);

    m_emptyPage = new QWidget(m_pages);
    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(32, 0, 32, 0);
    empty->setSpacing(8);
    m_emptyIcon = new QLabel(m_emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(tr("No databases available"), m_emptyPage);
    m_emptyTitle->setFont(ViewStyle::font(14, QFont::Medium));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new QLabel(tr("Create your first database to get started"), m_emptyPage);
    m_emptyHint->setFont(ViewStyle::font(12));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    empty->addStretch(1);
    empty->addWidget(m_emptyIcon);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyHint);
    empty->addStretch(1);

    m_failedPage = new QWidget(m_pages);
    auto *failed = new QVBoxLayout(m_failedPage);
    failed->setContentsMargins(32, 0, 32, 0);
    failed->setSpacing(10);
    m_failedText = new QLabel(m_failedPage);
    m_failedText->setObjectName(QStringLiteral("DatabaseLoadError"));
    // A QLabel guesses the format by default, and an error message with angle brackets could be
    // taken for markup. As plain text it appears exactly as reported; the reload error label is
    // set up the same way.
    m_failedText->setTextFormat(Qt::PlainText);
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignCenter);
    m_failedText->setFont(ViewStyle::font(13));
    m_retry = new QPushButton(tr("Try Again"), m_failedPage);
    failed->addStretch(1);
    failed->addWidget(m_failedText);
    failed->addWidget(m_retry, 0, Qt::AlignCenter);
    failed->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &DatabaseSelectorModal::loadDatabases);

    m_listPage = new QWidget(m_pages);
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    m_errorLabel = new QLabel(m_listPage);
    m_errorLabel->setObjectName(QStringLiteral("DatabaseReloadError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(ViewStyle::font(12));
    m_errorLabel->setContentsMargins(8, 4, 8, 4);
    m_errorLabel->hide();
    m_list = new QListView(m_listPage);
    m_list->setObjectName(QStringLiteral("DatabaseList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->installEventFilter(this);
    m_model = new DatabaseSelectorListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new DatabaseSelectorRowDelegate(m_list));
    // The index belongs to the filtered model, and choose looks the row up in that same model.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    m_noResults = new QLabel(tr("No results found"), m_listPage);
    m_noResults->setFont(ViewStyle::font(13));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setContentsMargins(0, 6, 0, 6);
    m_noResults->hide();
    m_addDatabase = new QPushButton(tr("Add Database…"), m_listPage);
    m_addDatabase->setObjectName(QStringLiteral("AddDatabaseButton"));
    connect(m_addDatabase, &QPushButton::clicked, this, &DatabaseSelectorModal::showCreateDatabasePopover);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 4, 6, 4);
    addRow->addStretch(1);
    addRow->addWidget(m_addDatabase);
    listLayout->addWidget(m_errorLabel);
    listLayout->addWidget(m_list, 1);
    listLayout->addWidget(m_noResults);
    listLayout->addLayout(addRow);

    // The order is free, since pages are switched by pointer and not by index.
    for (QWidget *page : {m_loadingPage, m_emptyPage, m_failedPage, m_listPage})
        m_pages->addWidget(page);

    auto *sectionHolder = new QVBoxLayout;
    sectionHolder->setContentsMargins(20, 4, 20, 0);
    sectionHolder->addWidget(m_section);
    root->addLayout(sectionHolder, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setMinimumHeight(28);
    footer->addWidget(m_cancel);
    root->addLayout(footer);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    m_notifications.observe(this, AppNotification::appAppearanceDidChange,
                            [this](const QVariantMap &) { applyColors(); });
    applyColors();
    // Has to come after the widgets are built, as it reaches into the pages, the search field and
    // the model. Nothing is loading yet, so the empty page is current until the first load begins.
    applyState();
}

// Decides by database type alone. applyState also requires an instance before it shows the button.
bool DatabaseSelectorModal::offersCreateDatabase() const
{
    return m_databaseType == DatabaseType::supabase || m_databaseType == DatabaseType::postgres
           || m_databaseType == DatabaseType::mongodb || m_databaseType == DatabaseType::mysql;
}

// Maps a name to a palette entry: a hash of 27 gives 27 % 10 = 7, which is systemRed. Different
// names can share a colour.
int DatabaseSelectorModal::iconPaletteIndex(const QString &name)
{
    // Unsigned, so no sign to take away; a fixed seed keeps a name's colour from run to run.
    return int(qHash(name, size_t(0)) % iconPalette.size());
}

// The first colour is the top of the icon and the second the bottom: the same colour, at 85
// percent opacity above and in full below.
std::array<QColor, 2> DatabaseSelectorModal::iconGradient(const QString &name, bool dark)
{
    const QColor colour = SystemColors::color(iconPalette[size_t(iconPaletteIndex(name))], dark);
    return {SystemColors::withOpacity(colour, 0.85), colour};
}

// The order of the tests is the rule. Databases already loaded win over everything, so a reload,
// even a failed one, never takes the list away. With nothing to show, a running load hides an
// older error.
DatabaseSelectorModal::State DatabaseSelectorModal::state() const
{
    if (!m_databases.isEmpty())
        return State::list;
    if (m_isLoading)
        return State::loading;
    return m_loadError.isEmpty() ? State::empty : State::failed;
}

// Both sides are folded before they are compared, the query just once ahead of the loop. An empty
// field returns the whole list, and matches keep the order they were loaded in.
QList<DatabaseWrapper> DatabaseSelectorModal::filteredDatabases() const
{
    const QString text = m_searchField->text();
    if (text.isEmpty())
        return m_databases;
    const QString query = LocalizedSearch::fold(text);
    QList<DatabaseWrapper> matches;
    for (const DatabaseWrapper &database : m_databases)
        if (LocalizedSearch::foldedContains(LocalizedSearch::fold(database.name), query))
            matches.append(database);
    return matches;
}

// Either the list or the label can be visible, not both. With five databases and a query that
// matches none, the list hides and the label appears; with no databases and no query, both stay
// hidden.
void DatabaseSelectorModal::applyFilter()
{
    const QList<DatabaseWrapper> shown = filteredDatabases();
    m_model->setDatabases(shown);
    m_noResults->setVisible(shown.isEmpty() && !m_searchField->text().isEmpty());
    m_list->setVisible(!shown.isEmpty());
}

// Brings the widgets in line with m_databases, m_loadError and m_isLoading. Nothing watches these
// fields, so code that changes one of them must call this afterwards.
void DatabaseSelectorModal::applyState()
{
    switch (state()) {
    case State::loading:
        m_pages->setCurrentWidget(m_loadingPage);
        break;
    case State::empty:
        m_pages->setCurrentWidget(m_emptyPage);
        break;
    case State::failed:
        m_failedText->setText(m_loadError);
        m_pages->setCurrentWidget(m_failedPage);
        break;
    case State::list:
        m_pages->setCurrentWidget(m_listPage);
        break;
    }
    // A failed reload keeps the list and names the error above it.
    m_errorLabel->setText(m_loadError);
    m_errorLabel->setVisible(!m_loadError.isEmpty() && !m_databases.isEmpty());
    m_addDatabase->setVisible(offersCreateDatabase() && m_instance);
    applyFilter();
}

// Pixmaps carry their colour baked in, so the two icons are rendered anew here along with the text
// colours. This runs at construction and again on each appearance notification.
void DatabaseSelectorModal::applyColors()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    ViewStyle::setTextColor(m_title, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_subtitle, secondary);
    ViewStyle::setTextColor(m_searchField, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_emptyTitle, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_emptyHint, secondary);
    ViewStyle::setTextColor(m_noResults, secondary);
    ViewStyle::setTextColor(m_failedText, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_errorLabel, SystemColors::color(SystemColor::systemRed, dark));
    m_searchIcon->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), 12, secondary, devicePixelRatioF()));
    m_emptyIcon->setPixmap(SymbolImage::pixmap(QStringLiteral("cylinder.split.1x2"), 32,
                                               SystemColors::withOpacity(secondary, 0.6), devicePixelRatioF()));
    update();
}

// Raising the counter makes any load still under way outdated. The returned task may be dropped: a
// QCoro task starts at once and runs on without its handle.
void DatabaseSelectorModal::loadDatabases()
{
    runLoad(this, ++m_loadAttempt);
}

// Up to the await, self is the sheet that made the call. After it the sheet may have been
// destroyed, so self is tested before anything else is read. If attempt 1 is still waiting when
// attempt 2 starts, attempt 1 finds 1 != 2 on its return and leaves without touching the loading
// flag, which by then belongs to attempt 2.
QCoro::Task<> DatabaseSelectorModal::runLoad(QPointer<DatabaseSelectorModal> self, quint64 attempt)
{
    self->m_isLoading = true;
    // With a list on screen, the error of an earlier reload stays until this load has an outcome.
    if (self->m_databases.isEmpty())
        self->m_loadError.clear();
    self->applyState();
    QList<DatabaseWrapper> databases;
    std::exception_ptr failure;
    try {
        auto fetch = self->fetchDatabases();
        databases = co_await std::move(fetch);
    } catch (...) {
        // The exception is only stored here, so a failure passes the same check for an outdated
        // load as a result does before it may change the sheet.
        failure = std::current_exception();
    }
    // A newer load owns the sheet now.
    if (!self || attempt != self->m_loadAttempt)
        co_return;
    self->m_isLoading = false;
    // Counts the first load to finish, whether it succeeded or failed. If it fails and a retry
    // works, the retry does not move the focus to the search field.
    const bool first = !self->m_hasLoaded;
    self->m_hasLoaded = true;
    if (failure) {
        // m_databases is left alone, which is how the previous list outlives a failed reload. On
        // success it is replaced even by an empty result, and the sheet then turns to the empty
        // page.
        self->m_loadError = describeException(failure);
    } else {
        self->m_loadError.clear();
        self->m_databases = databases;
    }
    self->applyState();
    if (first)
        self->m_searchField->setFocus();
}

// Takes a row of the filtered model. An invalid index has row -1, so Return with no current row
// ends here without a selection.
void DatabaseSelectorModal::choose(int row)
{
    if (row >= 0 && row < m_model->rowCount() && onSelection)
        onSelection(m_model->database(row));
}

// Opens the form in a popup below the add button. Nothing happens without an instance or while a
// popover is already there.
void DatabaseSelectorModal::showCreateDatabasePopover()
{
    if (!m_instance || m_popover)
        return;
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("CreateDatabasePopover"));
    // Closing the popup also deletes it together with the form inside, so the dismiss callback
    // goes through a guarded pointer.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new CreateDatabaseForm(m_instance, popover);
    layout->addWidget(form);
    QPointer<DatabaseSelectorModal> self(this);
    form->onCreated = [self](const QString &) {
        // The reload waits for the next turn of the event loop, so the form's callback has
        // returned before the sheet changes. With self as the timer's context, the call is dropped
        // if the sheet is destroyed first.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->loadDatabases();
            });
    };
    QPointer<QWidget> guardedPopover(popover);
    form->onDismiss = [guardedPopover] {
        if (guardedPopover)
            guardedPopover->close();
    };
    // The position below depends on the popup's width, so its size has to be settled first.
    popover->adjustSize();
    // Lines up the right edges of popup and button. For a button 120 wide and a popup 300 wide the
    // offset is -180, and the popup reaches out to the left.
    const QPoint below = m_addDatabase->mapToGlobal(QPoint(m_addDatabase->width() - popover->width(), m_addDatabase->height()));
    popover->move(below);
    m_popover = popover;
    popover->show();
    form->nameField()->setFocus();
}

// Only the first appearance loads; hiding the sheet and showing it again keeps the list and the
// search text.
void DatabaseSelectorModal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    loadDatabases();
    QPointer<DatabaseSelectorModal> self(this);
    // Gives the search field the keys without waiting for the load, which may take longer. runLoad
    // does so once more when the first load ends.
    QTimer::singleShot(50, this, [self] {
        if (self)
            self->m_searchField->setFocus();
    });
}

// Handles an Escape that the focused child did not use, for example one pressed on a button; the
// search field and the list are served by eventFilter. The key is accepted even with no onCancel
// set, so it does not travel on to the parent.
void DatabaseSelectorModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onCancel)
            onCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true ends the event here, so neither the watched widget nor keyPressEvent gets it and
// onCancel runs once for one Escape. Other keys pass through, which keeps typing in the field and
// moving in the list as usual.
bool DatabaseSelectorModal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return in the search field does nothing; on a focused row it picks that row.
        if (watched == m_searchField && isReturn)
            return true;
        if (watched == m_list && isReturn) {
            choose(m_list->currentIndex().row());
            return true;
        }
        if (key->key() == Qt::Key_Escape && (watched == m_searchField || watched == m_list)) {
            if (onCancel)
                onCancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
