/*
 * Wires a ConvexDriver to a fake deployment and scripts what that fake answers. Each call is
 * looked up by path in a table that tests may change between calls, and unlisted paths get a plain
 * success. The connection text carries deployment ids while the endpoints carry the scheme and
 * suffix around them, so the two must agree for a driver to reach the fake's port.
 */
#pragma once

#include "drivers/convex/ConvexDriver.h"
#include "support/ConvexDeploymentFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>
#include <memory>

// A driver connected to a fake deployment on loopback. Every deployment of the test project lives
// at "http://127.0.0.1:<port>": the host label "127" and the suffix ".0.0.1:<port>".
struct ConvexTestDeployment {
    using Answer = ConvexDeploymentFake::Answer;
    using Call = ConvexDeploymentFake::Call;
    using Function = std::function<Answer(const QJsonObject &args)>;

    ConvexDeploymentFake fake;
    std::map<QString, Function> functions;

    ConvexTestDeployment()
    {
        functions["_system/frontend/getVersion"] = [](const QJsonObject &) { return Answer::ok(QStringLiteral("\"1.29.0\"")); };
        functions["_system/frontend/components:list"] = [](const QJsonObject &) { return Answer::ok(QJsonArray()); };
        functions["_system/frontend/getSchemas"] = [](const QJsonObject &) { return Answer::ok(schemaPayload()); };
        // The lookup happens on every call, so a function replaced after a driver connected takes
        // effect at the next call. The handler keeps this pointer, so the object must stay at its
        // address.
        fake.setHandler([this](const Call &call) {
            const auto it = functions.find(call.path);
            if (it != functions.end())
                return it->second(call.args);
            // An unlisted mutation gets an object with success true, any other unlisted call gets
            // JSON null, so a test lists just the paths it cares about.
            return call.kind == Call::Kind::mutation ? Answer::ok(QJsonObject{{"success", true}}) : Answer::ok(QJsonValue());
        });
    }

    ConvexDriver::Endpoints endpoints(QString managementApi = QStringLiteral("http://127.0.0.1:9")) const
    {
        ConvexDriver::Endpoints endpoints;
        endpoints.managementApiBaseUrl = managementApi;
        endpoints.deploymentScheme = QStringLiteral("http://");
        // Port 5000 gives ".0.0.1:5000", which completes the host label "127".
        endpoints.deploymentSuffix = QStringLiteral(".0.0.1:%1").arg(fake.port());
        endpoints.callTimeLimit = std::chrono::seconds(5);
        endpoints.clientOptions.timings.backoffInitial = std::chrono::milliseconds(2);
        return endpoints;
    }

    static QJsonObject deployment(const QString &name, const QString &type, const QString &id = QStringLiteral("127"))
    {
        return {{"name", name}, {"deploymentType", type}, {"projectId", 7}, {"deploymentId", id}};
    }
    static QString connectionText(const QJsonArray &deployments, const QString &key = QStringLiteral("prod:secret"))
    {
        QJsonObject meta{{"projectId", 7}, {"teamName", "Team"}, {"projectName", "Shop"}};
        // An empty list leaves the key out altogether instead of writing an empty array.
        if (!deployments.isEmpty())
            meta.insert("deployments", deployments);
        // Base64 has no '|' in its alphabet, so the metadata can't add another separator.
        return key + "|m=" + QString::fromLatin1(QJsonDocument(meta).toJson(QJsonDocument::Compact).toBase64());
    }
    static QString standardText()
    {
        return connectionText({deployment("Production", "prod"), deployment("Development (Cloud)", "dev")});
    }

    // Table "messages": body (string), author (id of users), likes (optional number), count (int64).
    static QJsonObject schemaPayload()
    {
        const QJsonObject fields{
            {"body", QJsonObject{{"fieldType", QJsonObject{{"type", "string"}}}, {"optional", false}}},
            {"author", QJsonObject{{"fieldType", QJsonObject{{"type", "id"}, {"tableName", "users"}}}, {"optional", false}}},
            {"likes", QJsonObject{{"fieldType", QJsonObject{{"type", "number"}}}, {"optional", true}}},
            {"count", QJsonObject{{"fieldType", QJsonObject{{"type", "int64"}}}, {"optional", false}}},
        };
        const QJsonObject active{{"tables", QJsonArray{QJsonObject{{"tableName", "messages"},
                                                                   {"documentType", QJsonObject{{"type", "object"}, {"value", fields}}}}}}};
        // The schema travels as JSON text inside a string, so a reader parses twice: the payload,
        // then "active".
        return {{"active", QString::fromUtf8(QJsonDocument(active).toJson(QJsonDocument::Compact))}};
    }

    // Each call makes a separate driver on the same fake and table; keep this object alive while
    // they are in use.
    std::unique_ptr<ConvexDriver> connectedDriver(const QString &text = standardText())
    {
        auto driver = std::make_unique<ConvexDriver>(endpoints());
        driver->connect(text);
        return driver;
    }

    // The decoded "filters" argument of a table-page call.
    static QString filtersText(const QJsonObject &args)
    {
        // A missing or non-string argument decodes to an empty string.
        return QString::fromUtf8(QByteArray::fromBase64(args.value("filters").toString().toLatin1()));
    }
};

