#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "platform/KeychainHelper.h"
#include "platform/UserDefaults.h"
#include "ui/home/RelativeTimeText.h"
#include "ui/home/WorkspaceItem.h"
#include "ui/home/WorkspaceListModel.h"
#include "support/QStringPrinting.h"

#include <QCollator>
#include <QPersistentModelIndex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QCollator collator()
{
    return WorkspaceItem::titleCollator();
}

const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

std::shared_ptr<Connection> connection(const QString &name, DatabaseType type, int createdDays = 0,
                                       int openedMinutes = 0)
{
    auto record = std::make_shared<Connection>(type, std::nullopt, name, ConnectionColor::blue);
    record->setCreatedAt(base.addDays(createdDays));
    record->setUpdatedAt(base.addDays(createdDays));
    record->setLastOpenedAt(base.addSecs(60 * openedMinutes));
    return record;
}

std::shared_ptr<Notebook> notebook(const QString &title, const QString &description = {}, int days = 0)
{
    auto record = std::make_shared<Notebook>(title, description);
    record->setCreatedAt(base.addDays(days));
    record->setUpdatedAt(base.addDays(days));
    return record;
}

WorkspaceItem item(const std::shared_ptr<Connection> &record, std::optional<QString> subtitle = std::nullopt)
{
    return WorkspaceItem::connection(record, std::move(subtitle), collator());
}

WorkspaceItem item(const std::shared_ptr<Notebook> &record)
{
    return WorkspaceItem::notebook(record, collator());
}

QStringList titles(const QList<WorkspaceItem> &items)
{
    QStringList list;
    for (const WorkspaceItem &i : items)
        list.append(i.title());
    return list;
}

