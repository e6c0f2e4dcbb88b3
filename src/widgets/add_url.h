#pragma once

#include "services/station_services.h"
#include "widgets/add_url_state.h"

#include <QWidget>

class BusyButton;
class OutlinedField;

// The first-run screen: one URL field and "Save". Once a login to the typed URL has worked,
// that source is saved as the only one and the main layout opens over this screen.
class AddUrl : public QWidget {
    Q_OBJECT

public:
    // The main layout it opens observes `station`'s services.
    explicit AddUrl(StationServices station = {}, QWidget* parent = nullptr);

    AddUrlState* state() const { return m_state; }

private:
    void rebuild();
    void openMainLayout();

    StationServices m_station;
    AddUrlState* m_state;
    OutlinedField* m_urlField;
    BusyButton* m_saveButton;
};
