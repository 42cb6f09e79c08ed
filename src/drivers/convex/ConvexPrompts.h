#pragma once

#include <QString>

// The system prompts of the AI features for Convex deployments, from their context sections.
namespace ConvexPrompts {

QString naturalLanguageQueryPrompt(const QString &table, const QString &component, const QString &schemaContext,
                                   const QString &indexContext, const QString &dateText);
QString quickActionPrompt(const QString &tableList, const QString &dateText);

} // namespace ConvexPrompts
