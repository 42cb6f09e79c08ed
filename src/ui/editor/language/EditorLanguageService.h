#pragma once

#include "ui/editor/language/CharacterRange.h"
#include "ui/editor/language/EditorMessage.h"
#include "ui/editor/language/TokenKind.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QWidget;

// Conversions between UTF-16 offsets and zero-based line/column pairs of an open document.
class LineColumnConverter {
public:
    virtual ~LineColumnConverter() = default;
    virtual LineColumn lineColumn(qint64 location) const = 0;   // throws
    virtual qint64 characterIndex(LineColumn lineColumn) const = 0; // throws
};

class LineColumnService : public LineColumnConverter {
public:
    // Length of the line including its terminator; none when the line or the document is gone.
    virtual std::optional<qint64> lengthOfLine(qint64 line) const = 0;
};

// A language-specific command the service offers (title, key, action).
struct EditorExtraAction {
    QString title;
    QString key;
    std::function<void()> action;
};

struct CompletionTrigger {
    enum class Kind { character, standard, incomplete };
    Kind kind = Kind::standard;
    QChar character; // for Kind::character
    static CompletionTrigger typed(QChar c) { return {Kind::character, c}; }
    static CompletionTrigger standard() { return {Kind::standard, {}}; }
    static CompletionTrigger incomplete() { return {Kind::incomplete, {}}; }
    bool operator==(const CompletionTrigger &) const = default;
};

// How one proposal is drawn natively: label, optional detail and a kind with its badge.
struct CompletionDisplayInfo {
    enum class Kind { keyword, function, table, column, info };
    QString label;
    std::optional<QString> detail;
    Kind kind = Kind::keyword;
};

struct CompletionItem {
    qint64 id = 0;
    // The proposal's own row (selected flag) and documentation; built on demand, owned by the caller.
    std::function<QWidget *(bool selected)> rowView;
    std::function<QWidget *()> documentationView;
    bool selected = false;
    QString sortText;
    QString filterText;
    QString insertText;
    std::optional<CharacterRange> insertRange;
    std::vector<QChar> commitCharacters;
    // A richer version of the item, asked for once it is shown.
    std::function<QCoro::Task<std::optional<CompletionItem>>()> refine;
};

struct CompletionList {
    bool isIncomplete = false;
    std::vector<CompletionItem> items;
};

// What the service knows about the text at a location: a view to show and where to anchor it.
struct InfoAnswer {
    std::function<QWidget *()> view;
    std::optional<CharacterRange> anchor;
};

// The one announcement of a service: semantic tokens are ready for a range of lines.
struct ServiceEvent {
    LineRange tokensAvailable;
};

// A failed request of a language service; the text is what the editor logs.
class LanguageServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The interface of a language service as the editor uses it. Every asynchronous member runs on the
// main thread and may throw. The publishers are signals with a readable current value.
class EditorLanguageService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~EditorLanguageService() override = default;

    virtual bool isDocumentOpen() const = 0;
    virtual QCoro::Task<void> openDocument(QString text, std::shared_ptr<LineColumnService> locationService) = 0;
    // An edit at location: change in length, line change, column change and the inserted text.
    virtual QCoro::Task<void> reportEdit(qint64 location, qint64 changeInLength, qint64 lineChange,
                                         qint64 columnChange, QString text) = 0;
    virtual QCoro::Task<void> stop() = 0;

    virtual LocatedMessages diagnostics() const = 0;
    virtual std::vector<QChar> completionTriggerCharacters() const = 0;
    virtual QCoro::Task<CompletionList> completions(qint64 location, CompletionTrigger trigger) = 0;
    // One token list per requested line, in line order, ranges relative to the line start.
    virtual QCoro::Task<std::vector<std::vector<EditorToken>>> semanticTokens(LineRange lines) = 0;
    virtual QCoro::Task<std::optional<InfoAnswer>> info(qint64 location) = 0;
    virtual std::vector<EditorExtraAction> extraActions() const = 0;
    virtual QCoro::Task<std::function<QWidget *()>> serviceDescription() = 0;

    // Optional members: a service that wants the whole text before each completion request, and
    // one that has native display information for its proposals.
    virtual void setDocumentText(const QString &) {}
    virtual std::optional<CompletionDisplayInfo> displayInfo(qint64 /*itemId*/) const { return std::nullopt; }

signals:
    void diagnosticsChanged(const LocatedMessages &messages);
    void event(const ServiceEvent &event);
    void extraActionsChanged();
};
