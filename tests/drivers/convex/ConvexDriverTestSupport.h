#pragma once

#include "drivers/convex/ConvexDriver.h"

#include "support/ConvexTestDeployment.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// Shared by the Convex driver's tests: documents and numbered pages as the deployment answers them.
using Answer = ConvexDeploymentFake::Answer;
inline const QString pageFunction = QStringLiteral("_system/frontend/paginatedTableDocuments");

inline QJsonObject document(const QString &id, const QJsonObject &fields = {})
{
    QJsonObject object = fields;
    object.insert("_id", id);
    object.insert("_creationTime", 1700000000000.0);
    return object;
}

// Pages of `perPage` documents named by their position; the cursor is the position the page starts at.
inline Answer numberedPage(const QJsonObject &args, int total)
{
    const QJsonObject pagination = args.value("paginationOpts").toObject();
    const int start = pagination.value("cursor").isString() ? pagination.value("cursor").toString().toInt() : 0;
    const int count = int(pagination.value("numItems").toDouble());
    QJsonArray page;
    for (int i = start; i < std::min(total, start + count); ++i)
        page.append(document(QStringLiteral("doc%1").arg(i), {{"position", i}}));
    const bool done = start + count >= total;
    return Answer::ok(QJsonObject{{"page", page},
                                  {"isDone", done},
                                  {"continueCursor", QString::number(std::min(total, start + count))},
                                  {"totalCount", total}});
}
