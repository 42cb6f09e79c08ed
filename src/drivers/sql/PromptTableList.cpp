/*
 * Joins one line per listed collection; an empty listing gives an empty string, and exceptions
 * other than DatabaseError pass through to the caller.
 */
#include "drivers/sql/PromptTableList.h"

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcPrompts, "tavo.prompts", QtInfoMsg)

QString promptTableList(DatabaseDriver &driver)
{
    try {
        QStringList lines;
        for (const CollectionWrapper &collection : driver.listCollections(std::nullopt))
            lines.append(QStringLiteral("- ") + collection.name + QStringLiteral(" (") + collection.type + QLatin1Char(')'));
        return lines.join(QLatin1Char('\n'));
    } catch (const DatabaseError &error) {
        // The error's message goes only to the log, where the category's info threshold hides
        // debug output by default.
        qCDebug(lcPrompts).noquote() << "No tables for the prompt:" << error.message;
        return QStringLiteral("No tables available (connection error)");
    }
}
