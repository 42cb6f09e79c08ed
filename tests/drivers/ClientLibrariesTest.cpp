#include "drivers/mongodb/MongoClientLibrary.h"
#include "drivers/mysql/MariaDBClientLibrary.h"
#include "drivers/postgres/PostgresClientLibrary.h"
#include "platform/LazyLibrary.h"
#include "support/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The MongoDB, MariaDB and PostgreSQL client libraries are not linked into the program: the first
// connection that needs one opens it.
TEST(ClientLibraries, AreOpenedByTheirFirstUseOnly)
{
    struct Case {
        std::string fileName;
        std::function<std::optional<std::string>()> load;
    };
    const std::vector<std::string> linked = linkedLibraries();
    ASSERT_FALSE(linked.empty());
    for (const Case &c : {Case{"libmongoc-1.0.so", loadMongoClientLibrary}, Case{"libmariadb.so", loadMariaDBClientLibrary},
                          Case{"libpq.so", loadPostgresClientLibrary}}) {
        SCOPED_TRACE(c.fileName);
        for (const std::string &library : linked)
            EXPECT_NE(library.rfind(c.fileName, 0), 0u) << library;
        EXPECT_EQ(c.load(), std::nullopt);
        EXPECT_TRUE(isMapped(c.fileName));
    }
}

TEST(ClientLibraries, AMissingLibraryIsAnErrorWithTheLoadersReason)
{
    LazyLibrary missing("libtavo-no-such-client.so.0");
    const std::optional<std::string> failure = missing.load();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("libtavo-no-such-client.so.0"), std::string::npos) << *failure;
    // Asked again, the same answer, without another attempt.
    EXPECT_EQ(missing.load(), failure);
}

} // namespace
