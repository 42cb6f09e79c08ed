/*
 * Exercises the connection form's model without its widgets: how it opens, loads a record, decides
 * whether it can connect, builds and reads URIs, and saves. The fixture supplies an application
 * environment with a store and a keyring, and form() hooks up callbacks that record the outcome of
 * a save. A record reaches the form only through appear(), which editing() calls, and saving is a
 * coroutine that save() runs to its end. Saves are then checked against the store and the keyring
 * rather than against the form, because a record and its secret live in different places.
 */
#include "drivers/mysql/MySQLConnectionURL.h"
#include "model/Connection.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionStore.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "ui/connectionsetup/CreateConnectionFormModel.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QTemporaryFile>

#include <algorithm>
#include <map>
#include <vector>
#include <string>

namespace {

using State = CreateConnectionFormState;

class FormModelTest : public ::testing::Test {
protected:
    std::unique_ptr<CreateConnectionFormModel> form(CreateConnectionFormModel::Arguments arguments = {})
    {
        auto model = std::make_unique<CreateConnectionFormModel>(std::move(arguments), app.environment);
        // The callbacks write into the fixture, so a test with several forms sees the latest saved
        // record and a running total of closes.
        model->onClose = [this] { ++closed; };
        model->onSavedConnection = [this](std::shared_ptr<Connection> connection, bool edited) {
            saved = std::move(connection);
            savedAsEdit = edited;
        };
        return model;
    }

    std::unique_ptr<CreateConnectionFormModel> editing(const std::shared_ptr<Connection> &record)
    {
        // The record is passed without a type or file, and appear() then loads it. A form that has
        // not appeared still shows the defaults.
        auto model = form({record, std::nullopt, QUrl()});
        model->appear();
        return model;
    }

    std::shared_ptr<Connection> store(std::shared_ptr<Connection> record)
    {
        // Returns the same object that was passed in, so a test can edit it as the record the
        // application holds open and compare it with what the store has.
        ConnectionStore(*app.store).save(*record);
        return record;
    }

    std::shared_ptr<Connection> stored(const QUuid &id)
    {
        // Reads through a new store object, so the checks see what was written and not the record
        // in memory. An unknown id gives null.
        for (const auto &record : ConnectionStore(*app.store).all())
            if (record->id() == id)
                return record;
        return nullptr;
    }

    // Runs the event loop until the save has finished and hands on its result; false means
    // saveError() has the reason.
    bool save(CreateConnectionFormModel &model) { return QCoro::waitFor(model.saveConnection()); }