TEST(WorkspaceItems, IdsSubtitlesAndDates)
{
    KeychainHelper keychain(std::make_shared<InMemoryKeychainBackend>());
    auto postgres = connection("Shop", DatabaseType::postgres);
    postgres->setHostname(QStringLiteral("db.example.com"));
    postgres->setPort(QStringLiteral("5432"));
    postgres->setUsername(QStringLiteral("app"));
    ASSERT_TRUE(postgres->setPassword(keychain, QStringLiteral("secret")));
    auto convex = connection("Deploy", DatabaseType::convex);
    auto convexEmpty = connection("Deploy2", DatabaseType::convex);
    convexEmpty->setHostname(QString());
    auto convexNoHost = connection("Deploy3", DatabaseType::convex);
    convex->setHostname(QStringLiteral("abc"));
    const struct {
        std::shared_ptr<Connection> record;
        std::optional<QString> subtitle;
    } cases[] = {
        {postgres, QStringLiteral("postgresql://app:****@db.example.com:5432")},
        {convex, QStringLiteral("ID: abc")},
        {convexEmpty, QStringLiteral("ID: ")},
        {convexNoHost, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QString> subtitle = WorkspaceItem::connectionSubtitle(*c.record, keychain);
        ASSERT_EQ(subtitle.has_value(), c.subtitle.has_value()) << c.record->name().toStdString();
        if (subtitle) {
            EXPECT_TRUE(subtitle->startsWith(*c.subtitle)) << subtitle->toStdString();
        }
        EXPECT_FALSE(subtitle.value_or(QString()).contains("secret"));
    }
    const WorkspaceItem row = item(postgres);
    EXPECT_EQ(row.id(), "c-" + postgres->keychainId());
    EXPECT_EQ(row.lastOpenedAt(), postgres->lastOpenedAt());
    auto book = notebook("Plan", QString(), 3);
    const WorkspaceItem page = item(book);
    EXPECT_EQ(page.id(), "n-" + book->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(page.subtitle(), std::nullopt);
    EXPECT_EQ(page.lastOpenedAt(), book->updatedAt());
    EXPECT_EQ(page.kindText(), "Notebook");
}

TEST(WorkspaceItems, SearchKeepsMatchesInOrder)
{
    QList<WorkspaceItem> items{
        item(connection("Orders", DatabaseType::postgres)), item(connection("Billing", DatabaseType::mysql)),
        item(connection("Local file", DatabaseType::sqlite)), item(connection("Events", DatabaseType::mongodb)),
        item(notebook("Café revenue", "Monthly numbers")), item(notebook("my db notes")),
    };
    items.append(item(connection("Deploy", DatabaseType::convex), QStringLiteral("ID: abc")));
    const struct {
        const char *search;
        QStringList kept;
    } cases[] = {
        {"   \n", {"Orders", "Billing", "Local file", "Events", "Café revenue", "my db notes", "Deploy"}},
        {"sql", {"Orders", "Billing", "Local file"}},
        {"connection", {"Orders", "Billing", "Local file", "Events", "Deploy"}},
        {"notebook", {"Café revenue", "my db notes"}},
        {"cafe", {"Café revenue"}},
        {"CAFÉ", {"Café revenue"}},
        {"monthly", {"Café revenue"}},
        {"ID: a", {"Deploy"}},
        {"my db", {"my db notes"}},
        {"db my", {}},
        {"  orders  ", {"Orders"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(filteredItems(items, QString::fromUtf8(c.search))), c.kept) << c.search;
}

TEST(WorkspaceItems, SortFieldsDirectionsAndTies)
{
    // Same dates for "b" and "B2"/"b10" ties; numbers compare by value, case is ignored.
    auto a = connection("alpha", DatabaseType::postgres, 1, 30);
    auto b10 = connection("b10", DatabaseType::postgres, 2, 10);
    auto b2 = connection("B2", DatabaseType::postgres, 2, 20);
    auto same = notebook("alpha", QString(), 1);
    const QList<WorkspaceItem> items{item(a), item(b10), item(b2), item(same)};
    const struct {
        WorkspaceSortField field;
        bool ascending;
        QStringList order;
        bool firstAlphaIsConnection;
    } cases[] = {
        {WorkspaceSortField::name, true, {"alpha", "alpha", "B2", "b10"}, true},
        {WorkspaceSortField::name, false, {"b10", "B2", "alpha", "alpha"}, true},
        // Equal creation dates go by title A to Z whatever the direction.
        {WorkspaceSortField::dateCreated, false, {"B2", "b10", "alpha", "alpha"}, true},
        {WorkspaceSortField::dateCreated, true, {"alpha", "alpha", "B2", "b10"}, true},
        // The notebook's update date stands for its last view.
        {WorkspaceSortField::lastViewed, false, {"alpha", "alpha", "B2", "b10"}, false},
        {WorkspaceSortField::lastViewed, true, {"b10", "B2", "alpha", "alpha"}, true},
    };
    for (const auto &c : cases) {
        const QList<WorkspaceItem> sorted = sortedItems(items, {c.field, c.ascending});
        EXPECT_EQ(titles(sorted), c.order) << rawValue(c.field).toStdString() << c.ascending;
        // A connection and a notebook of the same title and date: the connection ("c-") first either way.
        const auto first = std::find_if(sorted.begin(), sorted.end(), [](const auto &i) { return i.title() == "alpha"; });
        EXPECT_EQ(first->isConnection(), c.firstAlphaIsConnection) << rawValue(c.field).toStdString() << c.ascending;
    }
}

TEST(WorkspaceItems, StoredOrderAndMenuChoices)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.json"));
    WorkspaceSortOrder order = WorkspaceSortOrder::stored(&defaults);
    EXPECT_EQ(order.field, WorkspaceSortField::dateCreated);
    EXPECT_FALSE(order.ascending);
    defaults.set(WorkspaceSortOrder::fieldKey, QStringLiteral("size"));
    defaults.set(WorkspaceSortOrder::directionKey, QStringLiteral("up"));
    EXPECT_EQ(WorkspaceSortOrder::stored(&defaults).field, WorkspaceSortField::dateCreated);
    EXPECT_FALSE(WorkspaceSortOrder::stored(&defaults).ascending);
    const struct {
        WorkspaceSortField chosen;
        const char *field;
        const char *direction;
    } steps[] = {
        {WorkspaceSortField::dateCreated, "size", "ascending"}, // the current field only flips
        {WorkspaceSortField::name, "name", "descending"},       // a new field starts descending
        {WorkspaceSortField::name, "name", "ascending"},
        {WorkspaceSortField::name, "name", "descending"},
        {WorkspaceSortField::lastViewed, "lastViewed", "descending"},
    };
    for (const auto &step : steps) {
        WorkspaceSortOrder::select(defaults, step.chosen);
        EXPECT_EQ(defaults.stringValue(WorkspaceSortOrder::fieldKey), step.field);
        EXPECT_EQ(defaults.stringValue(WorkspaceSortOrder::directionKey), step.direction);
    }
    QStringList menu;
    for (WorkspaceSortField field : allCases<WorkspaceSortField>())
        menu.append(menuTitle(field));
    EXPECT_EQ(menu, (QStringList{"Name", "Last Viewed", "Date Created", "Date Updated"}));
}

TEST(WorkspaceItems, ActivityOrderAndRecentsCut)
{
    QList<WorkspaceItem> connections;
    QList<WorkspaceItem> notebooks;
    // A connection opened a minute ago sorts above a notebook edited an hour ago.
    auto recent = connection("recent", DatabaseType::postgres);
    recent->setLastOpenedAt(base.addSecs(-60));
    auto edited = notebook("edited");
    edited->setUpdatedAt(base.addSecs(-3600));
    connections.append(item(recent));
    notebooks.append(item(edited));
    for (int i = 0; i < 7; ++i) {
        auto older = connection(QStringLiteral("older %1").arg(i), DatabaseType::mysql);
        older->setLastOpenedAt(base.addDays(-1 - i));
        connections.append(item(older));
    }
    // Equal dates keep connections before notebooks.
    auto tieConnection = connection("tie", DatabaseType::sqlite);
    tieConnection->setLastOpenedAt(base.addDays(-30));
    auto tieNotebook = notebook("tie");
    tieNotebook->setUpdatedAt(base.addDays(-30));
    connections.append(item(tieConnection));
    notebooks.append(item(tieNotebook));
    const QList<WorkspaceItem> all = workspaceItems(connections, notebooks);
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(all.at(0).title(), "recent");
    EXPECT_EQ(all.at(1).title(), "edited");
    EXPECT_TRUE(all.at(9).isConnection());
    EXPECT_FALSE(all.at(10).isConnection());
    for (int count : {0, 1, 8, 9, 11}) {
        const QList<WorkspaceItem> recents = recentItems(all.mid(0, count));
        EXPECT_EQ(recents.size(), std::min(count, 8));
        EXPECT_EQ(titles(recents), titles(all.mid(0, std::min(count, 8))));
    }
}

TEST(RelativeTimeTexts, NamedWideUnits)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(15, 0)).toUTC();
    const struct {
        qint64 secondsAgo;
        const char *row;
        const char *card;
    } cases[] = {
        {30, "a moment ago", "Just now"},
        {-600, "a moment ago", "Just now"},
        {120, "2 minutes ago", "2 minutes ago"},
        {60, "1 minute ago", "1 minute ago"},
        {3 * 3600, "3 hours ago", "3 hours ago"},
        {25 * 3600, "yesterday", "yesterday"},
        {3 * 86400, "3 days ago", "3 days ago"},
        {8 * 86400, "last week", "last week"},
        {21 * 86400, "3 weeks ago", "3 weeks ago"},
        {400 * 86400, "last year", "last year"},
    };
    for (const auto &c : cases) {
        const QDateTime then = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(RelativeTimeText::rowLastOpened(then, now), c.row) << c.secondsAgo;
        EXPECT_EQ(RelativeTimeText::cardLastOpened(then, now), c.card) << c.secondsAgo;
    }
    EXPECT_EQ(RelativeTimeText::rowLastOpened(std::nullopt, now), QString());
    EXPECT_EQ(RelativeTimeText::createdDate(std::nullopt), QString());
    EXPECT_TRUE(RelativeTimeText::createdDate(now).contains("2026"));
}

} // namespace

