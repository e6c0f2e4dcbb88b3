#pragma once

#include "widgets/add_url_state.h"

#include <QWidget>

class BusyButton;
class OutlinedField;
class UrlService;

// The first-run screen: one URL field and "Save". Once a login to the typed URL has worked,
// that source is saved as the only one and sourceSaved() tells whoever shows the screen.
class AddUrl : public QWidget {
    Q_OBJECT

public:
    // Saves through `sources`, the station's one store of the sources file; notices go to
    // `notices` (noticesOrOwn).
    explicit AddUrl(UrlService& sources, std::shared_ptr<NoticeSink> notices = nullptr,
                    QWidget* parent = nullptr);

    AddUrlState* state() const { return m_state; }

signals:
    void sourceSaved();

private:
    void rebuild();

    AddUrlState* m_state;
    OutlinedField* m_urlField;
    BusyButton* m_saveButton;
};
