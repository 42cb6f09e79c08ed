/*
 * Builds a page with a fixed close button above a scrolling column: a header, then one FormSection
 * per group returned by kindGroups(). Each kind becomes a DatabaseTypeRow, and its click travels
 * through the row's own callback to onSelect, just as the close button reaches onDismiss. Both
 * callbacks are looked up at click time, so the owner can set them after construction. The Docker
 * check box takes another path: it writes straight to UserDefaults and calls neither callback.
 */
#include "ui/connectionsetup/DatabaseSelectionView.h"

#include "platform/UserDefaults.h"
#include "ui/connectionsetup/FormSection.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The check box is both restored from and stored under this key, so changing the text loses the
// choice users have already saved.
const QString containerSyncKey = QStringLiteral("containerSyncEnabled");

// One kind: its icon, its name and a chevron; a click anywhere on it, or Space or Return while it
// has the focus, chooses the kind.
class DatabaseTypeRow : public PaintedButton {
public:
    // The row is a button with child labels laid over it. Plain labels leave mouse presses
    // unhandled, so a click on the icon or the name still reaches the button.
    DatabaseTypeRow(DatabaseType type, std::function<void()> onTap, QWidget *parent) : PaintedButton(parent)
    {
        setObjectName(QStringLiteral("DatabaseTypeRow_") + rawValue(type));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The button has no text of its own, since the name is drawn by a child label; this gives
        // assistive tools something to read.
        setAccessibleName(displayName(type));
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            // Calling an empty std::function throws, hence the test.
            if (onTap)
                onTap();
        });
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(12);
        auto *icon = new QLabel(this);
        icon->setPixmap(SymbolImage::pixmap(DatabaseSelectionView::iconAsset(type), 24,
                                            SystemColors::databaseTypeColor(type),
                                            devicePixelRatioF()));
        icon->setFixedSize(24, 24);
        auto *name = new QLabel(displayName(type), this);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(SymbolImage::pixmap(QStringLiteral("chevron.right"), 10,
                                               SystemColors::current(SystemColor::tertiaryLabel, this), devicePixelRatioF()));
        layout->addWidget(icon);
        layout->addWidget(name);
        // The stretch takes the spare width, which keeps the chevron at the right edge whatever
        // the length of the name.
        layout->addStretch(1);
        layout->addWidget(chevron);
    }

protected:
    // The labels draw the row; only the focus ring is the button's.
    void paintButton(QPainter &, bool) override {}
};

// The accent-coloured rounded square with the connection symbol.
class HeaderAppIcon : public QWidget {
public:
    // The extra 16 leaves room for the shadow. The square covers 8 to 60 across and 5 to 57 down;
    // the widest ring, moved 3 down and grown by 4, covers 4 to 64 both ways, inside the 68 by 68
    // widget.
    explicit HeaderAppIcon(QWidget *parent) : QWidget(parent) { setFixedSize(52 + 16, 52 + 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = SystemColors::current(NamedTint::appAccent, this);
        const QRectF square(8, 5, 52, 52);
        // A soft shadow of the accent, 3 points down, drawn as fading rings (no blur here).
        for (int ring = 8; ring > 0; ring -= 2) {
            // The rings grow the square by 4, 3, 2 and 1 and lie on top of each other, so the tint
            // builds up towards the square: one layer at the outer edge, four next to it. The
            // corner radius grows by the same amount, 18 for the widest, to keep the corners
            // concentric.
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::withOpacity(accent, 0.25 / 4));
            painter.drawRoundedRect(square.translated(0, 3).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0),
                                    14 + ring / 2.0, 14 + ring / 2.0);
        }
        QLinearGradient gradient(square.topLeft(), square.bottomLeft());
        gradient.setColorAt(0, SystemColors::withOpacity(accent, 0.85));
        gradient.setColorAt(1, accent);
        // The pen is still off from the loop above, so the square gets no outline.
        painter.setBrush(gradient);
        painter.drawRoundedRect(square, 14, 14);
        const QPixmap symbol = SymbolImage::pixmap(QStringLiteral("app.connected.to.app.below.fill"), 30,
                                                   SystemColors::current(NamedTint::white, this), devicePixelRatioF());
        // Half of the symbol's 30 points is taken off the centre (34, 31), which puts its top left
        // corner at (19, 16).
        painter.drawPixmap(QPointF(square.center().x() - 15, square.center().y() - 15), symbol);
    }
};

} // namespace

// The titles also serve as keys: the constructor builds object names from them and compares them
// with "Platforms" to place the Docker section. Changing that text here alone would drop the
// section.
QList<std::pair<QString, QList<DatabaseType>>> DatabaseSelectionView::kindGroups()
{
    QList<DatabaseType> database;
    QList<DatabaseType> platforms;
    // Table order is kept within each group, and a category other than platforms falls under
    // "Database". A kind added to the table therefore shows up on the page without a change here.
    for (const auto &[type, raw] : EnumRawValues<DatabaseType>::table) {
        if (type == DatabaseType::supabase)
            continue;
        (category(type) == DatabaseCategory::platforms ? platforms : database).append(type);
    }
    QList<std::pair<QString, QList<DatabaseType>>> groups;
    if (!database.isEmpty())
        groups.append({QStringLiteral("Database"), database});
    if (!platforms.isEmpty())
        groups.append({QStringLiteral("Platforms"), platforms});
    return groups;
}

