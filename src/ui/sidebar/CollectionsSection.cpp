#include "ui/sidebar/CollectionsSection.h"

#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/sidebar/InlineRenameView.h"
#include "ui/kit/WindowAlerts.h"
#include "services/TableOperations.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QStringList &reservedTableNameWords()
{
    static const QStringList words{"select", "insert", "update", "delete", "create", "drop",  "alter",  "table",
                                   "index",  "view",   "database", "schema", "user",  "group", "order",  "by",
                                   "where",  "from",   "join",   "inner",  "outer", "left",  "right",  "on",
                                   "as",     "and",    "or",     "not",    "null",  "true",  "false"};
    return words;
}

} // namespace

std::optional<QString> validateTableName(const QString &name)
{
    if (name.isEmpty())
        return QObject::tr("Table name cannot be empty");
    if (name.size() >= 64)
        return QObject::tr("Table name must be less than 64 characters");
    if (name.at(0).isDigit())
        return QObject::tr("Table name cannot start with a number");
    for (char32_t c : name.toUcs4())
        if (!(QChar::isLetterOrNumber(c) || c == U'_'))
            return QObject::tr("Table name can only contain letters, numbers, and underscores");
    if (reservedTableNameWords().contains(name.toLower()))
        return QObject::tr("Table name cannot be a SQL reserved keyword");
    return std::nullopt;
}

std::optional<QString> validateCollectionName(const QString &name)
{
    if (name.size() > 120)
        return QObject::tr("Collection name must be less than 120 characters");
    if (name.startsWith(QStringLiteral("system.")))
        return QObject::tr("Collection names cannot start with 'system.'");
    static const QString invalid = QStringLiteral("/\\. \"*<>:|?$");
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return invalid.contains(c); }))
        return QObject::tr("Collection name contains invalid characters");
    return std::nullopt;
}

CollectionsSection::CollectionsSection(ConnectionInstance *instance, QWidget *parent) : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("CollectionsSection"));
    onBeep = [] { QApplication::beep(); };
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    if (instance)
        connect(instance, &ConnectionInstance::selectedTabChanged, this, &CollectionsSection::rebuild);
}

void CollectionsSection::setCollections(const QList<CollectionWrapper> &collections)
{
    m_collections = collections;
    rebuild();
}

QString CollectionsSection::itemTypeLabel() const
{
    const bool documents = m_instance && m_instance->connection()->databaseType() == DatabaseType::mongodb;
    return documents ? tr("Collection") : tr("Table");
}

QString CollectionsSection::itemIcon(const CollectionWrapper &item) const
{
    if (m_instance && m_instance->connection()->databaseType() == DatabaseType::mongodb)
        return QStringLiteral("folder");
    return item.type == QLatin1String("view") ? QStringLiteral("eye.fill") : QStringLiteral("table");
}

bool CollectionsSection::isSelected(const CollectionWrapper &item) const
{
    const DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    return tab && tab->name() == item.name && tab->databaseSchema() == item.schema;
}

QList<StyledButton *> CollectionsSection::rowButtons() const
{
    return findChildren<StyledButton *>(QStringLiteral("CollectionRow"), Qt::FindDirectChildrenOnly);
}

void CollectionsSection::rebuild()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_renameRow = nullptr;
    for (const CollectionWrapper &item : std::as_const(m_collections)) {
        // Rows are keyed by name: every item of the name being renamed shows the editor.
        if (m_renamingCollection == item.name) {
            QPointer<CollectionsSection> self(this);
            auto *editor = new InlineRenameView(
                item.name,
                [self, item](const QString &text) {
                    if (self)
                        self->commitRename(item, text);
                },
                [self] {
                    if (self)
                        self->cancelRename();
                },
                this);
            editor->setPlaceholderText(tr("Collection name"));
            m_rows->addWidget(editor);
            m_renameRow = editor;
            continue;
        }
        auto *row = new StyledButton(ButtonStyle::SidebarButtonStyle, item.name, this);
        row->setObjectName(QStringLiteral("CollectionRow"));
        row->setSymbolName(itemIcon(item));
        ButtonStyleParameters parameters;
        parameters.isActive = isSelected(item);
        row->setStyleParameters(parameters);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &StyledButton::clicked, this, [this, item] {
            if (m_instance)
                m_instance->openTableTab(item.name, std::nullopt, std::nullopt, item.schema);
        });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, item](const QPoint &at) {
            QMenu *menu = makeContextMenu(item);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        m_rows->addWidget(row);
    }
}

