#include "pages/settings/components/url_settings_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/auth_service.h"
#include "services/source_login.h"
#include "widgets/helper_functions.h"

#include <QPointer>

UrlSettingsState::UrlSettingsState(QObject* parent)
    : QObject(parent), m_authService(std::make_shared<AuthService>()) {}

UrlSettingsState::~UrlSettingsState() = default;

void UrlSettingsState::chooseSource(const RemoteSourcePtr& source) {
    m_editingSource = source;
    m_urlText = source->baseUrl;
    emit urlTextReplaced();
    emit changed();
}

QCoro::Task<void> UrlSettingsState::loadSources() {
    QPointer<UrlSettingsState> guard(this);
    m_sourcesLoaded = false;
    m_loadError.clear();
    emit changed();

    const UrlService service = m_urlService;
    RemoteSourceList loaded;
    QString error;
    try {
        const Result<RemoteSourceList> result = co_await service.get();
        loaded = result.data.value_or(RemoteSourceList());
    } catch (const StoreFileError& failure) {
        error = failure.text();
        printDiagnostic(error);
    }
    if (!guard)
        co_return;
    m_sources = loaded;
    m_loadError = error;
    m_sourcesLoaded = error.isEmpty();
    emit changed();
}

QCoro::Task<void> UrlSettingsState::save() {
    if (!canSave())
        co_return;
    QPointer<UrlSettingsState> guard(this);
    m_isLoading = true;
    emit changed();

    const SourceLogin::Attempt attempt =
        co_await SourceLogin::login(m_authService, m_urlText, m_sources);
    if (!guard)
        co_return;
    if (!attempt.login.success || !attempt.login.data) {
        m_isLoading = false;
        emit changed();
        showErrorDialog(SourceLogin::failureMessage(attempt.typedText));
        co_return;
    }

    // The edit mode at this moment counts: an entry may have been chosen during the login.
    const RemoteSourcePtr loggedIn = *attempt.login.data;
    const RemoteSourcePtr edited = m_editingSource;
    RemoteSourceList next = m_sources;
    int editedId = 0;
    QString editedUrl;
    if (!edited) {
        next.append(loggedIn);
    } else {
        editedId = edited->id;
        editedUrl = edited->baseUrl;
        // Only the edited record moves: another source sharing its id stays. It keeps its id
        // and takes the new URL with the token of the login to that URL.
        next.removeAll(edited);
        edited->baseUrl = attempt.url;
        edited->jwt = loggedIn->jwt;
        edited->expireAt = loggedIn->expireAt;
        next.append(edited);
        m_editingSource.reset();
    }
    m_sources = next;
    emit changed();

    const bool written = co_await writeSources(next);
    if (written)
        showSuccess(QStringLiteral("URL saved successfully"));
    if (!guard)
        co_return;
    m_isLoading = false;
    if (written) {
        m_urlText.clear();
        emit urlTextReplaced();
    } else if (edited && !m_editingSource) {
        // The list was read again: stay in edit mode on the same saved source, if it is there.
        for (const RemoteSourcePtr& source : std::as_const(m_sources)) {
            if (source->id == editedId && source->baseUrl == editedUrl) {
                m_editingSource = source;
                break;
            }
        }
    }
    emit changed();
}

QCoro::Task<void> UrlSettingsState::removeSource(RemoteSourcePtr source) {
    if (!m_sourcesLoaded || !m_sources.contains(source))
        co_return;
    m_sources.removeAll(source);
    emit changed();
    co_await writeSources(m_sources);
}

QCoro::Task<bool> UrlSettingsState::writeSources(RemoteSourceList sources) {
    QPointer<UrlSettingsState> guard(this);
    const UrlService service = m_urlService;
    QString problem;
    try {
        co_await service.write(sources);
    } catch (const FileError& failure) {
        problem = failure.problem();
        printDiagnostic(failure.text());
    }
    if (problem.isEmpty())
        co_return true;
    showErrorDialog(
        QStringLiteral("The URLs were not saved: the file %1 could not be written (%2).")
            .arg(service.path(), problem));
    // The file keeps what it held before: show that again.
    if (guard)
        co_await loadSources();
    co_return false;
}
