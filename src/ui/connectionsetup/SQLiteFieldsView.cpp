#include "ui/connectionsetup/SQLiteFieldsView.h"

#include "model/Connection.h"
#include "platform/BookmarkManager.h"
#include "ui/connectionsetup/CreateConnectionFormModel.h"
#include "ui/connectionsetup/FormSection.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SQLiteFieldsView::SQLiteFieldsView(CreateConnectionFormModel *model, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(tr("Database File"), this);
    layout->addWidget(section);
    auto *row = new QWidget(section);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    m_path = new QLabel(row);
    m_path->setObjectName(QStringLiteral("SQLiteFilePath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setMinimumWidth(0);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_choose = new QPushButton(tr("Choose..."), row);
    m_choose->setObjectName(QStringLiteral("ChooseSQLiteFile"));
    rowLayout->addWidget(m_path, 1);
    rowLayout->addWidget(m_choose);
    section->addRow(tr("File"), row);

    const auto sync = [this, model] {
        const QString uri = model->state().uri;
        const QString path = uri.isEmpty() ? QString() : Connection::sqliteFilePath(uri);
        m_path->setText(path.isEmpty() ? tr("No file chosen") : fontMetrics().elidedText(path, Qt::ElideMiddle, 260));
        m_path->setToolTip(path);
        ViewStyle::setTextColor(
            m_path, SystemColors::current(path.isEmpty() ? SystemColor::secondaryLabel : SystemColor::label, this));
    };
    sync();
    connect(model, &CreateConnectionFormModel::changed, this, sync);
    connect(m_choose, &QPushButton::clicked, this, [this, model] {
        const QString path = QFileDialog::getOpenFileName(window(), tr("Choose SQLite Database"), QString(),
                                                          tr("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
        if (!path.isEmpty())
            model->set(&CreateConnectionFormState::uri, storedReference(path));
    });
}

QString SQLiteFieldsView::storedReference(const QString &path)
{
    // The reference's bookmark piece is the path itself here: there are no security-scoped bookmarks.
    return BookmarkManager::makeStoredLocation(path.toUtf8(), path);
}
