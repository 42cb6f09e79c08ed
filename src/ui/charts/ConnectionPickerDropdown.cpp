/*
 * Adds a loading state and a placeholder state to SourceDropdownButton. The host reports both
 * through update, and paintTrailing then chooses between the spinner and the base class's mark.
 */
#include "ui/charts/ConnectionPickerDropdown.h"

#include "ui/kit/Spinner.h"
#include "ui/kit/SystemColors.h"

ConnectionPickerDropdown::ConnectionPickerDropdown(QList<std::shared_ptr<Connection>> connections,
                                                   SourceDropdownButton::QueryOutputsProvider queryDataSourcesProvider,
                                                   std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                                   std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                                   QWidget *parent)
    : SourceDropdownButton(DropdownStyle::sourcePicker, placeholderText, std::move(connections),
                           std::move(queryDataSourcesProvider), std::move(onSelect), std::move(onSelectQuerySource),
                           parent),
      m_spinner(new Spinner(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(controlHeight);
}

void ConnectionPickerDropdown::update(bool isLoading, const std::optional<QString> &title,
                                      const std::optional<QString> &iconName)
{
    m_isLoading = isLoading;
    m_spinner->setRunning(isLoading);
    // Runs once. The optional is tested, not its text, so even an empty title ends the placeholder
    // state, and m_hasTitle is not cleared afterwards.
    if (title && !m_hasTitle) {
        m_hasTitle = true;
        // The placeholder speaks for itself; a chosen source is read with what it is.
        setLabel(tr("Data source"));
    }
    // The parameters hide the methods of the same names, hence this->. Calling with no title and
    // no icon changes only the loading state.
    setTitle(title.value_or(this->title()), iconName ? iconName : this->iconName(), std::nullopt);
}

void ConnectionPickerDropdown::paintTrailing(QPainter &painter, const QRect &frame, bool dark)
{
    if (m_isLoading)
        m_spinner->paint(painter, frame, SystemColors::color(SystemColor::secondaryLabel, dark));
    else
        SourceDropdownButton::paintTrailing(painter, frame, dark);
}