// The model moves its rows to a new list as the rows that went, came or moved: every row kept
// keeps its persistent index, and the list ends as asked, with no reset.
TEST(WorkspaceListModelUpdates, RowsKeptKeepTheirIndexesThroughEveryKindOfChange)
{
    const struct {
        const char *from;
        const char *to;
        int moves;
    } cases[] = {
        {"abcdef", "abcdef", 0}, {"abcdef", "eabcdf", 1}, {"abcdef", "bcdeaf", 1}, {"abcdef", "fabcde", 1},
        {"abcdef", "abXcdef", 0}, {"abcdef", "abdef", 0}, {"abcdef", "", 0}, {"", "abc", 0},
        {"abcdef", "fedcba", 0}, {"abcdef", "aXYf", 0}, {"ab", "ba", 1}, {"abcdef", "abcdefgh", 0},
    };
    const QString letters = QStringLiteral("abcdefghXY");
    QList<WorkspaceItem> items;
    for (const QChar letter : letters)
        items.append(item(notebook(QString(letter))));
    const auto listOf = [&](const char *text) {
        QList<WorkspaceItem> list;
        for (const QChar letter : QString::fromLatin1(text))
            list.append(items.at(letters.indexOf(letter)));
        return list;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        WorkspaceListModel model;
        model.setItems(listOf(c.from), {}, {});
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(QPersistentModelIndex(model.index(row)));
        int resets = 0;
        int moves = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
        model.updateItems(listOf(c.to), {}, {});
        EXPECT_EQ(titles(model.items()).join(QString()), QString::fromLatin1(c.to));
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(moves, c.moves);
        const std::string from(c.from);
        const std::string to(c.to);
        size_t samePrefix = 0;
        while (samePrefix < from.size() && samePrefix < to.size() && from[samePrefix] == to[samePrefix])
            ++samePrefix;
        for (int i = 0; i < kept.size(); ++i) {
            // A row that went loses its index; every index left points at its own item.
            if (kept[i].isValid()) {
                EXPECT_EQ(model.item(kept[i].row()).title(), QString(QLatin1Char(from[size_t(i)])));
            } else {
                EXPECT_GE(size_t(i), samePrefix) << "a row ahead of every change keeps its index";
            }
            if (to.find(from[size_t(i)]) == std::string::npos) {
                EXPECT_FALSE(kept[i].isValid()) << "a row that went keeps no index";
            }
        }
        if (c.moves == 1) {
            for (const QPersistentModelIndex &index : kept)
                EXPECT_TRUE(index.isValid()) << "a move keeps every row's index";
        }
    }
}
