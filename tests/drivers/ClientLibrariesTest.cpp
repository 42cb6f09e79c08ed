#include "drivers/mongodb/MongoClientLibrary.h"
#include "drivers/mysql/MariaDBClientLibrary.h"
#include "platform/LazyLibrary.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string fileNameOf(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The libraries this program was linked against (its DT_NEEDED entries).
std::vector<std::string> linkedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *names = static_cast<std::vector<std::string> *>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                const auto *dynamic = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                ElfW(Addr) strings = 0;
                for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag == DT_STRTAB)
                        strings = entry->d_un.d_ptr;
                }
                // The loader relocates the table's address in place; an unrelocated one is an offset.
                if (strings < info->dlpi_addr)
                    strings += info->dlpi_addr;
                for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
                    if (entry->d_tag == DT_NEEDED)
                        names->push_back(reinterpret_cast<const char *>(strings + entry->d_un.d_val));
                }
            }
            return 1; // the program itself comes first
        },
        &names);
    return names;
}

bool mapped(const std::string &prefix)
{
    struct Search {
        const std::string &prefix;
        bool found = false;
    } search{prefix};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            search->found = search->found || fileNameOf(info->dlpi_name).rfind(search->prefix, 0) == 0;
            return 0;
        },
        &search);
    return search.found;
}

// The MongoDB and MariaDB client libraries are not linked into the program: the first connection
// that needs one opens it.
TEST(ClientLibraries, AreOpenedByTheirFirstUseOnly)
{
    struct Case {
        std::string fileName;
        std::function<std::optional<std::string>()> load;
    };
    const std::vector<std::string> linked = linkedLibraries();
    ASSERT_FALSE(linked.empty());
    for (const Case &c : {Case{"libmongoc-1.0.so", loadMongoClientLibrary}, Case{"libmariadb.so", loadMariaDBClientLibrary}}) {
        SCOPED_TRACE(c.fileName);
        for (const std::string &library : linked)
            EXPECT_NE(library.rfind(c.fileName, 0), 0u) << library;
        EXPECT_EQ(c.load(), std::nullopt);
        EXPECT_TRUE(mapped(c.fileName));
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
