#pragma once

#include "services/url_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The home page's state: loading until the source store has answered whether a source is
// saved, then that answer, or the error that kept the sources file from being read.
class MyHomePageState : public QObject {
    Q_OBJECT

public:
    // `sources` is the station's sources store.
    explicit MyHomePageState(UrlService sources, QObject* parent = nullptr);

    // Unset until the source check has answered.
    std::optional<bool> hasSource() const { return m_hasSource; }
    bool isLoading() const { return m_isLoading; }
    // Set when the sources file exists but cannot be read or understood; names the file and
    // what is wrong with it.
    std::optional<QString> loadError() const { return m_loadError; }
    const UrlService& urlService() const { return m_urlService; }

    // Asks the source store whether a source is saved and leaves the loading state.
    QCoro::Task<> checkUrlExists();
    // After a load error: back to loading, and ask again.
    void retry();

signals:
    void changed();

private:
    std::optional<bool> m_hasSource;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    UrlService m_urlService;
};