QString DatabaseSelectionView::iconAsset(DatabaseType type)
{
    // The symbol's name is tied to the raw value, so a new kind needs a symbol named after its raw
    // value in lower case.
    return rawValue(type).toLower();
}

// The defaults are kept as a plain pointer and used on later toggles, so they must outlive the
// view. They may be null: the Docker box then starts checked and its changes are not stored.
DatabaseSelectionView::DatabaseSelectionView(UserDefaults *defaults, QWidget *parent)
    : QWidget(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("DatabaseSelectionView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 12, 12, 0);
    closeRow->addStretch(1);
    // This row sits outside the scroll area, so the close button stays in view while the kinds
    // scroll.
    m_close = makeSheetChromeButton(QStringLiteral("xmark"), [this] {
        if (onDismiss)
            onDismiss();
    }, std::nullopt, this);
    m_close->setAccessibleName(tr("Close"));
    closeRow->addWidget(m_close);
    outer->addLayout(closeRow);

    auto *scroll = new QScrollArea(this);
    // The content follows the width of the viewport, which lets the subtitle and the Docker text
    // wrap instead of being cut off, as there is no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 0, 20, 20);
    layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(0, 12, 0, 12);
    header->addWidget(new HeaderAppIcon(content), 0, Qt::AlignHCenter);
    header->addSpacing(6);
    auto *title = new QLabel(tr("Connect Your Database"), content);
    title->setFont(ViewStyle::font(TextStyle::title2));
    // The weight is changed on a copy of the font already set, so the title style's size is kept.
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    header->addWidget(title);
    auto *subtitle = new QLabel(tr("Connect to your databases to browse tables, run queries, and use notebooks. "
                                   "Connection details stay on this computer."),
                                content);
    subtitle->setObjectName(QStringLiteral("ChooserSubtitle"));
    subtitle->setFont(ViewStyle::font(TextStyle::subheadline));
    ViewStyle::setTextColor(subtitle, SystemColors::current(SystemColor::secondaryLabel, this));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(16, 0, 16, 0);
    header->addWidget(subtitle);
    layout->addLayout(header);

    for (const auto &[groupTitle, kinds] : kindGroups()) {
        auto *section = new FormSection(groupTitle, content);
        section->setObjectName(QStringLiteral("ChooserSection_") + groupTitle);
        for (DatabaseType type : kinds)
            section->addRow(new DatabaseTypeRow(type, [this, type] {
                if (onSelect)
                    onSelect(type);
            }, section));
        layout->addWidget(section);
        // Only the "Platforms" pass goes on to build the Docker section, which places it right
        // below that group. Without such a group m_docker stays null, and so does the result of
        // dockerToggle().
        if (groupTitle != QStringLiteral("Platforms"))
            continue;
        auto *docker = new FormSection(QString(), content);
        docker->setObjectName(QStringLiteral("DockerDiscoverySection"));
        auto *explanation = new QWidget(docker);
        auto *row = new QHBoxLayout(explanation);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(12);
        auto *icon = new QLabel(explanation);
        icon->setPixmap(SymbolImage::pixmap(QStringLiteral("docker"), 28, SystemColors::current(NamedTint::dockerBlue, this), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new QLabel(QStringLiteral("Docker"), explanation));
        auto *description = new QLabel(tr("When enabled, Tavo detects databases running in your local Docker "
                                          "containers and adds automatically."),
                                       explanation);
        description->setWordWrap(true);
        description->setFont(ViewStyle::font(TextStyle::subheadline));
        ViewStyle::setTextColor(description, SystemColors::current(SystemColor::secondaryLabel, this));
        texts->addWidget(description);
        row->addLayout(texts, 1);
        docker->addRow(explanation);
        m_docker = new QCheckBox(tr("Docker"), docker);
        m_docker->setObjectName(QStringLiteral("DockerToggle"));
        // The state is restored before the signal is connected; the other way round, opening the
        // page could write the value back.
        m_docker->setChecked(m_defaults ? m_defaults->boolValue(containerSyncKey, true) : true);
        // This signal also fires when code changes the box, so a call to setChecked() through
        // dockerToggle() is stored like a click.
        connect(m_docker, &QCheckBox::toggled, this, [this](bool on) {
            if (m_defaults)
                m_defaults->set(containerSyncKey, on);
        });
        docker->addRow(m_docker);
        layout->addWidget(docker);
    }
    layout->addStretch(1);
    // The content goes in after its layout is set, as QScrollArea requires, and the scroll area
    // then owns it.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}