    // Breaks the store under the form, as a full disk or a damaged file would.
    void breakStore()
    {
        sqlite3 *db = nullptr;
        // A second handle on the same file changes the store while the form is open. The ASSERT
        // macros leave just this helper on failure, and they need it to return void.
        ASSERT_EQ(sqlite3_open(app.folder.filePath(QStringLiteral("default.store")).toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"Connection\"", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    std::optional<QString> secret(const QString &account) { return app.keychain.read(account).secret(); }

    TestApplicationEnvironment app;
    std::shared_ptr<Connection> saved;
    bool savedAsEdit = false;
    int closed = 0;
};

// MARK: - Opening

TEST_F(FormModelTest, StartsPerOpener)
{
    auto plain = form();
    EXPECT_FALSE(plain->state().selectedDatabaseType);
    EXPECT_EQ(plain->state().color, ConnectionColor::blue);
    EXPECT_EQ(plain->state().selectedEnvironment, ConnectionEnvironment::local);
    EXPECT_EQ(plain->state().sslMode, "prefer");
    EXPECT_EQ(plain->title(), "Configure Connection");

    // A file alone is enough to choose SQLite, and its base name becomes the connection's name:
    // shop.db gives shop.
    auto file = form({nullptr, std::nullopt, QUrl::fromLocalFile("/tmp/shop.db")});
    EXPECT_EQ(file->state().selectedDatabaseType, DatabaseType::sqlite);
    EXPECT_EQ(file->state().uri, "/tmp/shop.db");
    EXPECT_EQ(file->state().name, "shop");
    EXPECT_EQ(file->title(), "Configure SQLite");

    // A given type wins over the one the file would suggest, yet the path and name are still
    // filled in from the file.
    auto both = form({nullptr, DatabaseType::mysql, QUrl::fromLocalFile("/data/sales.sqlite")});
    EXPECT_EQ(both->state().selectedDatabaseType, DatabaseType::mysql);
    EXPECT_EQ(both->state().uri, "/data/sales.sqlite");
    EXPECT_EQ(both->state().name, "sales");

    auto record = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, "orders", ConnectionColor::red);
    // With a record present, the type and file passed beside it do not count: after appear() the
    // kind is postgres, not mysql, and no name comes from x.db.
    auto edit = form({record, DatabaseType::mysql, QUrl::fromLocalFile("/tmp/x.db")});
    EXPECT_FALSE(edit->state().selectedDatabaseType) << "the record arrives when the form appears";
    EXPECT_TRUE(edit->state().name.isEmpty());
    edit->appear();
    EXPECT_EQ(edit->state().selectedDatabaseType, DatabaseType::postgres);
    EXPECT_EQ(edit->state().color, ConnectionColor::red);

    const auto events = app.analytics.events();
    // The three forms above never appeared, so the first event in the list belongs to the edit.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.at(0).name, "connection_form_opened");
    EXPECT_EQ(events.at(0).properties.value("is_editing"), true);
    EXPECT_EQ(events.at(0).properties.value("database_type"), "postgres");
    EXPECT_EQ(events.at(0).properties.value("journey_version"), "retention_v1");
    EXPECT_EQ(events.at(1).properties.value("$screen_name"), "CreateConnection");
    // appear() can run again when the form is shown again. A second load would overwrite what the
    // user has typed and count the opening twice.
    edit->appear();
    EXPECT_EQ(app.analytics.events().size(), events.size()) << "the record loads once";
}

TEST_F(FormModelTest, LoadsEachRecordShape)
{
    // Host, port and user are set, which makes this a record stored by fields. Its SSL mode was
    // left unset and comes out as prefer.
    auto fields = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, "fields", ConnectionColor::teal);
    fields->setHostname("db.internal");
    fields->setPort("6432");
    fields->setUsername("app");
    fields->setSslRootCertPath("/certs/ca.pem");
    ASSERT_TRUE(fields->setPassword(app.keychain, "s3cret"));
    auto loaded = editing(fields);
    EXPECT_EQ(loaded->state().hostname, "db.internal");
    EXPECT_EQ(loaded->state().port, "6432");
    EXPECT_EQ(loaded->state().password, "s3cret");
    EXPECT_EQ(loaded->state().sslMode, "prefer");
    EXPECT_EQ(loaded->state().sslRootCertPath, "/certs/ca.pem");

    // The fields after the stored password are what the form should show once it has taken the URL
    // apart.
    struct Case {
        DatabaseType type;
        QString url;
        QString storedPassword;
        QString host, port, user, password, database;
    };
    // Ports missing from the URL are filled by kind: 5432 for the PostgreSQL family and 3306 for
    // MySQL. A MySQL URL without a path leaves the database empty.
    const Case cases[] = {
        {DatabaseType::postgres, "postgresql://u:pw@h:5433/sales", "", "h", "5433", "u", "pw", "sales"},
        // A URL-only Supabase record is edited like a PostgreSQL one.
        {DatabaseType::supabase, "postgresql://postgres@db.x.supabase.co/postgres", "", "db.x.supabase.co", "5432",
         "postgres", "", "postgres"},
        // Its URL has no password: the keyring item comes back.
        {DatabaseType::postgres, "postgresql://u@h/db", "kept", "h", "5432", "u", "kept", "db"},
        {DatabaseType::mysql, "mysql://root@10.0.0.2", "", "10.0.0.2", "3306", "root", "", ""},
    };
    for (const Case &c : cases) {
        auto record = std::make_shared<Connection>(c.type, c.url, "url", ConnectionColor::blue);
        // The keyring is left untouched for the other cases, so their password can only come from
        // the URL.
        if (!c.storedPassword.isEmpty()) {
            ASSERT_TRUE(record->setPassword(app.keychain, c.storedPassword));
        }
        auto model = editing(record);
        const State &s = model->state();
        EXPECT_EQ(s.uri, c.url);
        EXPECT_EQ(s.hostname, c.host) << c.url.toStdString();
        EXPECT_EQ(s.port, c.port) << c.url.toStdString();
        EXPECT_EQ(s.username, c.user) << c.url.toStdString();
        EXPECT_EQ(s.password, c.password) << c.url.toStdString();
        EXPECT_EQ(s.defaultDatabase, c.database) << c.url.toStdString();
    }

    // Host and user without a port is no field configuration: the URL is imported.
    auto partial = std::make_shared<Connection>(DatabaseType::postgres, "postgresql://z@zz:1/zdb", "p", ConnectionColor::blue);
    // The port stays unset on purpose. Host and user alone do not win over the URL, so the form
    // shows zz and not the ignored values.
    partial->setHostname("ignored");
    partial->setUsername("ignored");
    EXPECT_EQ(editing(partial)->state().hostname, "zz");

    auto mongo = std::make_shared<Connection>(DatabaseType::mongodb, "mongodb+srv//broken", "m", ConnectionColor::blue);
    EXPECT_EQ(editing(mongo)->state().uriError, "The given MongoDB connection URI is invalid") << "validated on load";

    auto ssh = std::make_shared<Connection>(DatabaseType::mysql, std::nullopt, "ssh", ConnectionColor::blue);
    ssh->setSshEnabled(true);
    ssh->setSshHost("bastion");
    // An unknown method name falls back to the agent instead of failing the load.
    ssh->setSshAuthMethodRawValue("somethingElse");
    // The two SSH secrets have accounts of their own, apart from the database password. Both are
    // loaded although the agent method uses neither.
    ASSERT_TRUE(app.keychain.set("tunnel", ssh->sshPasswordAccount()));
    ASSERT_TRUE(app.keychain.set("phrase", ssh->sshKeyPassphraseAccount()));
    auto sshModel = editing(ssh);
    EXPECT_TRUE(sshModel->state().sshEnabled);
    EXPECT_EQ(sshModel->state().sshAuthMethod, SSHAuthMethod::sshAgent);
    EXPECT_EQ(sshModel->state().sshPassword, "tunnel");
    EXPECT_EQ(sshModel->state().sshKeyPassphrase, "phrase");
}

TEST_F(FormModelTest, KindChangesResetOnlyANewFormThatHadAKind)
{
    auto model = form();
    model->set(&State::selectedDatabaseType, std::optional(DatabaseType::postgres));
    model->set(&State::name, QStringLiteral("typed"));
    model->set(&State::color, ConnectionColor::red);
    EXPECT_EQ(model->state().name, "typed") << "the first choice resets nothing";
    // The kind goes through "none" on its way to MongoDB. The form has had a kind before, so the
    // typed name and the red colour are gone at the end.
    model->set(&State::selectedDatabaseType, std::optional<DatabaseType>());
    model->set(&State::selectedDatabaseType, std::optional(DatabaseType::mongodb));
    EXPECT_TRUE(model->state().name.isEmpty());
    EXPECT_EQ(model->state().color, ConnectionColor::blue);
    EXPECT_EQ(model->state().selectedEnvironment, ConnectionEnvironment::local);

    auto file = form({nullptr, std::nullopt, QUrl::fromLocalFile("/tmp/a.db")});
    // The file had already set the kind to SQLite, so this first change by the user counts as a
    // real change and drops the path.
    file->set(&State::selectedDatabaseType, std::optional(DatabaseType::mysql));
    EXPECT_TRUE(file->state().uri.isEmpty()) << "a kind change from SQLite resets";

    auto record = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, "keep", ConnectionColor::blue);
    auto edit = editing(record);
    // An edited record keeps its name through a kind change, since a reset would throw away stored
    // data.
    edit->set(&State::selectedDatabaseType, std::optional(DatabaseType::mysql));
    EXPECT_EQ(edit->state().name, "keep");
}

TEST_F(FormModelTest, CanConnectRules)
{
    // setUp acts on a new form of the given kind, so a case lists just what differs from the
    // defaults.
    struct Case {
        const char *what;
        DatabaseType type;
        std::function<void(CreateConnectionFormModel &)> setUp;
        bool expected;
    };
    // The name is a single blank, which is enough: the rule asks for a non-empty name and does not
    // trim it.
    const auto named = [](CreateConnectionFormModel &m) { m.set(&State::name, QStringLiteral(" ")); };
    const auto ssh = [named](const QString &host, const QString &port, SSHAuthMethod method, const QString &password) {
        // Captures by value, because the returned function runs later, when the arguments of the
        // call are gone.
        return [=](CreateConnectionFormModel &m) {
            named(m);
            m.set(&State::sshEnabled, true);
            m.set(&State::sshHost, host);
            m.set(&State::sshPort, port);
            m.set(&State::sshAuthMethod, method);
            m.set(&State::sshPassword, password);
        };
    };
    // The SSH rows mark the port's limits: 0 and 65536 are refused, 65535 passes even with blanks
    // around it, and an empty port is allowed. A host made of blanks counts as missing, unlike a
    // blank name.
    const Case cases[] = {
        {"no name", DatabaseType::postgres, [](auto &) {}, false},
        {"a blank name counts", DatabaseType::postgres, named, true},
        {"convex with a name", DatabaseType::convex, named, true},
        {"sqlite without a file", DatabaseType::sqlite, named, false},
        {"mongodb without a URI", DatabaseType::mongodb, named, false},
        {"mongodb with an invalid URI",
         DatabaseType::mongodb,
         [named](CreateConnectionFormModel &m) {
             named(m);
             // The focus flag is set before the text, so the URI arrives as it would while the
             // user is typing in the field.
             m.set(&State::uriFieldIsFocused, true);
             m.set(&State::uri, QStringLiteral("localhost:27017"));
         },
         false},
        {"mongodb completed",
         DatabaseType::mongodb,
         [named](CreateConnectionFormModel &m) {
             named(m);
             m.set(&State::uriFieldIsFocused, true);
             // The same invalid text as in the case above, then the complete URI. The error from
             // the first must not keep blocking the second.
             m.set(&State::uri, QStringLiteral("localhost:27017"));
             m.set(&State::uri, QStringLiteral("mongodb://localhost:27017"));
         },
         true},
        {"ssh port 22a", DatabaseType::mysql, ssh("bastion", "22a", SSHAuthMethod::sshAgent, ""), false},
        {"ssh port 0", DatabaseType::mysql, ssh("bastion", "0", SSHAuthMethod::sshAgent, ""), false},
        {"ssh port 65536", DatabaseType::mysql, ssh("bastion", "65536", SSHAuthMethod::sshAgent, ""), false},
        {"ssh port 65535", DatabaseType::mysql, ssh("bastion", " 65535 ", SSHAuthMethod::sshAgent, ""), true},
        {"ssh port empty", DatabaseType::mysql, ssh("bastion", "", SSHAuthMethod::sshAgent, ""), true},
        {"ssh host of spaces", DatabaseType::mysql, ssh("   ", "", SSHAuthMethod::sshAgent, ""), false},
        {"ssh password method without one", DatabaseType::mysql, ssh("b", "", SSHAuthMethod::password, ""), false},
        {"ssh password method with one", DatabaseType::mysql, ssh("b", "", SSHAuthMethod::password, "x"), true},
        {"ssh ignored for sqlite",
         DatabaseType::sqlite,
         [ssh](CreateConnectionFormModel &m) {
             // The host is missing, the port is no number and the password is empty, which would
             // each block a MySQL form. SQLite uses no tunnel, so these leftovers must not matter.
             ssh("", "bad", SSHAuthMethod::password, "")(m);
             m.set(&State::uri, QStringLiteral("/tmp/a.db"));
         },
         true},
    };
    for (const Case &c : cases) {
        auto model = form({nullptr, c.type, QUrl()});
        c.setUp(*model);
        EXPECT_EQ(model->canConnect(), c.expected) << c.what;
    }
    EXPECT_FALSE(form()->canConnect()) << "no kind";
}

// MARK: - URI assembly and import

TEST_F(FormModelTest, BuildsURIsThatTheClientsReadBack)
{
    // A field is a pointer to a string member of the state, which lets the table name the inputs
    // to change and leave the rest at their defaults.
    struct Case {
        DatabaseType type;
        std::vector<std::pair<QString State::*, QString>> fields;
        QString uri;
    };
    // The default mode prefer is left out of the URI unless a certificate or key path is given;
    // then it is written out. Ports show the number rule: "+5433" reads as 5433, while "5433 " and
    // "-1" fall back to 5432. For MySQL the key path does not appear at all.
    const Case cases[] = {
        {DatabaseType::postgres, {}, "postgresql://postgres@localhost:5432/postgres"},
        {DatabaseType::postgres,
         {{&State::hostname, "192.0.2.10"}, {&State::port, "6432"}, {&State::username, "app"},
          {&State::defaultDatabase, "sales"}, {&State::sslMode, "require"}},
         "postgresql://app@192.0.2.10:6432/sales?sslmode=require"},
        {DatabaseType::postgres, {{&State::sslRootCertPath, "/certs/ca.pem"}},
         "postgresql://postgres@localhost:5432/postgres?sslmode=prefer&sslrootcert=/certs/ca.pem"},
        {DatabaseType::postgres, {{&State::sslKeyPath, "/k"}}, "postgresql://postgres@localhost:5432/postgres?sslmode=prefer&sslkey=/k"},
        {DatabaseType::postgres, {{&State::port, "+5433"}}, "postgresql://postgres@localhost:5433/postgres"},
        {DatabaseType::postgres, {{&State::port, "5433 "}}, "postgresql://postgres@localhost:5432/postgres"},
        {DatabaseType::postgres, {{&State::port, "-1"}}, "postgresql://postgres@localhost:5432/postgres"},
        {DatabaseType::mysql, {}, "mysql://root@127.0.0.1:3306"},
        {DatabaseType::mysql, {{&State::defaultDatabase, "shop"}, {&State::sslMode, "disable"}, {&State::sslKeyPath, "/k"}},
         "mysql://root@127.0.0.1:3306/shop?sslmode=disable"},
    };
    for (const Case &c : cases) {
        auto model = form({nullptr, c.type, QUrl()});
        for (const auto &[field, value] : c.fields)
            model->set(field, value);
        EXPECT_EQ(model->connectionURI(), c.uri);
    }

    // Reserved characters in a password survive the round trip through both clients' parsers.
    const QString password = QStringLiteral("p@ss:w/rd?#&=%+ é");
    auto postgres = form({nullptr, DatabaseType::postgres, QUrl()});
    postgres->set(&State::username, QStringLiteral("us@er"));
    postgres->set(&State::password, password);
    postgres->set(&State::defaultDatabase, QStringLiteral("my db"));
    // An unescaped & would end the value at /certs/a and start a new parameter, b.pem.
    postgres->set(&State::sslRootCertPath, QStringLiteral("/certs/a&b.pem"));
    const QByteArray text = postgres->connectionURI()->toUtf8();
    char *error = nullptr;
    // The client library's own parser is the judge here. It returns null on a malformed URI and
    // then puts its message into error.
    PQconninfoOption *options = PQconninfoParse(text.constData(), &error);
    ASSERT_NE(options, nullptr) << (error ? error : "");
    std::map<std::string, std::string> read;
    // The array ends with an entry whose keyword is null. Options absent from the URI have a null
    // value and are skipped, since a std::string cannot be built from null.
    for (PQconninfoOption *option = options; option->keyword; ++option)
        if (option->val)
            read[option->keyword] = option->val;
    // The map holds copies of the strings, so the array can be freed before the checks.
    PQconninfoFree(options);
    EXPECT_EQ(read["user"], "us@er");
    EXPECT_EQ(QString::fromStdString(read["password"]), password);
    EXPECT_EQ(read["dbname"], "my db");
    EXPECT_EQ(read["sslrootcert"], "/certs/a&b.pem");
    // Written out because a root certificate is set, although prefer is the default.
    EXPECT_EQ(read["sslmode"], "prefer");

    auto mysql = form({nullptr, DatabaseType::mysql, QUrl()});
    mysql->set(&State::password, password);
    mysql->set(&State::defaultDatabase, QStringLiteral("shop"));
    mysql->set(&State::sslMode, QStringLiteral("require"));
    // Uses the driver's own URL parser, so the form and the driver cannot drift apart on escaping.
    const ParsedConnectionURL parsed = parseMySQLConnectionURL(*mysql->connectionURI());
    EXPECT_EQ(parsed.password, password);
    EXPECT_EQ(parsed.username, "root");
    EXPECT_EQ(parsed.database, "shop");
    EXPECT_EQ(parsed.sslMode, MySQLSSLMode::require);
}

TEST_F(FormModelTest, ImportsURIsIntoTheFields)
{
    auto model = form({nullptr, DatabaseType::postgres, QUrl()});
    // Typed first to show the difference: the URI below has neither password nor database, and the
    // import clears the password but keeps the database.
    model->set(&State::defaultDatabase, QStringLiteral("typed"));
    model->set(&State::password, QStringLiteral("old"));
    model->importPostgreSQLURI(QStringLiteral("postgresql://bob@example.com"));
    EXPECT_EQ(model->state().hostname, "example.com");
    EXPECT_EQ(model->state().port, "5432");
    EXPECT_EQ(model->state().username, "bob");
    EXPECT_EQ(model->state().password, "") << "a URI without a password clears it";
    EXPECT_EQ(model->state().defaultDatabase, "typed");

    // Emptied first, so the db read below can only have come from the URI.
    model->set(&State::defaultDatabase, QString());
    // Parameter names match in any letter case, a parameter without a value gives an empty string,
    // and %40 in the password is decoded to @. The scheme is not PostgreSQL's, yet the fields are
    // still taken over.
    model->importPostgreSQLURI(QStringLiteral("mysql://a:p%40ss@h:1/db?SSLMODE=require&sslkey&sslcert=/c"));
    EXPECT_EQ(model->state().defaultDatabase, "db");
    EXPECT_EQ(model->state().password, "p@ss");
    EXPECT_EQ(model->state().sslMode, "require");
    EXPECT_EQ(model->state().sslKeyPath, "");
    EXPECT_EQ(model->state().sslCertPath, "/c");

    // The mode was require after the last import, so prefer shows that a mode without a value sets
    // the default instead of keeping the old one.
    model->importPostgreSQLURI(QStringLiteral("postgresql://h/x?sslmode"));
    EXPECT_EQ(model->state().sslMode, "prefer");
    // A copy, because the state itself may change during the import. Text that is no URL has to
    // leave the fields as they were.
    const State before = model->state();
    model->importPostgreSQLURI(QStringLiteral("not a url"));
    EXPECT_EQ(model->state().hostname, before.hostname);
    EXPECT_EQ(model->state().defaultDatabase, before.defaultDatabase);

    auto mysql = form({nullptr, DatabaseType::mysql, QUrl()});
    mysql->importMySQLURI(QStringLiteral("mysql://h?sslmode="));
    EXPECT_EQ(mysql->state().sslMode, "prefer") << "an empty mode is filled with the default";
    EXPECT_EQ(mysql->state().username, "root");
    EXPECT_EQ(mysql->state().defaultDatabase, "");

    // Emptied as a user would leave them. The defaults differ by kind, and MySQL's host is the
    // loopback address rather than the name localhost.
    mysql->set(&State::hostname, QString());
    mysql->set(&State::port, QString());
    mysql->fillFieldDefaults();
    EXPECT_EQ(mysql->state().hostname, "127.0.0.1");
    EXPECT_EQ(mysql->state().port, "3306");
}

TEST_F(FormModelTest, SSHConfigurationIsTrimmed)
{
    auto model = form({nullptr, DatabaseType::postgres, QUrl()});
    // An empty result means no tunnel is wanted, which is the case while SSH is switched off.
    EXPECT_FALSE(model->makeSSHConfiguration());
    model->set(&State::sshEnabled, true);
    // Blanks and line ends around pasted values are dropped here, so the typed text can stay as it
    // is in the state.
    model->set(&State::sshHost, QStringLiteral("  bastion \n"));
    model->set(&State::sshPort, QStringLiteral(" 2222 "));
    model->set(&State::sshUsername, QStringLiteral(" me "));
    model->set(&State::sshAuthMethod, SSHAuthMethod::privateKey);
    // The tilde is kept; trimming is the only change made to the path at this point.
    model->set(&State::sshPrivateKeyPath, QStringLiteral(" ~/.ssh/id_ed25519 "));
    const auto ssh = model->makeSSHConfiguration();
    ASSERT_TRUE(ssh);
    EXPECT_EQ(ssh->host, "bastion");
    EXPECT_EQ(ssh->port, 2222);
    EXPECT_EQ(ssh->username, "me");
    EXPECT_EQ(ssh->privateKeyPath, "~/.ssh/id_ed25519");
    model->set(&State::sshPort, QStringLiteral("x"));
    // An unreadable port leaves the port unset but still gives a configuration. It is canConnect()
    // that refuses such input.
    EXPECT_EQ(model->makeSSHConfiguration()->port, std::nullopt);
    model->set(&State::selectedDatabaseType, std::optional(DatabaseType::postgres));
    auto sqlite = form({nullptr, DatabaseType::sqlite, QUrl()});
    sqlite->set(&State::sshEnabled, true);
    EXPECT_FALSE(sqlite->makeSSHConfiguration());
}

// MARK: - Saving

TEST_F(FormModelTest, NewRecordsStoreWhatEachKindAsks)
{
    auto postgres = form({nullptr, DatabaseType::postgres, QUrl()});
    postgres->set(&State::name, QStringLiteral("pg"));
    // A new record without a chosen environment is stored as local, as checked below. An edit
    // keeps the empty choice, which another test shows.
    postgres->set(&State::selectedEnvironment, std::optional<ConnectionEnvironment>());
    postgres->set(&State::sslCertPath, QStringLiteral("/c"));
    // Puts the default host, port and user into the empty fields, and these are the values the
    // record stores.
    postgres->fillFieldDefaults();
    ASSERT_TRUE(save(*postgres)) << postgres->saveError().toStdString();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(savedAsEdit);
    EXPECT_EQ(closed, 1);
    auto record = stored(saved->id());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostname(), "localhost");
    EXPECT_EQ(record->port(), "5432");
    EXPECT_EQ(record->username(), "postgres");
    // A record of this kind is stored by its fields, with no URL beside them that could disagree.
    // An SSL path left empty is stored as absent, not as an empty string.
    EXPECT_EQ(record->url(), std::nullopt);
    EXPECT_EQ(record->sslKeyPath(), std::nullopt);
    EXPECT_EQ(record->sslCertPath(), "/c");
    EXPECT_EQ(record->environment(), ConnectionEnvironment::local);
    // The length of a UUID with its hyphens and without braces. The next check pins upper case, so
    // the account name has one spelling.
    EXPECT_EQ(record->keychainId().size(), 36);
    EXPECT_EQ(record->keychainId(), record->keychainId().toUpper());
    EXPECT_EQ(app.memory->count(), 0) << "an empty password writes nothing";

