#pragma once

#include "model/notebook/NotebookBlock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace dashboard_test {

using Blocks = QList<std::shared_ptr<NotebookBlock>>;

// Blocks from "A:0.5 B:0.5|C" (rows split by "|", fraction 1 unless given), titled by their
// letter, of the given kind at its smallest height, numbered in dashboard order.
inline Blocks arrangement(const QString &text, NotebookBlockKind kind = NotebookBlockKind::text,
                          const QUuid &notebook = QUuid::createUuid())
{
    Blocks blocks;
    for (const QString &row : text.split(u'|')) {
        bool first = true;
        for (const QString &entry : row.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(u':');
            auto block = std::make_shared<NotebookBlock>(notebook, kind, blocks.size());
            block->setTitle(parts[0]);
            block->setBlockHeight(0);
            block->setBlockWidthFraction(parts.size() > 1 ? parts[1].toDouble() : 1.0);
            block->setDashboardInline(!first);
            block->setDashboardSortOrder(blocks.size());
            first = false;
            blocks.append(block);
        }
    }
    return blocks;
}

// The blocks back in the same notation.
inline QString describe(const Blocks &blocks)
{
    QString text;
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        if (index > 0)
            text += blocks[index]->dashboardInline() ? u" " : u"|";
        text += blocks[index]->title();
        if (blocks[index]->blockWidthFraction() != 1.0)
            text += u':' + QString::number(blocks[index]->blockWidthFraction(), 'g', 4);
    }
    return text;
}

} // namespace dashboard_test
