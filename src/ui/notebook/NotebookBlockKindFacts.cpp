/*
 * Keeps one constant record per kind of block and hands it out by reference. The records live as
 * long as the program, so callers may keep the reference. Titles are stored untranslated and
 * translated on each request.
 */
#include "ui/notebook/NotebookBlockKindFacts.h"

#include <QCoreApplication>

namespace {

const NotebookBlockKindFacts chartFacts{
    .kind = NotebookBlockKind::chart,
    .title = QT_TRANSLATE_NOOP("NotebookBlockKinds", "Chart"),
    .addSymbol = "chart.bar",
    .dragSymbol = "chart.bar.fill",
    .minimumContentHeight = 280,
    .runs = true,
};

// The only kind here that does not run.
const NotebookBlockKindFacts textFacts{
    .kind = NotebookBlockKind::text,
    .title = QT_TRANSLATE_NOOP("NotebookBlockKinds", "Text"),
    .addSymbol = "doc.text",
    .dragSymbol = "doc.text.fill",
    .minimumContentHeight = 80,
    .runs = false,
};

const NotebookBlockKindFacts singleValueFacts{
    .kind = NotebookBlockKind::singleValue,
    .title = QT_TRANSLATE_NOOP("NotebookBlockKinds", "Single Value"),
    .addSymbol = "numbers.rectangle",
    .dragSymbol = "numbers.rectangle",
    .minimumContentHeight = 120,
    .runs = true,
};

const NotebookBlockKindFacts queryFacts{
    .kind = NotebookBlockKind::query,
    .title = QT_TRANSLATE_NOOP("NotebookBlockKinds", "Query"),
    .addSymbol = "terminal",
    .dragSymbol = "terminal",
    .minimumContentHeight = 200,
    .runs = true,
};

} // namespace

QString NotebookBlockKindFacts::titleText() const
{
    // Translating at the call lets constants built before a translator is installed still give the
    // user's language.
    return QCoreApplication::translate("NotebookBlockKinds", title);
}

QString NotebookBlockKindFacts::untitledTitle() const
{
    // For a chart, "Untitled %1" takes the translated "Chart" and gives "Untitled Chart". The
    // pattern is translated too, so a language can place the name elsewhere.
    return QCoreApplication::translate("NotebookBlockKinds", "Untitled %1").arg(titleText());
}

const NotebookBlockKindFacts &notebookBlockKindFacts(NotebookBlockKind kind)
{
    switch (kind) {
    case NotebookBlockKind::chart: return chartFacts;
    case NotebookBlockKind::text: return textFacts;
    case NotebookBlockKind::singleValue: return singleValueFacts;
    case NotebookBlockKind::query: return queryFacts;
    }
    // A value outside the four kinds is treated as text.
    return textFacts;
}