    const auto events = app.analytics.events();
    // Searched by name, because the position depends on which other events the form has sent.
    const auto created = std::find_if(events.begin(), events.end(),
                                      [](const AnalyticsService::Event &event) { return event.name == "connection_created"; });
    ASSERT_NE(created, events.end());
    EXPECT_EQ(created->properties, (QVariantMap{{"database_type", "postgres"}, {"is_first_connection", true}}));
    EXPECT_EQ(app.analytics.personProperties().value("total_connections"), 1);

    // A password inside a MongoDB URI goes to the keyring; the URI keeps its user.
    auto mongo = form({nullptr, DatabaseType::mongodb, QUrl()});
    mongo->set(&State::name, QStringLiteral("docs"));
    // The user, several hosts and the query must survive the removal of the password, which is
    // decoded from p%40ss to p@ss for the keyring and encoded again when the URI is put together.
    mongo->set(&State::uri, QStringLiteral("mongodb://ann:p%40ss@h1:27017,h2:27018/app?replicaSet=rs"));
    ASSERT_TRUE(save(*mongo));
    record = stored(saved->id());
    EXPECT_EQ(record->url(), "mongodb://ann@h1:27017,h2:27018/app?replicaSet=rs");
    EXPECT_EQ(secret(record->keychainId()), "p@ss");
    EXPECT_EQ(record->connectionUri(app.keychain), "mongodb://ann:p%40ss@h1:27017,h2:27018/app?replicaSet=rs");
    // A URI kind leaves the separate fields absent, so loading cannot take it for a record stored
    // by fields.
    EXPECT_EQ(record->hostname(), std::nullopt);
    EXPECT_EQ(record->sslMode(), std::nullopt);

