#pragma once

#include "model/DatabaseDriver.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The rows of the Open Quickly page: a kind icon, the name cut in the middle, the schema and a
// badge with the kind. Matches and recent entries look the same; an active row looks hovered.
namespace OpenQuicklyRow {

constexpr int height = 38;
constexpr int spacing = 4;

// "table" shows "Table": each word capitalised.
QString badgeText(const QString &type);
// At least 35 points: the text's width in the badge font, rounded up, plus 16.
int badgeWidth(const QString &type);
void paint(QPainter &painter, const QRect &rect, const QString &title, const QString &type,
           const std::optional<QString> &subtitle, bool highlighted, bool dark);

} // namespace OpenQuicklyRow

// One recent entry: clicking it (press and release inside) runs its action.
class ClickableRowView : public QWidget {
    Q_OBJECT
public:
    ClickableRowView(const QString &title, const QString &type, const std::optional<QString> &subtitle,
                     std::function<void()> action, QWidget *parent = nullptr);
    bool isHovering() const { return m_isHovering; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QString title() const { return m_title; }
    QSize sizeHint() const override { return QSize(200, OpenQuicklyRow::height); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QString m_type;
    std::optional<QString> m_subtitle;
    std::function<void()> m_action;
    bool m_isHovering = false;
    bool m_isActive = false;
};

// The matches of the query: positions into the connected database's loaded list, in list order.
class OpenQuicklyMatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setMatches(const QList<CollectionWrapper> *candidates, QList<int> matches, int activeIndex);
    void setActiveIndex(int index);
    int activeIndex() const { return m_activeIndex; }
    const CollectionWrapper &match(int row) const { return m_candidates->at(m_matches.at(row)); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_matches.size()); }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const QList<CollectionWrapper> *m_candidates = nullptr;
    QList<int> m_matches;
    int m_activeIndex = 0;
};

class OpenQuicklyMatchDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
