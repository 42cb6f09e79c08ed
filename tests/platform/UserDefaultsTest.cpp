/*
 * Checks a JSON-backed settings store through its readers and writers and, beside them, through
 * the raw file on disk. The fixture points each test at a settings file in its own temporary
 * folder; opening a second store on that path plays the part of a restart or of another writer.
 * Values are followed from a setter through the in-memory copy to the file and back through a
 * typed reader. The tests also pin when the change signal is sent, when a write is skipped or held
 * back, and what becomes of a file that does not parse.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using json = nlohmann::ordered_json;

class UserDefaultsTest : public testing::Test {
protected:
    QTemporaryDir folder;
    // The config/Tavo folders do not exist in a new temporary folder, so the first write has to
    // create them.
    QString path() const { return folder.filePath(QStringLiteral("config/Tavo/settings.json")); }
    std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(path()); }
    // Reads the disk without going through UserDefaults, so a value that lives only in memory
    // cannot pass. ordered_json compares object members in sequence, which makes the expected
    // literals in the tests fix the key order as well.
    json fileContent() const
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return json::parse(file.readAll().toStdString());
    }
};

TEST_F(UserDefaultsTest, NeverWrittenKeysReadAsDefaults)
{
    auto defaults = open();
    EXPECT_FALSE(defaults->contains(QStringLiteral("showInMenuBar")));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("showInMenuBar"), true));
    EXPECT_EQ(defaults->integerValue(QStringLiteral("appearance"), 2), 2);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("rightSidebarWidth"), 320.5), 320.5);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("name"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(defaults->stringList(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(defaults->map(QStringLiteral("map")).isEmpty());
    EXPECT_FALSE(defaults->value(QStringLiteral("any")).has_value());
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";
}

TEST_F(UserDefaultsTest, TypesSurviveReopeningAndOtherReadersGetDefaults)
{
    const QVariantMap nested{{QStringLiteral("width"), 12}, {QStringLiteral("visible"), true},
                             {QStringLiteral("title"), QStringLiteral("t")},
                             {QStringLiteral("inner"), QVariantMap{{QStringLiteral("x"), 1.5}}}};
    {
        auto defaults = open();
        defaults->set(QStringLiteral("flag"), true);
        // This is 2^53 + 1, which a double cannot hold: a detour through double would come back as
        // 9007199254740992.
        defaults->set(QStringLiteral("count"), qint64(9007199254740993LL));
        defaults->set(QStringLiteral("small"), 7);
        // size() gives a qsizetype, so set() has to take that type as an integer next to int and
        // qint64.
        defaults->set(QStringLiteral("size"), QStringList{QStringLiteral("x")}.size());
        defaults->set(QStringLiteral("ratio"), 2.0);
        defaults->set(QStringLiteral("text"), QStringLiteral("héllo \"quoted\""));
        defaults->set(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        defaults->set(QStringLiteral("map"), nested);
        defaults->set(QStringLiteral("raw"), json::parse(R"({"k":[1,2.5,"x",null]})"));
    }
    // The file holds real JSON types, 2.0 staying a float.
    const json content = fileContent();
    EXPECT_TRUE(content["flag"].is_boolean());
    EXPECT_TRUE(content["count"].is_number_integer());
    EXPECT_TRUE(content["ratio"].is_number_float());
    EXPECT_TRUE(content["list"].is_array());

    // The writing store was destroyed at the end of its block, so these values can only come from
    // the file.
    auto defaults = open();
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("flag")));
    EXPECT_EQ(defaults->integerValue(QStringLiteral("count")), 9007199254740993LL);
    EXPECT_EQ(defaults->integerValue(QStringLiteral("small")), 7);
    EXPECT_EQ(defaults->integerValue(QStringLiteral("size")), 1);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("ratio")), 2.0);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("small")), 7.0) << "integers read as numbers";
    EXPECT_EQ(defaults->stringValue(QStringLiteral("text")), QStringLiteral("héllo \"quoted\""));
    EXPECT_EQ(defaults->stringList(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const QVariantMap map = defaults->map(QStringLiteral("map"));
    EXPECT_EQ(map.value(QStringLiteral("width")).toLongLong(), 12);
    EXPECT_EQ(map.value(QStringLiteral("visible")).toBool(), true);
    EXPECT_EQ(map.value(QStringLiteral("inner")).toMap().value(QStringLiteral("x")).toDouble(), 1.5);
    EXPECT_EQ(*defaults->value(QStringLiteral("raw")), json::parse(R"({"k":[1,2.5,"x",null]})"));

    // A reader of another type gets its default.
    for (const char *key : {"text", "list", "map", "raw"}) {
        const QString name = QString::fromLatin1(key);
        EXPECT_TRUE(defaults->boolValue(name, true)) << key;
        // The defaults -4 and -0.5 can be told apart from the 0 that a failed conversion would
        // leave.
        EXPECT_EQ(defaults->integerValue(name, -4), -4) << key;
        EXPECT_EQ(defaults->doubleValue(name, -0.5), -0.5) << key;
    }
    EXPECT_EQ(defaults->integerValue(QStringLiteral("ratio"), -4), -4) << "a float is no integer";
    EXPECT_EQ(defaults->integerValue(QStringLiteral("flag"), -4), -4) << "a bool is no integer";
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("small"), false)) << "a number is no bool";
    // Numbers are not turned into text either: 9007199254740993 read as a string gives the
    // default.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("count"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(defaults->stringList(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(defaults->stringList(QStringLiteral("raw")).isEmpty());
    EXPECT_TRUE(defaults->map(QStringLiteral("list")).isEmpty());

    // One wrong element rejects the whole list; the reader does not return just the "a".
    defaults->set(QStringLiteral("mixed"), json::parse(R"(["a", 1])"));
    EXPECT_TRUE(defaults->stringList(QStringLiteral("mixed")).isEmpty()) << "a list with a number is no text list";
}

TEST_F(UserDefaultsTest, ChangesAreSignalledOnceAndWrittenAtomically)
{
    auto defaults = open();
    QStringList changed;
    QObject::connect(defaults.get(), &UserDefaults::changed, [&](const QString &key) { changed.append(key); });

    defaults->set(QStringLiteral("appearance"), 1);
    defaults->set(QStringLiteral("appearance"), 1);           // same value: no change
    // nlohmann compares 1 and 1.0 as equal, so equality of the JSON values alone is not enough to
    // detect this change; the type counts too.
    defaults->set(QStringLiteral("appearance"), 1.0);         // another type is a change
    defaults->set(QStringLiteral("showInMenuBar"), false);
    defaults->remove(QStringLiteral("showInMenuBar"));
    defaults->remove(QStringLiteral("showInMenuBar"));        // already gone
    // Six calls give four signals: for 1, for 1.0, for false and for the first remove. Both
    // repeats stay silent.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("appearance"), QStringLiteral("appearance"),
                                    QStringLiteral("showInMenuBar"), QStringLiteral("showInMenuBar")}));

    // Only the settings file remains: no temporary files left behind.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
    auto reopened = open();
    EXPECT_FALSE(reopened->contains(QStringLiteral("showInMenuBar")));
    EXPECT_EQ(reopened->doubleValue(QStringLiteral("appearance")), 1.0);
    // The file holds 1.0, so the integer reader falls back to 5; had the write of 1.0 been
    // skipped, it would find the integer 1.
    EXPECT_EQ(reopened->integerValue(QStringLiteral("appearance"), 5), 5);

    // Another writer's change shows after a reload.
    defaults->set(QStringLiteral("sendAnalytics"), false);
    // reopened keeps what it loaded when it was built, so it still misses the key and answers with
    // the default until reload() reads the file again.
    EXPECT_TRUE(reopened->boolValue(QStringLiteral("sendAnalytics"), true));
    reopened->reload();
    EXPECT_FALSE(reopened->boolValue(QStringLiteral("sendAnalytics"), true));
}

TEST_F(UserDefaultsTest, SeveralValuesAreSetTogetherAndOnlyChangesAreSignalled)
{
    auto defaults = open();
    QStringList changed;
    QObject::connect(defaults.get(), &UserDefaults::changed, [&](const QString &key) { changed.append(key); });

    defaults->set(QStringLiteral("appearance"), 2);
    // Drops the signal of the seeding write, so the list checked below holds only what the batches
    // send.
    changed.clear();

    defaults->setValues({{QStringLiteral("appearance"), 2},            // unchanged
                         {QStringLiteral("rightSidebarWidth"), 320.5}, // new
                         {QStringLiteral("showInMenuBar"), true}});    // new
    defaults->setValues({{QStringLiteral("appearance"), 2}, {QStringLiteral("showInMenuBar"), true}});
    EXPECT_EQ(changed, (QStringList{QStringLiteral("rightSidebarWidth"), QStringLiteral("showInMenuBar")}));
    EXPECT_EQ(fileContent(), (json{{"appearance", 2}, {"rightSidebarWidth", 320.5}, {"showInMenuBar", true}}));
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
}

TEST_F(UserDefaultsTest, SettingNothingNewWritesNoFile)
{
    auto defaults = open();
    defaults->setValues({});
    EXPECT_FALSE(QFile::exists(path()));
    defaults->setValues({{QStringLiteral("appearance"), 2}});
    // The modification time stands in for a write counter: a rewrite with identical content would
    // still move it.
    const QDateTime written = QFileInfo(path()).fileTime(QFileDevice::FileModificationTime);
    // Without the pause a rewrite could land on the same millisecond and go unnoticed.
    QThread::msleep(5);
    defaults->setValues({{QStringLiteral("appearance"), 2}});
    EXPECT_EQ(QFileInfo(path()).fileTime(QFileDevice::FileModificationTime), written);
}

TEST_F(UserDefaultsTest, HeldWritesAreReadAtOnceAndWrittenTogetherWhenTheLastHoldEnds)
{
    auto defaults = open();
    defaults->set(QStringLiteral("kept"), QStringLiteral("before"));
    // Holds are counted: two holds here need two resumes, so the count goes 2, 1, 0 and the file
    // is written at 0.
    defaults->holdWrites();
    defaults->holdWrites();
    defaults->set(QStringLiteral("frame"), QStringLiteral("{{1, 2}, {3, 4}}"));
    defaults->remove(QStringLiteral("kept"));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("frame")), QStringLiteral("{{1, 2}, {3, 4}}"));
    EXPECT_FALSE(defaults->contains(QStringLiteral("kept")));
    const json before = json{{"kept", "before"}};
    EXPECT_EQ(fileContent(), before) << "nothing is written while held";
    defaults->resumeWrites();
    EXPECT_EQ(fileContent(), before) << "an outer hold is still on";
    defaults->resumeWrites();
    EXPECT_EQ(fileContent(), (json{{"frame", "{{1, 2}, {3, 4}}"}}));
    // One resume more than there were holds. It must not push the count out of balance, as the
    // next set() has to reach the file at once.
    defaults->resumeWrites();
    defaults->set(QStringLiteral("after"), true);
    EXPECT_EQ(fileContent(), (json{{"frame", "{{1, 2}, {3, 4}}"}, {"after", true}})) << "unheld writes go at once";
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideNotOverwritten)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{not json");
    }
    // Opening does not fail on broken JSON: the store starts empty, so x reads as its default.
    auto defaults = open();
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("x"), true));
    defaults->set(QStringLiteral("x"), false);

    const QStringList files = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files);
    // One file is the newly written settings.json, the other the old content under a name with
    // "unreadable" in it. The assertion stops the test here, since the steps below need both.
    ASSERT_EQ(files.size(), 2) << files.join(u',').toStdString();
    // value(0) on an empty list gives an empty string, so a missing file fails the next assertion
    // instead of reading out of range.
    const QString aside = files.filter(QStringLiteral("unreadable")).value(0);
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(QFileInfo(path()).absolutePath() + u'/' + aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{not json"));
    EXPECT_FALSE(open()->boolValue(QStringLiteral("x"), true));
}

TEST_F(UserDefaultsTest, StandardFileIsUnderTheConfigFolder)
{
    EXPECT_TRUE(UserDefaults::standardFilePath().endsWith(QStringLiteral("/Tavo/settings.json")));
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
}