QMenu *CollectionsSection::makeContextMenu(const CollectionWrapper &item)
{
    auto *menu = new QMenu(this);
    const QColor tint = SystemColors::current(SystemColor::label, this);
    QAction *open = menu->addAction(SymbolImage::icon(QStringLiteral("arrow.up.forward.square"), 14, tint), tr("Open in New Tab"));
    open->setEnabled(!isSelected(item));
    connect(open, &QAction::triggered, this, [this, item] {
        if (m_instance)
            m_instance->openTableTab(item.name, std::nullopt, std::nullopt, item.schema);
    });
    menu->addSeparator();
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("doc.on.clipboard"), 14, tint), tr("Copy name")), &QAction::triggered,
            this, [item] {
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setText(item.name);
            });
    menu->addSeparator();
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("square.and.pencil"), 14, tint), tr("Rename")), &QAction::triggered,
            this, [this, item] { startRename(item); });
    connect(menu->addAction(SymbolImage::icon(QStringLiteral("trash"), 14, tint), tr("Delete")), &QAction::triggered, this,
            [this, item] { confirmDelete(item); });
    return menu;
}

void CollectionsSection::startRename(const CollectionWrapper &item)
{
    m_renamingCollection = item.name;
    rebuild();
}

void CollectionsSection::cancelRename()
{
    m_renamingCollection.reset();
    rebuild();
}

void CollectionsSection::commitRename(const CollectionWrapper &item, const QString &newName)
{
    InlineRenameView *editor = m_renameRow;
    const auto stayOpen = [editor] {
        if (editor)
            editor->resumeEditing();
    };
    if (newName.isEmpty()) {
        stayOpen();
        return;
    }
    if (newName == item.name) {
        cancelRename();
        return;
    }
    if (std::any_of(m_collections.begin(), m_collections.end(), [&newName](const CollectionWrapper &other) { return other.name == newName; })) {
        if (onBeep)
            onBeep();
        stayOpen();
        return;
    }
    const bool documents = m_instance && m_instance->connection()->databaseType() == DatabaseType::mongodb;
    if (const auto failure = documents ? validateCollectionName(newName) : validateTableName(newName)) {
        WindowAlerts::presentError(this, tr("Rename Error"), *failure);
        stayOpen();
        return;
    }
    runRename(item, newName);
}

QCoro::Task<> CollectionsSection::runRename(CollectionWrapper item, QString newName)
{
    QPointer<CollectionsSection> self(this);
    std::exception_ptr failure;
    try {
        co_await TableOperations::renameTable(m_instance, item.schema, item.name, newName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        WindowAlerts::presentError(this, tr("Rename Error"), describeException(failure));
        if (m_renameRow)
            m_renameRow->resumeEditing();
        co_return;
    }
    cancelRename();
}

void CollectionsSection::confirmDelete(const CollectionWrapper &item)
{
    const QString label = itemTypeLabel();
    QPointer<CollectionsSection> self(this);
    WindowAlerts::confirm(this, tr("Delete ") + label,
                          tr("Are you sure you want to delete this ") + label.toLower() + tr("? This action cannot be undone."),
                          tr("Delete"), [self, item] {
                              if (self)
                                  self->runDelete(item);
                          });
}

QCoro::Task<> CollectionsSection::runDelete(CollectionWrapper item)
{
    QPointer<CollectionsSection> self(this);
    std::exception_ptr failure;
    try {
        co_await TableOperations::dropTable(m_instance, item.name, item.schema);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        WindowAlerts::presentError(this, tr("Delete Error"), describeException(failure));
}
