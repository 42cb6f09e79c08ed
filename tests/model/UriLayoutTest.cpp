#include "model/UriLayout.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    const char *text;
    const char *scheme;
    const char *authority;
    const char *userInfo;
    const char *path;
    const char *query; // nullptr: no "?"
    const char *fragment; // nullptr: no "#"
    bool hasDatabasePath;
};

const LayoutCase cases[] = {
    {"postgres://u:p@host:5432/db?sslmode=require#x", "postgres", "u:p@host:5432", "u:p", "/db", "sslmode=require", "x", true},
    {"postgres://host", "postgres", "host", "", "", nullptr, nullptr, false},
    {"postgres://host/", "postgres", "host", "", "/", nullptr, nullptr, false},
    {"postgres://host/?a=1", "postgres", "host", "", "/", "a=1", nullptr, false},
    // The last "@" of the authority ends the user info: "@" in a password stays in it.
    {"mysql://u:p@ss@host/db", "mysql", "u:p@ss@host", "u:p@ss", "/db", nullptr, nullptr, true},
    // "#" or "?" in the authority ends it, as a strict parser would read it.
    {"mysql://u:p#w@host/db", "mysql", "u:p", "", "", nullptr, "w@host/db", false},
    {"mongodb://a:1,b:2/db?replicaSet=r", "mongodb", "a:1,b:2", "", "/db", "replicaSet=r", nullptr, true},
    // Without a valid scheme there is no authority: everything up to "?" is the path.
    {"1x://host/db", "", "", "", "1x://host/db", nullptr, nullptr, true},
    {"/tmp/a.sqlite", "", "", "", "/tmp/a.sqlite", nullptr, nullptr, true},
    {"host/db?x=1", "", "", "", "host/db", "x=1", nullptr, true},
    {"", "", "", "", "", nullptr, nullptr, false},
};

TEST(UriLayout, PartsOfAddresses)
{
    for (const LayoutCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const UriLayout layout(text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(layout.scheme().toString(), QString::fromUtf8(c.scheme));
        EXPECT_EQ(layout.hasScheme(), *c.scheme != '\0');
        EXPECT_EQ(layout.authority().toString(), QString::fromUtf8(c.authority));
        EXPECT_EQ(layout.userInfo().toString(), QString::fromUtf8(c.userInfo));
        EXPECT_EQ(layout.path().toString(), QString::fromUtf8(c.path));
        EXPECT_EQ(layout.hasQuery(), c.query != nullptr);
        EXPECT_EQ(layout.query().toString(), QString::fromUtf8(c.query ? c.query : ""));
        EXPECT_EQ(layout.hasFragment(), c.fragment != nullptr);
        EXPECT_EQ(layout.fragment().toString(), QString::fromUtf8(c.fragment ? c.fragment : ""));
        EXPECT_EQ(layout.hasDatabasePath(), c.hasDatabasePath);
    }
}

TEST(UriLayout, SchemeSeparatorIsFoundEvenWithoutAValidScheme)
{
    EXPECT_EQ(UriLayout(u"1x://host").schemeSeparator(), 2);
    EXPECT_FALSE(UriLayout(u"1x://host").hasScheme());
    EXPECT_EQ(UriLayout(u"://host").schemeSeparator(), 0);
    EXPECT_EQ(UriLayout(u"host=a dbname=b").schemeSeparator(), -1);
}

} // namespace