    auto convex = form({nullptr, DatabaseType::convex, QUrl()});
    convex->set(&State::name, QStringLiteral("project"));
    convex->set(&State::password, QStringLiteral("prod:key|m=e30="));
    ASSERT_TRUE(save(*convex));
    // Convex has no URL to take apart, so the whole secret goes into the keyring unchanged, with
    // the part after the bar.
    EXPECT_EQ(secret(saved->keychainId()), "prod:key|m=e30=");

    auto sqlite = form({nullptr, DatabaseType::sqlite, QUrl()});
    sqlite->set(&State::name, QStringLiteral("file"));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // QTemporaryFile has no name until it has been opened, hence the open before this line.
    sqlite->set(&State::uri, file.fileName());
    // Switched on although SQLite has no use for it; the save must drop it, as the stored record
    // shows.
    sqlite->set(&State::sshEnabled, true);
    sqlite->set(&State::sshHost, QStringLiteral("b"));
    ASSERT_TRUE(save(*sqlite));
    record = stored(saved->id());
    EXPECT_EQ(record->url(), file.fileName());
    EXPECT_FALSE(record->sshEnabled());

    // Four saves in this test, one for each kind. The kinds are sorted before comparing, so the
    // order they are reported in does not matter, and the capital M sorts first.
    EXPECT_EQ(app.analytics.personProperties().value("total_connections"), 4);
    QStringList kinds = app.analytics.personProperties().value("database_types_used").toStringList();
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"MongoDB", "convex", "postgres", "sqlite"}));
}

