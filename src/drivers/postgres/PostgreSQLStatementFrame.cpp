#include "drivers/postgres/PostgreSQLStatementFrame.h"

#include "drivers/postgres/PostgreSQLQuoting.h"

#include <array>
#include <cstring>
#include <utility>

namespace postgres {

namespace {

// DateStyle given alone keeps the session's field order, so the user's own input keeps its meaning.
// The interval style is left as the session has it, since under sql_standard it changes what an
// interval literal means; intervals are read in every style.
constexpr std::array<std::pair<const char *, const char *>, 2> outputForms{{
    {"DateStyle", "ISO"},
    {"extra_float_digits", "3"}, // full precision on servers before 12 too
}};

// Whether the session needs the form set: the server reports its DateStyle (a pooler tracks it
// for each client), so dates already written in ISO need no setting; other forms are not reported.
bool needsSetting(const char *name, const PgConnection &session)
{
    if (std::strcmp(name, "DateStyle") != 0)
        return true;
    const std::optional<QByteArray> reported = session.parameterStatus("DateStyle");
    return !reported || !reported->startsWith("ISO");
}

// Where the kept and the framed values wait for the put-back, one pair a setting.
const QString keptSettings = QStringLiteral("tavo.statement_frame");
const QString separator = QStringLiteral("chr(31)");

QString scopeArgument(FrameScope scope)
{
    return scope == FrameScope::transaction ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

PgPipeline::Statement frameOpening(const std::optional<QString> &schema, FrameScope scope, bool keep, const PgConnection &session)
{
    const QString local = scopeArgument(scope);
    PgPipeline::Statement opening;
    if (schema)
        opening.params.append(PgParam::text(*schema));
    if (!keep) {
        // Nothing to put back: only what differs is set, so that a run without a schema keeps the
        // session's path as the server resolved it (setting it anew makes the server resolve it again).
        QStringList settings;
        if (schema)
            settings.append(QStringLiteral("set_config('search_path', CASE WHEN current_setting('search_path') = '' THEN quote_ident($1) "
                                           "ELSE quote_ident($1) || ', ' || current_setting('search_path') END, %1)")
                                .arg(local));
        for (const auto &[name, value] : outputForms) {
            if (needsSetting(name, session))
                settings.append(QStringLiteral("set_config('%1', '%2', %3)").arg(QLatin1String(name), QLatin1String(value), local));
        }
        opening.sql = QStringLiteral("SELECT ") + settings.join(QStringLiteral(", "));
        return opening;
    }
    // The path is built on the server from the session's own, which may be empty.
    QString path = QStringLiteral("kept.search_path");
    if (schema)
        path = QStringLiteral("CASE WHEN kept.search_path = '' THEN quote_ident($1) ELSE quote_ident($1) || ', ' || kept.search_path END");
    QStringList columns{QStringLiteral("current_setting('search_path') AS search_path")};
    QStringList pairs{QStringLiteral("kept.search_path, set_config('search_path', %1, %2)").arg(path, local)};
    for (size_t at = 0; at < outputForms.size(); ++at) {
        const auto &[name, value] = outputForms[at];
        columns.append(QStringLiteral("current_setting('%1') AS s%2").arg(QLatin1String(name)).arg(at));
        pairs.append(QStringLiteral("kept.s%1, set_config('%2', '%3', %4)").arg(at).arg(QLatin1String(name), QLatin1String(value), local));
    }
    // OFFSET 0 keeps the kept values read before anything is set.
    const QString from = QStringLiteral(" FROM (SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" OFFSET 0) AS kept");
    opening.sql = QStringLiteral("SELECT set_config('%1', concat_ws(%2, %3), %4)")
                      .arg(keptSettings, separator, pairs.join(QStringLiteral(", ")), local)
                  + from;
    return opening;
}

PgPipeline::Statement framePutBack(FrameScope scope)
{
    const QString local = scopeArgument(scope);
    QStringList names{QStringLiteral("search_path")};
    for (const auto &[name, value] : outputForms)
        names.append(QLatin1String(name));
    QStringList steps{QStringLiteral("set_config('%1', '', %2)").arg(keptSettings, local)};
    for (qsizetype at = 0; at < names.size(); ++at) {
        steps.append(QStringLiteral("CASE WHEN current_setting('%1') = split_part(frame.kept, %2, %3) "
                                    "THEN set_config('%1', split_part(frame.kept, %2, %4), %5) END")
                         .arg(names[at], separator)
                         .arg(2 * at + 2)
                         .arg(2 * at + 1)
                         .arg(local));
    }
    return PgPipeline::Statement{.sql = QStringLiteral("SELECT ") + steps.join(QStringLiteral(", "))
                                        + QStringLiteral(" FROM (SELECT current_setting('%1', true) AS kept OFFSET 0) AS frame "
                                                         "WHERE frame.kept <> ''")
                                              .arg(keptSettings)};
}

FramedText framedInOneQuery(const QString &statement, const PickedSchema *picked, const PgConnection &session)
{
    FramedText framed;
    if (picked && picked->sessionPath) {
        // A SET is the cheapest setting the server runs: no plan, no row. Its names go as string
        // literals, which it quotes as names again.
        QStringList names{quotedLiteral(picked->name)};
        for (const QString &name : *picked->sessionPath)
            names.append(quotedLiteral(name));
        framed.text += QStringLiteral("SET LOCAL search_path = %1; ").arg(names.join(QStringLiteral(", ")));
        ++framed.settings;
    } else if (picked) {
        // The path is built on the server from the session's own, which the row tells.
        const QString schema = quotedLiteral(picked->name);
        framed.text += QStringLiteral("SELECT kept.path FROM (SELECT current_setting('search_path') AS path OFFSET 0) AS kept, "
                                      "LATERAL set_config('search_path', CASE WHEN kept.path = '' THEN quote_ident(%1) "
                                      "ELSE quote_ident(%1) || ', ' || kept.path END, true) AS framed; ")
                           .arg(schema);
        ++framed.settings;
        framed.readsSessionPath = true;
    }
    for (const auto &[name, value] : outputForms) {
        if (needsSetting(name, session)) {
            framed.text += QStringLiteral("SET LOCAL %1 = '%2'; ").arg(QLatin1String(name), QLatin1String(value));
            ++framed.settings;
        }
    }
    framed.statementStart = framed.text.size();
    framed.text += statement;
    return framed;
}

void placeInStatement(PostgresWireError &failure, const FramedText &framed)
{
    // The settings in front answer first: a session the server ended before the statement answered
    // left the statement's transaction uncommitted.
    using Outcome = ConnectionLostError::Outcome;
    if (failure.endsSession && failure.lostOutcome == Outcome::mayHaveRun && failure.answersBefore <= framed.settings)
        failure.lostOutcome = Outcome::notCommitted;
    // The server counts characters from 1, and a schema's name in front may hold some of two units.
    if (!failure.fields || !failure.fields->position)
        return;
    bool read = false;
    const qsizetype position = failure.fields->position->toLongLong(&read);
    const qsizetype frameCharacters = QStringView(framed.text).first(framed.statementStart).toUcs4().size();
    if (read && position > frameCharacters)
        failure.fields->position = QString::number(position - frameCharacters);
}

std::optional<QStringList> sessionPathRead(const PgResult &answer)
{
    if (answer.rowCount() != 1 || answer.columnCount() != 1 || answer.isNull(0, 0))
        return std::nullopt;
    // The server's list of names: each bare (read in lower case, as the server reads it) or in
    // double quotes (doubled inside), separated by commas and blanks.
    const QString text = answer.text(0, 0);
    QStringList names;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && text[at].isSpace())
            ++at;
    };
    skipBlanks();
    while (at < text.size()) {
        QString name;
        if (text[at] == u'"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                if (text[at] == u'"') {
                    if (at + 1 < text.size() && text[at + 1] == u'"') {
                        name += u'"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                name += text[at];
            }
        } else {
            for (; at < text.size() && text[at] != u',' && !text[at].isSpace(); ++at)
                name += text[at] >= u'A' && text[at] <= u'Z' ? QChar(text[at].unicode() + 32) : text[at];
            if (name.isEmpty())
                return std::nullopt;
        }
        names.append(name);
        skipBlanks();
        if (at == text.size())
            break;
        if (text[at] != u',')
            return std::nullopt;
        ++at;
        skipBlanks();
    }
    return names;
}

QStringList outputFormSettings(const PgConnection &session)
{
    QStringList settings;
    for (const auto &[name, value] : outputForms) {
        if (needsSetting(name, session))
            settings.append(QStringLiteral("set_config('%1', '%2', true)").arg(QLatin1String(name), QLatin1String(value)));
    }
    return settings;
}

} // namespace postgres
