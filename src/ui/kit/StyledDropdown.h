#pragma once

#include "ui/kit/PaintedDropdown.h"

#include <QFont>

#include <functional>
#include <optional>

class QMenu;

// The bordered pop-up control of the configuration panels: a placeholder or the chosen title; it
// opens a menu of its items, long titles shortened with an ellipsis. A choice updates the control
// and reports the title; the owner sets the selection from its model with selectTitle, which
// reports nothing.
class StyledDropdown : public PaintedDropdown {
    Q_OBJECT
public:
    StyledDropdown(const QString &placeholder, std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);

    static constexpr int controlHeight = 28;
    static constexpr int minimumMenuWidth = 130;

    QString placeholder() const { return m_placeholder; }
    QStringList items() const { return m_items; }
    // A selection missing from the new items falls back to the placeholder, without a report.
    void setItems(const QStringList &items);
    std::optional<QString> selectedTitle() const { return m_selectedTitle; }
    void selectTitle(const QString &title);
    // The selection, else the placeholder.
    QString shownText() const override { return m_selectedTitle.value_or(m_placeholder); }
    bool showsPlaceholder() const override { return !m_selectedTitle; }

    // The longest prefix of the title that fits with "…", the title when it fits whole, "…" alone
    // when not even one character does.
    static QString truncatedTitle(const QString &title, double availableWidth, const QFont &font);
    // The menu's width and the room its titles get, for a control of the given width.
    static int menuWidthFor(int controlWidth) { return std::max(minimumMenuWidth, controlWidth); }
    static int titleWidthFor(int controlWidth) { return std::max(menuWidthFor(controlWidth) - 34, 80); }
    // Builds the menu a click opens (the caller owns it).
    QMenu *makeMenu();

    QSize sizeHint() const override { return {160, controlHeight}; }

protected:
    void openList() override;

private:
    void choose(const QString &title);

    QString m_placeholder;
    std::function<void(const QString &)> m_onSelect;
    QStringList m_items;
    std::optional<QString> m_selectedTitle;
};