TEST_F(FormModelTest, EditsLoseNothingTheUserDidNotChange)
{
    auto record = store(std::make_shared<Connection>(DatabaseType::postgres, "postgresql://u:pw@h/db", "old",
                                                     ConnectionColor::blue));
    // Taken from the store, so that it is compared with a value that went through the same storing
    // and reading.
    const QDateTime created = stored(record->id())->createdAt();
    auto model = editing(record);
    model->set(&State::name, QStringLiteral("new"));
    model->set(&State::selectedEnvironment, std::optional<ConnectionEnvironment>());
    ASSERT_TRUE(save(*model));
    EXPECT_TRUE(savedAsEdit);
    // Compares pointers: the save updates the object that was already open instead of handing out
    // a new one.
    EXPECT_EQ(saved, record) << "the open record follows";
    auto after = stored(record->id());
    EXPECT_EQ(after->name(), "new");
    // The record arrived with a URL and leaves as fields, with h as its host. The password inside
    // the URL would be lost here if it had not gone to the keyring.
    EXPECT_EQ(after->url(), std::nullopt);
    EXPECT_EQ(after->hostname(), "h");
    EXPECT_EQ(after->environment(), std::nullopt);
    EXPECT_EQ(after->createdAt(), created);
    EXPECT_EQ(secret(record->keychainId()), "pw") << "the URL's password moved to the keyring";
    EXPECT_EQ(ConnectionStore(*app.store).count(), 1);

    // A password the keyring could not read is kept, unless a new one is typed.
    app.memory->failNextRead(QStringLiteral("locked"));
    // The armed failure is used up by this load, so the save and the later reads reach the keyring
    // normally.
    auto locked = editing(after);
    EXPECT_TRUE(locked->state().password.isEmpty());
    EXPECT_FALSE(locked->keyringNotice().isEmpty());
    ASSERT_TRUE(save(*locked));
    EXPECT_EQ(secret(record->keychainId()), "pw");
    auto emptied = editing(stored(record->id()));
    // This time the load did read the password, so an empty field is the user's choice. The form
    // must tell this apart from the failed read above, where the field was empty too.
    emptied->set(&State::password, QString());
    ASSERT_TRUE(save(*emptied));
    EXPECT_EQ(secret(record->keychainId()), std::nullopt) << "an emptied password is deleted";

    // MongoDB: the item stays while the URI names a user without one, is replaced by a typed one,
    // and goes when the URI names no user.
    auto mongo = store(std::make_shared<Connection>(DatabaseType::mongodb, "mongodb://ann@h/app", "m", ConnectionColor::blue));
    ASSERT_TRUE(mongo->setPassword(app.keychain, "first"));
    // The URI field shows a user without a password, and the stored one is added just for the URI
    // used to connect. Saving without a change must not take the missing password for a deletion.
    auto keep = editing(mongo);
    EXPECT_EQ(keep->connectionURI(), "mongodb://ann:first@h/app") << "the test puts it back";
    ASSERT_TRUE(save(*keep));
    EXPECT_EQ(secret(mongo->keychainId()), "first");
    auto replace = editing(mongo);
    replace->set(&State::uri, QStringLiteral("mongodb://ann:second@h/app"));
    ASSERT_TRUE(save(*replace));
    // The typed password replaces the stored one and is again taken out of the URI before the
    // record is written.
    EXPECT_EQ(secret(mongo->keychainId()), "second");
    EXPECT_EQ(stored(mongo->id())->url(), "mongodb://ann@h/app");
    auto anonymous = editing(mongo);
    // Without a user there is nobody the password could belong to, so the keyring item goes.
    anonymous->set(&State::uri, QStringLiteral("mongodb://h/app"));
    ASSERT_TRUE(save(*anonymous));
    EXPECT_EQ(secret(mongo->keychainId()), std::nullopt);

    // Convex: only the common fields change; SSH goes off with its items.
    auto convex = store(std::make_shared<Connection>(DatabaseType::convex, "https://x.convex.cloud", "c", ConnectionColor::blue));
    ASSERT_TRUE(convex->setPassword(app.keychain, "token"));
    // An SSH secret left from earlier. The save has SSH off and removes it, while the token under
    // the record's own account stays.
    ASSERT_TRUE(app.keychain.set("ssh", convex->sshPasswordAccount()));
    auto convexEdit = editing(convex);
    convexEdit->set(&State::name, QStringLiteral("c2"));
    ASSERT_TRUE(save(*convexEdit));
    EXPECT_EQ(stored(convex->id())->url(), "https://x.convex.cloud");
    EXPECT_EQ(secret(convex->keychainId()), "token");
    EXPECT_EQ(secret(convex->sshPasswordAccount()), std::nullopt);
    // The last event is still the one sent when the form appeared, so the save added none after
    // it.
    EXPECT_EQ(app.analytics.events().last().name, "$screen") << "an edit sends no creation analytics";
}

