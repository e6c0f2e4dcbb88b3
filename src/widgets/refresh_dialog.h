#pragma once

#include "widgets/modal_dialog.h"

#include <functional>

class BusyIndicator;
class FilledButton;
class QLabel;

// The stand-by dialog: the title "Refresh token", a message and the filled "Refresh" button
// ("refreshButton"). Pressing it turns the dialog busy (a progress indicator,
// "refreshBusyIndicator", instead of the title, the button disabled), starts `onRefresh`
// without waiting for it, and closes the dialog as accepted, all in the same step. A tap
// outside closes it as rejected without refreshing.
class RefreshDialog : public ModalDialog {
    Q_OBJECT

public:
    RefreshDialog(QString message, std::function<void()> onRefresh, QWidget* parent);

    bool isLoading() const { return m_isLoading; }

private:
    void refresh();
    void setLoading(bool loading);

    std::function<void()> m_onRefresh;
    bool m_isLoading = false;
    QLabel* m_title;
    BusyIndicator* m_busy;
    FilledButton* m_button;
};
