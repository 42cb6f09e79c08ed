#pragma once

#include "ui/editor/LineMap.h"
#include "ui/editor/language/CharacterRange.h"
#include "ui/editor/language/EditorLanguageService.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The small values the editor exchanges with whoever embeds it.
namespace CodeEditorTypes {

// Selected ranges and the vertical scroll position; its text form is its identity.
struct Position {
    std::vector<CharacterRange> selections{CharacterRange{0, 0}};
    double verticalScrollPosition = 0;

    QString rawValue() const;
    // Always a position; a malformed text gives the start position.
    static Position fromRawValue(const QString &text);
    bool operator==(const Position &other) const { return rawValue() == other.rawValue(); }

    nlohmann::ordered_json toJson() const;
    // A string decodes always; any other value fails with the decoder's type error.
    static Position fromJson(const nlohmann::ordered_json &json);
};

struct LayoutConfiguration {
    bool wrapText = true;
    bool dynamicHeight = false;

    QString rawValue() const;
    static std::optional<LayoutConfiguration> fromRawValue(const QString &text);
    bool operator==(const LayoutConfiguration &other) const { return rawValue() == other.rawValue(); }
};

struct IndentationConfiguration {
    enum class Preference { preferSpaces, preferTabs };
    enum class TabKey { identsInWhitespace, indentsAlways, insertsTab };

    Preference preference = Preference::preferSpaces;
    qint64 tabWidth = 2;
    qint64 indentWidth = 2;
    TabKey tabKey = TabKey::identsInWhitespace;
    bool indentOnReturn = true;

    QString rawValue() const;
    static std::optional<IndentationConfiguration> fromRawValue(const QString &text);
    bool operator==(const IndentationConfiguration &other) const { return rawValue() == other.rawValue(); }

    // Widths as the commands use them: a tab at least 1 column, an indent at least 0.
    qint64 effectiveTabWidth() const { return std::max<qint64>(tabWidth, 1); }
    qint64 effectiveIndentWidth() const { return std::max<qint64>(indentWidth, 0); }
    // Tabs and spaces (or spaces alone) for a number of columns; a negative count gives nothing.
    QString indentationString(qint64 columns) const;
    // One indentation level.
    QString indentationLevel() const;
};

struct Actions {
    struct Language {
        QString name = QStringLiteral("Text");
        std::vector<EditorExtraAction> extraActions;
    };
    Language language;
    std::function<void()> info;
    std::function<void()> completions;
};

struct Info {
    struct SelectionSummary {
        struct InsertionPoint {
            qint64 line;
            qint64 column;
            bool operator==(const InsertionPoint &) const = default;
        };
        struct Characters {
            qint64 count;
            bool operator==(const Characters &) const = default;
        };
        struct Lines {
            qint64 count;
            bool operator==(const Lines &) const = default;
        };
        struct Ranges {
            qint64 count;
            bool operator==(const Ranges &) const = default;
        };
        using Value = std::variant<InsertionPoint, Characters, Lines, Ranges>;
        Value value = InsertionPoint{1, 1};

        static SelectionSummary make(const std::vector<CharacterRange> &selections, const LineMap &lineMap);
        bool operator==(const SelectionSummary &) const = default;
    };
    QString language = QStringLiteral("Text");
    SelectionSummary selectionSummary;
};

struct SetActions {
    std::function<void(const Actions &)> setActions = [](const Actions &) {};
};

struct SetInfo {
    std::function<void(const Info &)> setInfo = [](const Info &) {};
};

} // namespace CodeEditorTypes
