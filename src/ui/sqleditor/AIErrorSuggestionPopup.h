#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AnalyticsService;
class QLabel;
class QShortcut;
class Spinner;
class StyledButton;

// The bar over the query editor while an AI fix is generated and once it is offered: "Generating
// SQL Fix" with a spinner, or "Possible fix" with Accept & Run (Ctrl+Return) and Reject (Escape).
// The keys exist only while the fix is offered.
class AIErrorSuggestionPopup : public QWidget {
    Q_OBJECT
public:
    enum class Content { generating, offering, nothing };

    // The analytics hear of each accepted or rejected fix; none sends nothing.
    AIErrorSuggestionPopup(QString fixLabel, std::function<void()> onAcceptAndRun, std::function<void()> onAcceptOnly,
                           std::function<void()> onReject, AnalyticsService *analytics, QWidget *parent = nullptr);

    void setState(bool isLoading, const std::optional<QString> &suggestion);
    Content content() const { return m_content; }
    void setFixLabel(const QString &fixLabel);

    void acceptAndRun();
    void reject();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateKeys();

    QString m_fixLabel;
    std::function<void()> m_onAcceptAndRun;
    std::function<void()> m_onAcceptOnly;
    std::function<void()> m_onReject;
    QPointer<AnalyticsService> m_analytics;
    Content m_content = Content::nothing;
    QWidget *m_generatingRow;
    QLabel *m_generatingLabel;
    QLabel *m_possibleLabel;
    QWidget *m_spinnerView;
    Spinner *m_spinner;
    QWidget *m_offeringRow;
    StyledButton *m_acceptButton;
    StyledButton *m_rejectButton;
    QShortcut *m_acceptShortcut;
    QShortcut *m_rejectShortcut;
};
