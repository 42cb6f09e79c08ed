/*
 * Checks the edits the driver sends for single documents: how values are converted to the declared
 * field types, and how the deployment's answer decides between success and failure. The first test
 * reads the arguments recorded by the fake; the second replaces the answers of the edit functions
 * and compares the errors.
 */
#include "ConvexDriverTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvexDriverEdits, SendsOneDocumentTypedByTheDeclaredFields)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    DatabaseValueMap values;
    // The given types differ from the declared ones on purpose: text for a float64 field, a plain
    // integer for an int64 field and an integer for a string field.
    values.insert("likes", DatabaseValue::makeString("42"));
    values.insert("count", DatabaseValue::makeInt(5));
    values.insert("body", DatabaseValue::makeInt(7));
    values.insert("extra", DatabaseValue::makeInt(1));
    driver->insertDocument("messages", std::nullopt, values);
    const auto inserts = deployment.fake.calls("_system/frontend/addDocument");
    ASSERT_EQ(inserts.size(), 1);
    // No component was given, so no component argument is sent.
    EXPECT_EQ(inserts[0].args.keys(), (QStringList{"documents", "table"}));
    const QJsonObject sent = inserts[0].args.value("documents").toArray().first().toObject();
    EXPECT_EQ(sent.value("likes").toDouble(-1), 42.0);
    EXPECT_EQ(sent.value("count").toObject().keys(), QStringList{"$integer"});
    EXPECT_EQ(sent.value("body"), QJsonValue("7"));
    EXPECT_TRUE(sent.value("extra").isDouble()) << "an undeclared small integer is a Convex number";

    values.clear();
    values.insert("likes", DatabaseValue::makeString("many"));
    // Text that does not read as a number is refused with the field's name instead of being sent
    // as it is.
    EXPECT_EQ(failureMessage([&] { driver->updateDocument("messages", std::nullopt, {"_id", DatabaseValue::makeString("j1")}, values); }),
              "The value 'many' is not a number, the type of field 'likes'");
}

TEST(ConvexDriverEdits, AnExplicitFailureFailsEveryEdit)
{
    ConvexTestDeployment deployment;
    // The calls themselves succeed; only `success: false` in the answer marks the failure.
    for (const char *path : {"_system/frontend/addDocument", "_system/frontend/patchDocumentsFields", "_system/frontend/deleteDocuments"})
        deployment.functions[path] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"success", false}}); };
    auto driver = deployment.connectedDriver();
    const DatabaseRecordID id{"_id", DatabaseValue::makeInt64(12)};
    EXPECT_EQ(failureMessage([&] { driver->insertDocument("messages", std::nullopt, {}); }), "Insert reported failure for table 'messages'");
    EXPECT_EQ(failureMessage([&] { driver->updateDocument("messages", std::nullopt, id, {}); }),
              "Patch operation reported failure for document '12' in table 'messages'");
    EXPECT_EQ(failureMessage([&] { driver->deleteDocument("messages", std::nullopt, id); }),
              "Delete reported failure for document '12' in table 'messages'");
    // The integer id 12 is sent as the string "12", together with its table name.
    EXPECT_EQ(deployment.fake.calls("_system/frontend/deleteDocuments")[0].args.value("toDelete").toArray().first().toObject(),
              (QJsonObject{{"id", "12"}, {"tableName", "messages"}}));

    // An answer that lacks `success` is accepted for inserts and deletes but not for patches,
    // which need an explicit confirmation.
    for (const char *path : {"_system/frontend/addDocument", "_system/frontend/deleteDocuments"})
        deployment.functions[path] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    EXPECT_NO_THROW(driver->insertDocument("messages", std::nullopt, {}));
    EXPECT_NO_THROW(driver->deleteDocument("messages", std::nullopt, id));
    deployment.functions["_system/frontend/patchDocumentsFields"] = [](const QJsonObject &) { return Answer::ok(QJsonObject()); };
    EXPECT_FALSE(failureMessage([&] { driver->updateDocument("messages", std::nullopt, id, {}); }).isEmpty());
}

} // namespace