TEST_F(FormModelTest, FailedSavesAreShownAndLeaveNoRecord)
{
    // The keyring refuses the new record's secret: the record goes again.
    auto postgres = form({nullptr, DatabaseType::postgres, QUrl()});
    postgres->set(&State::name, QStringLiteral("pg"));
    postgres->set(&State::password, QStringLiteral("pw"));
    // Stays in force until it is lifted further down, unlike failNextRead(), which hits a single
    // read.
    app.memory->setFailure(QStringLiteral("no Secret Service"));
    EXPECT_FALSE(save(*postgres));
    EXPECT_TRUE(postgres->saveError().contains("no Secret Service")) << postgres->saveError().toStdString();
    // The record and its secret are written in separate steps, so a refused secret has to undo the
    // record. Otherwise a connection without its password would remain.
    EXPECT_EQ(ConnectionStore(*app.store).count(), 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(closed, 0);
    app.memory->setFailure(QString());

    // The edited record was deleted meanwhile: it is saved as new, still as an edit.
    auto gone = std::make_shared<Connection>(DatabaseType::sqlite, "/tmp/none.db", "gone", ConnectionColor::blue);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // This record was never put into the store, which looks to the form like one deleted in the
    // meantime.
    auto model = editing(gone);
    model->set(&State::uri, file.fileName());
    ASSERT_TRUE(save(*model)) << model->saveError().toStdString();
    EXPECT_TRUE(savedAsEdit);
    // The new id shows that a fresh record was written. The caller still hears of an edit, because
    // that is what the user did.
    EXPECT_NE(saved->id(), gone->id());
    EXPECT_EQ(ConnectionStore(*app.store).count(), 1);

    // A store that cannot be read never turns the edit into a second record.
    saved.reset();
    // The record is loaded while the store still works and the table is dropped afterwards, so the
    // failure falls into the save and not into the load.
    auto edit = editing(stored(ConnectionStore(*app.store).all().first()->id()));
    breakStore();
    EXPECT_FALSE(save(*edit));
    EXPECT_TRUE(edit->saveError().startsWith("The connection could not be read")) << edit->saveError().toStdString();
    EXPECT_FALSE(saved);
    // A new record needs no lookup, so the same broken store fails at the write and gives a
    // different message from the edit's.
    auto fresh = form({nullptr, DatabaseType::postgres, QUrl()});
    fresh->set(&State::name, QStringLiteral("x"));
    EXPECT_FALSE(save(*fresh));
    EXPECT_TRUE(fresh->saveError().startsWith("The connection could not be saved")) << fresh->saveError().toStdString();
    // Of the four saves in this test just the one that succeeded closed its form; after a failure
    // the form stays open with its message.
    EXPECT_EQ(closed, 1);
}

} // namespace
