#pragma once

#include "services/url_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class AuthService;
class NoticeSink;

// State of the first-run form: the URL field's text and whether a save is under way.
class AddUrlState : public QObject {
    Q_OBJECT

public:
    // `sources` is the station's sources store; notices go to `notices` (noticesOrOwn).
    explicit AddUrlState(UrlService sources, std::shared_ptr<NoticeSink> notices = nullptr,
                         QObject* parent = nullptr);
    ~AddUrlState() override;

    QString urlText() const { return m_urlText; }
    void setUrlText(const QString& text) { m_urlText = text; }
    bool isLoading() const { return m_isLoading; }

    // Logs in to the typed URL and, when that works, saves it as the only source.
    QCoro::Task<void> save();

signals:
    void changed();
    // The first source is saved: the main screen may open.
    void saved();

private:
    QString m_urlText;
    std::shared_ptr<AuthService> m_authService;
    UrlService m_urlService;
    std::shared_ptr<NoticeSink> m_notices;
    bool m_isLoading = false;
};
