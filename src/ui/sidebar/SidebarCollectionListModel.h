#pragma once

#include "model/DatabaseDriver.h"

#include <QAbstractListModel>
#include <QColor>

#include <optional>

// The connection sidebar's table list: group headers ("Tables", "Views", "Functions") followed by
// their entries, each group sorted by name. Header rows can be neither selected nor opened.
class SidebarCollectionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, NameRole, TypeRole, SchemaRole };

    explicit SidebarCollectionListModel(QObject *parent = nullptr);

    // tablesTitle names the first group ("Tables", or "Collections" for document stores).
    void setCollections(const QList<CollectionWrapper> &collections, const QString &tablesTitle);
    void setColors(const QColor &label, const QColor &header);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool isHeader(int row) const;
    // The entry at the row; nothing for header rows and rows out of range.
    std::optional<CollectionWrapper> entryAt(int row) const;
    // The row of the first entry with that name, or -1.
    int rowOf(const QString &name) const;
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    struct Row {
        bool header = false;
        QString title;
        CollectionWrapper entry;
    };

    QList<Row> m_rows;
    QColor m_label;
    QColor m_header;
};
