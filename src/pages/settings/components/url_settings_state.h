#pragma once

#include "models/remote_source.h"
#include "services/url_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class AuthService;
class NoticeSink;

// State of the source URL settings: the form's working copy of the saved sources, the URL
// field's text, the source being edited and whether a save is under way.
class UrlSettingsState : public QObject {
    Q_OBJECT

public:
    // `sources` is the station's sources store; notices go to `notices` (noticesOrOwn).
    explicit UrlSettingsState(UrlService sources, std::shared_ptr<NoticeSink> notices = nullptr,
                              QObject* parent = nullptr);
    ~UrlSettingsState() override;

    const RemoteSourceList& sources() const { return m_sources; }
    QString urlText() const { return m_urlText; }
    // Takes the field's text as the user typed it.
    void setUrlText(const QString& text) { m_urlText = text; }
    bool isLoading() const { return m_isLoading; }
    RemoteSourcePtr editingSource() const { return m_editingSource; }
    // True once the saved sources are read; until then nothing is written, so a save cannot
    // replace sources the form has not seen.
    bool sourcesLoaded() const { return m_sourcesLoaded; }
    // Names the sources file and what is wrong with it; empty unless reading it failed.
    QString loadError() const { return m_loadError; }
    bool canSave() const { return m_sourcesLoaded && !m_isLoading; }

    // Edit mode for one of the listed sources: the field shows its URL.
    void chooseSource(const RemoteSourcePtr& source);

    // Reads the saved sources into the list.
    QCoro::Task<void> loadSources();
    // Logs in to the typed URL and, when that works, adds it (or changes the source being
    // edited) in the sources file as it is then. The list shows the file afterwards.
    QCoro::Task<void> save();
    // Removes one source from the sources file as it is then.
    QCoro::Task<void> removeSource(RemoteSourcePtr source);

signals:
    // The form must be drawn again.
    void changed();
    // The state replaced the URL field's text (an entry was chosen, or a save emptied it).
    void urlTextReplaced();

private:
    // Makes the change in the sources file and shows the list it then holds; a failure is
    // reported and the list read again from the file.
    QCoro::Task<bool> changeSources(UrlService::Edit edit);

    RemoteSourceList m_sources;
    QString m_urlText;
    std::shared_ptr<AuthService> m_authService;
    bool m_isLoading = false;
    RemoteSourcePtr m_editingSource;
    UrlService m_urlService;
    std::shared_ptr<NoticeSink> m_notices;
    bool m_sourcesLoaded = false;
    QString m_loadError;
};
